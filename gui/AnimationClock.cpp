#include "gui/AnimationClock.h"

#include "gui/GuiCompat.h"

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

void AnimationClock::setSource(std::function<juce::int64()> newSource)
{
    source() = std::move(newSource);
}
