#pragma once

// The few places where JUCE 8 behaves differently from the JUCE 7 we build against.
// Code that relies on JUCE 8 behaviour goes through here, so the difference lives in one file.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cmz::compat
{
// JUCE 8's approximatelyEqual with its default tolerance: equal within the smallest normal
// number absolutely, or within one epsilon relative to the larger magnitude.
template <typename T> bool approximatelyEqual(T a, T b) noexcept
{
    if (!(std::isfinite(a) && std::isfinite(b)))
        return a == b;
    const T diff = std::abs(a - b);
    return diff <= std::numeric_limits<T>::min() ||
           diff <= std::numeric_limits<T>::epsilon() * std::max(std::abs(a), std::abs(b));
}

// JUCE 8's SmoothedValue ignores a new target approximately equal to the current one;
// JUCE 7 restarts the ramp on any bit difference.
template <typename T, typename Smoothing>
void setTargetValue(juce::SmoothedValue<T, Smoothing>& value, T newTarget) noexcept
{
    const T target = value.getTargetValue();
    if (newTarget == target || approximatelyEqual(newTarget, target)) // most blocks repeat the target exactly
        return;
    value.setTargetValue(newTarget);
}
} // namespace cmz::compat
