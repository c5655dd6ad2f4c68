#pragma once

#include <cstdint>

// The fixed sound design of one Saturator slot. The curve is the records' own index 0 to 7 (2 is
// "Bass Shaper", 3 to 7 the module's entries 2 to 6); the writer maps it.
struct SaturatorSlotSettings
{
    float drive = 0.0f; // parameter units, 0 to 36
    std::int32_t curve = 1;
    bool colorOn = false;
    float colorFreq = 1000.0f; // Hz
    float colorWidth = 30.0f;  // parameter units
    float output = 0.0f;       // dB
    float dryWet = 1.0f;       // fraction 0 to 1
};
