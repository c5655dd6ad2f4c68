#pragma once

#include "gui/AnimatedValue.h"
#include "gui/AnimationClock.h"

// Setting up and running an AnimatedValue, the way every control of the editor
// does it.
namespace animation
{
inline AnimatedValue make(int durationMs, EaseCurve forwardCurve, EaseCurve backwardCurve) noexcept
{
    AnimatedValue value;
    value.from = 0.0f;
    value.to = 1.0f;
    value.durationMs = durationMs;
    value.forwardCurve = forwardCurve;
    value.backwardCurve = backwardCurve;
    return value;
}

// Runs towards `to` (forward) or back towards `from`, from where the value
// stands now.
inline void run(AnimatedValue& value, bool forward) noexcept
{
    value.forward = forward;
    value.lastTimeMs = AnimationClock::nowMs();
}

// Stands at the end of the direction at once, with no run: a state shown for the first time is not
// animated into.
inline void settle(AnimatedValue& value, bool forward) noexcept
{
    run(value, forward);
    value.progress = forward ? 1.0f : 0.0f;
}

// Short of the end its direction points to.
inline bool isMoving(const AnimatedValue& value) noexcept
{
    return !value.isSettled();
}
} // namespace animation
