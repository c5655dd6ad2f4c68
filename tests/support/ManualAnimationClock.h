#pragma once

#include "gui/AnimationClock.h"

// Puts a clock that moves only when told in place of the GUI's clock for as long as it lives, so animations,
// glides and the editor's tick step time exactly: every reading of AnimationClock (milliseconds, seconds and
// the 32-bit counter) follows it. Starts at 1000 ms, so a fresh value (stamped 0) is already old.
class ManualAnimationClock
{
public:
    explicit ManualAnimationClock(juce::int64 startMs = 1000) : now(startMs)
    {
        AnimationClock::setSource([this] { return now; });
    }
    ~ManualAnimationClock() { AnimationClock::setSource({}); }

    ManualAnimationClock(const ManualAnimationClock&) = delete;
    ManualAnimationClock& operator=(const ManualAnimationClock&) = delete;

    juce::int64 nowMs() const { return now; }
    void advance(juce::int64 ms) { now += ms; }
    void set(juce::int64 ms) { now = ms; }

private:
    juce::int64 now;
};
