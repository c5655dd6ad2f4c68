#pragma once

#include "gui/EaseCurve.h"

// A value that runs from `from` to `to` (forward) or back over a fixed duration on the wall clock, so an
// animation takes the same time whatever the repaint rate. A plain record: its owner starts, reverses or
// jumps a run by writing the fields (set `forward` and stamp `lastTimeMs` with AnimationClock::nowMs()),
// then calls tick() whenever it wants the current value. A run reversed half-way goes back from where it
// stands. Settled when `progress` is 1 with `forward` set, or 0 with it clear.
struct AnimatedValue
{
    float from = 0.0f;
    float to = 1.0f;
    juce::int32 durationMs = 0; // 0 or less: every tick is a full step
    juce::int64 lastTimeMs = 0;
    juce::int32 forwardCurve = EaseCurve::linear;
    juce::int32 backwardCurve = EaseCurve::linear;
    bool forward = false;
    float progress = 0.0f; // always within [0, 1]

    // Advances `progress` by the time since the last tick (or start) and returns getValue().
    float tick() noexcept;

    // The same with the clock reading given.
    float tickAt(juce::int64 nowMs) noexcept;

    // The eased value at the current progress and direction.
    float getValue() const noexcept;

    bool isSettled() const noexcept { return forward ? progress >= 1.0f : progress <= 0.0f; }
};
