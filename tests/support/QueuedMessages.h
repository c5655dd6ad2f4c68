#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace queuedmessages
{
// Runs the message loop until every message posted before the call has run, and what those posted in turn,
// three rounds deep: a marker posted after them runs only after them. False after a limit that no working
// machine reaches.
inline bool runAllQueued(int limitMs = 10000)
{
    const auto start = juce::Time::getMillisecondCounter();
    for (int round = 0; round < 3; ++round)
    {
        auto done = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([done] { *done = true; });
        while (!*done)
        {
            if (juce::Time::getMillisecondCounter() - start > static_cast<juce::uint32>(limitMs))
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
    }
    return true;
}
} // namespace queuedmessages
