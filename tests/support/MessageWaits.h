#pragma once

// Waiting for what happens on the message thread by itself (a posted call, an AsyncUpdater, a component's or
// the parameter tree's own timer): the loop runs until the awaited thing has happened, never for a set time.
// The limit is only there so a fault fails the test instead of hanging it; it is generous, because a loaded
// machine may be slow to get there.
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace messages
{
constexpr int generousLimitMs = 30000;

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
// arrives after all of them. With more rounds, also what those messages posted in turn, that many deep. False
// if a marker has not arrived within the limit.
inline bool flushPosted(int rounds = 1, int limitMs = generousLimitMs)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (int round = 0; round < rounds; ++round)
    {
        auto arrived = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([arrived] { *arrived = true; });
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        if (!runUntil([arrived] { return *arrived; }, (int)std::max<long long>(0, left.count())))
            return false;
    }
    return true;
}
} // namespace messages
