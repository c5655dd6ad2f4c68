#pragma once

#include <cstdint>

// The fixed sound design of one PhaserFlanger slot, in the records' units.
struct PhaserFlangerSlotSettings
{
    std::int32_t mode = 0; // 0 "Phaser", 1 "Flanger", 2 "Doubler"
    float amount = 0.5f;   // fraction 0 to 1
    float modFreq = 0.15f; // Hz
    float modPhaseDeg = 0.0f;
    std::int32_t notches = 4;
    float flangerTime = 2.5f;  // ms
    float doublerTime = 80.0f; // ms
    float centerFreq = 400.0f; // Hz
    float spread = 0.35f;      // fraction 0 to 1
    float feedback = 0.0f;     // fraction 0 to 1
    bool invertWet = false;
    float warmth = 0.0f; // fraction 0 to 1
    float dryWet = 1.0f; // fraction 0 to 1
};
