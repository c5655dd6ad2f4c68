#pragma once

#include "chains/MultibandDynamicsBandSettings.h"

#include <cstdint>

// The fixed sound design of one MultibandDynamics slot.
struct MultibandDynamicsSlotSettings
{
    float crossLow = 250.0f;    // Hz
    float crossHigh = 2500.0f;  // Hz
    float amount = 100.0f;      // percent
    float time = 100.0f;        // percent, time scale of attack and release
    float output = 0.0f;        // dB
    std::uint8_t detection = 1; // 0 "Peak", 1 "RMS"
    bool softKnee = true;
    MultibandDynamicsBandSettings low{}, mid{}, high{};
};
