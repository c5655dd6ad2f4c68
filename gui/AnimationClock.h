#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The one clock the GUI reads, in the three forms its parts count time in:
//   nowMs()              whole milliseconds of the monotonic steady clock (every AnimatedValue),
//   hiResSeconds()       seconds of the framework's high-resolution millisecond counter (the editor's tick),
//   millisecondCounter() the framework's 32-bit millisecond counter, which wraps (the preset-change and knob
//                        reset glides, whose elapsed times are unsigned differences).
// Tests put a clock of their own in its place (setSource): then all three follow that one source, so every
// animation, glide and tick moves by exactly the time a test lets pass. Message thread only, like the
// animations themselves.
class AnimationClock
{
public:
    static juce::int64 nowMs();
    static double hiResSeconds();
    static juce::uint32 millisecondCounter();

    // Replaces the clock (milliseconds); an empty function restores each reading's own source.
    static void setSource(std::function<juce::int64()> source);

private:
    static std::function<juce::int64()>& source();
};
