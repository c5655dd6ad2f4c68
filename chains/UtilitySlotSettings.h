#pragma once

// The fixed sound design of one Utility slot, in the records' units.
struct UtilitySlotSettings
{
    float width = 1.0f; // fraction, 1 = 100 %
    bool mono = false;
    bool bassMono = false;
    float bassMonoFreq = 120.0f; // Hz
    float gain = 1.0f;           // linear gain
    bool phaseL = false;
    bool phaseR = false;
    bool mute = false;
    bool dc = false;
    float balance = 0.0f; // parameter units
};
