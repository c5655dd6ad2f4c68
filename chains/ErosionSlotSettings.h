#pragma once

#include <cstdint>

// The fixed sound design of one Erosion slot of the FUZZ chain.
struct ErosionSlotSettings
{
    std::int32_t noise = 0;   // nonzero: full noise blend
    float freq = 1000.0f;     // band-pass centre of the erosion noise, Hz
    float amount = 0.0f;      // units of the Erosion "amount" parameter, 0 to 200
    float filterWidth = 1.0f; // multiplied by 40 when written
};
