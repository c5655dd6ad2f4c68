#include "gui/AnimatedValue.h"

#include "gui/AnimationClock.h"

#include <algorithm>
#include <limits>

float AnimatedValue::tick() noexcept
{
    return tickAt(AnimationClock::nowMs());
}

float AnimatedValue::tickAt(juce::int64 nowMs) noexcept
{
    const auto duration = (float)durationMs;
    const float step = duration > std::numeric_limits<float>::epsilon() ? (float)(nowMs - lastTimeMs) / duration : 1.0f;
    lastTimeMs = nowMs;

    // A clock that steps back (a test clock set anew) must not push the run the wrong way.
    const float advance = std::max(0.0f, step);
    progress = forward ? std::min(1.0f, progress + advance) : std::max(0.0f, progress - advance);
    return getValue();
}

float AnimatedValue::getValue() const noexcept
{
    if (progress <= 0.0f)
        return from;

    if (forward)
        return from + applyEaseCurve(forwardCurve, progress) * (to - from);

    return to + applyEaseCurve(backwardCurve, 1.0f - progress) * (from - to);
}
