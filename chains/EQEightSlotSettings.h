#pragma once

#include "chains/EQEightBandSettings.h"

#include <array>
#include <cstdint>

// The fixed sound design of one EQEight slot.
struct EQEightSlotSettings
{
    std::array<EQEightBandSettings, 8> bands{}; // bands 1 to 8
    std::int32_t mode = 0;                      // 0 "Stereo", 1 "M/S"
    float outGain = 0.0f;                       // dB
    float gainScale = 1.0f;                     // applied to every band gain when it is written
    bool adaptiveQ = true;
};
