#pragma once

// Waiting for what happens on the message thread by itself (a posted call, an AsyncUpdater, a component's or
// the parameter tree's own timer): the loop runs until the awaited thing has happened, never for a set time.
// The limit is only there so a fault fails the test instead of hanging it; it is generous, because a loaded
// machine may be slow to get there.
#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <memory>

namespace messages
{
constexpr int generousLimitMs = 10000;

// Runs the message loop until `done` holds; false if it still does not after `limitMs` of real time.
inline bool runUntil(const std::function<bool()>& done, int limitMs = generousLimitMs)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// Delivers every message posted before the call: the queue is first in, first out, so a marker posted now
// arrives after all of them. False if it has not arrived within the limit.
inline bool flushPosted(int limitMs = generousLimitMs)
{
    auto arrived = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([arrived] { *arrived = true; });
    return runUntil([arrived] { return *arrived; }, limitMs);
}
} // namespace messages
