#pragma once

#include <algorithm>
#include <cmath>

namespace cmz::dsp
{
// The trapezoidal filters are only usable for frequencies strictly inside (0, fs / 2): at or
// above half the rate the prewarped coefficient turns negative or infinite and the filter runs
// away. Everything that tunes one of them goes through these helpers so the range is the same
// everywhere: 10 Hz up to 0.49 x the working rate.
constexpr float minimumFilterHz = 10.0f;
constexpr float maximumFilterRatio = 0.49f;

// A rate that can be used to tune filters: the given one, or the fallback when it is zero,
// negative or not a number.
inline double usableSampleRate(double sampleRate, double fallback = 44100.0) noexcept
{
    return (sampleRate > 0.0 && std::isfinite(sampleRate)) ? sampleRate : fallback;
}

// Keeps a filter frequency in 10 Hz .. 0.49 x rate. Not-a-number becomes 10 Hz. At absurdly low
// rates, where the two limits cross, the upper one wins because it is the one stability needs.
inline float clampFilterFrequency(float hz, double sampleRate) noexcept
{
    const float top = maximumFilterRatio * static_cast<float>(usableSampleRate(sampleRate));
    const float raised = hz >= minimumFilterHz ? hz : minimumFilterHz;
    return std::min(raised, top);
}

// tan(pi f / fs) of the clamped frequency: the argument is rounded to single precision first and
// the tangent taken in single precision, the way every filter of the library computes it.
inline float prewarpFilterFrequency(float hz, double sampleRate) noexcept
{
    const double rate = usableSampleRate(sampleRate);
    const double clamped = static_cast<double>(clampFilterFrequency(hz, rate));
    constexpr double pi = 3.141592653589793238;
    return std::tan(static_cast<float>(pi * clamped / rate));
}
} // namespace cmz::dsp
