#pragma once

#include <cstdint>

// The fixed sound design of one ChorusEnsemble slot, in the records' units.
struct ChorusEnsembleSlotSettings
{
    std::int32_t mode = 0; // 0 "Chorus", 1 "Ensemble", 2 "Vibrato"
    float rate = 1.0f;     // Hz
    float amount = 0.5f;   // fraction 0 to 1
    float feedback = 0.0f; // fraction 0 to 1
    bool fbInvert = false;
    float delayMs = 0.0f;      // ms; written as at least 1
    std::int32_t tapCount = 1; // 1 or 2 taps
    bool hpEnable = false;
    float hpFreq = 50.0f; // Hz
    float width = 1.0f;   // fraction 0 to 1
    float warmth = 0.0f;  // fraction 0 to 1
    float output = 1.0f;  // linear gain
    float dryWet = 1.0f;  // fraction 0 to 1
};
