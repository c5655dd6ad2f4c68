#pragma once

#include <cmath>

// Conversions from the sound-design records' units into parameter units, shared by the setting writers.
namespace writerUnits
{
// A linear gain in dB, never below `floorDb`; a gain of 0 or less gives the floor.
inline float decibelsOrFloor(float gain, float floorDb) noexcept
{
    if (!(gain > 0.0f))
        return std::isnan(gain) ? gain : floorDb;
    const float db = 20.0f * std::log10(gain);
    return db > floorDb ? db : floorDb;
}

// A record fraction (0 to 1) as a parameter percentage.
inline float percent(float fraction) noexcept
{
    return fraction * 100.0f;
}

inline float onOff(bool on) noexcept
{
    return on ? 1.0f : 0.0f;
}
} // namespace writerUnits
