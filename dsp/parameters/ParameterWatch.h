#pragma once

#include "dsp/parameters/ParameterWatchRoutes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace cmz::dsp
{
// Tells a module whether any of its bound parameters moved since it last looked, so that a block whose settings
// stand as they were skips reading them (dozens of scattered atomics per module) and working out what they
// imply. At short blocks that per-block work is a large share of the cost.
//
// The tree stores a parameter's raw value before it calls its listeners, and every change of that value goes
// through them; so once changed() has seen a count, every value stored before it is visible. A change that lands
// while the module reads only raises the count again, and the next block reads once more. On a tree whose owner
// keeps ParameterWatchRoutes the watch also registers there, so a writer that bypasses the tree's listeners (and
// their lock) still reaches it, storing the value first in the same way.
//
// Binding and stop() belong to the message thread while no audio runs; the tree must outlive the watch.
class ParameterWatch final : private juce::AudioProcessorValueTreeState::Listener
{
public:
    ParameterWatch() = default;
    ~ParameterWatch() override { stop(); }

    ParameterWatch(const ParameterWatch&) = delete;
    ParameterWatch& operator=(const ParameterWatch&) = delete;

    // The raw value of the tree's parameter prefix + name, watched from now on; nullptr (and nothing watched) when
    // the tree has no such parameter. Binding to another tree forgets the first one's parameters.
    std::atomic<float>* bindRaw(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix,
                                const juce::String& name);

    // Forgets every watched parameter.
    void stop();

    // Makes the next look report a change: for whatever else the reading depends on (sample rate, a reset).
    void touch() noexcept { changes.fetch_add(1, std::memory_order_release); }

    // Audio thread: true on the first call, and after any watched parameter changed since the last true.
    bool changed() noexcept
    {
        const auto now = changes.load(std::memory_order_acquire);
        if (now == seen)
            return false;
        seen = now;
        return true;
    }

private:
    void parameterChanged(const juce::String&, float) override { touch(); }

    juce::AudioProcessorValueTreeState* tree = nullptr;
    ParameterWatchRoutes* routes = nullptr;
    juce::StringArray ids;
    std::atomic<std::uint32_t> changes{1};
    std::uint32_t seen = 0;
};
} // namespace cmz::dsp
