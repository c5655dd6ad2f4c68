/*
 * Keeps one replaceable millisecond source; each reading calls it when it is set and otherwise
 * falls back to its own platform counter, so a test that sets it moves all three readings
 * together.
 */
#include "gui/AnimationClock.h"

#include "gui/GuiCompat.h"

// A function-local static is built on first use, so the clock can be read safely even during other
// static initialisation.
std::function<juce::int64()>& AnimationClock::source()
{
    static std::function<juce::int64()> injected;
    return injected;
}

juce::int64 AnimationClock::nowMs()
{
    const auto& injected = source();
    return injected ? injected() : cmz::compat::steadyClockMilliseconds();
}

double AnimationClock::hiResSeconds()
{
    const auto& injected = source();
    return injected ? static_cast<double>(injected()) / 1000.0 : juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

juce::uint32 AnimationClock::millisecondCounter()
{
    const auto& injected = source();
    // The low 32 bits: an injected clock wraps exactly where the framework's counter would.
    return injected ? static_cast<juce::uint32>(static_cast<juce::uint64>(injected()))
                    : juce::Time::getMillisecondCounter();
}

void AnimationClock::setSource(std::function<juce::int64()> newSource)
{
    source() = std::move(newSource);
}
