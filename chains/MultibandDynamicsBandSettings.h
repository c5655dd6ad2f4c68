#pragma once

// One band of a MultibandDynamics slot's fixed sound design, in parameter units.
struct MultibandDynamicsBandSettings
{
    float belowThr = -40.0f; // dB
    float belowRatio = 1.0f;
    float aboveThr = -12.0f; // dB
    float aboveRatio = 1.0f;
    float attack = 10.0f;   // ms
    float release = 100.0f; // ms
    float inputDb = 0.0f;
    float outputDb = 0.0f;
};
