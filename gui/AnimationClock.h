#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The clock every AnimatedValue reads: the monotonic steady clock in whole milliseconds. Tests put a
// clock of their own in its place, so animations move by exactly the time a test lets pass.
// Message thread only, like the animations themselves.
class AnimationClock
{
public:
    static juce::int64 nowMs();

    // Replaces the clock; an empty function restores the steady clock.
    static void setSource(std::function<juce::int64()> source);

private:
    static std::function<juce::int64()>& source();
};
