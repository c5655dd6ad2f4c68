#pragma once

// The fixed sound design of one Shifter slot: coarse, spread and window in the Shifter's own units.
struct ShifterSlotSettings
{
    float coarse = 0.0f;
    float spread = 0.0f;
    float window = 10.0f;
    float dryWet = 1.0f; // fraction 0 to 1
};
