#pragma once

#include <cstdint>

// The fixed sound design of one DrumBuss slot, in the records' units (fractions, linear gains, Hz).
struct DrumBussSlotSettings
{
    bool comp = false;
    float drive = 0.0f;        // fraction 0 to 1
    std::int32_t distType = 1; // 0 "Soft", 1 "Medium", 2 "Hard"
    float crunch = 0.0f;       // fraction 0 to 1
    float damp = 20000.0f;     // damping corner, Hz
    float transients = 0.0f;   // -1 to 1
    float freq = 50.0f;        // boom frequency, Hz
    float boom = 0.0f;         // fraction 0 to 1
    float decay = 0.0f;        // fraction 0 to 1
    bool boomAudition = false;
    float trim = 1.0f;               // linear gain
    float output = 1.0f;             // linear gain
    float dryWet = 1.0f;             // fraction 0 to 1
    std::int32_t distortionMode = 0; // 0 "Legacy", 1 "SoftClip"
};
