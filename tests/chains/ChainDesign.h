#pragma once

#include "chains/ExpectedWrites.h"
#include "chains/ParameterWriteLog.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// A chain bound to a tree built from its own layout, with a log of every parameter write, for checking its sound
// design and macro mapping against the prescribed values.
template <typename Chain> class ChainDesign : public testing::Test
{
protected:
    ChainDesign()
    {
        chain.bindParameters(tree());
        log = std::make_unique<ParameterWriteLog>(host);
    }

    juce::AudioProcessorValueTreeState& tree() { return host.tree(); }

    ParameterTreeHost host{layoutOf<Chain>()};
    Chain chain;
    std::unique_ptr<ParameterWriteLog> log;
};

// The parameters with these IDs stand in the processor's list in this order (others may stand between them).
template <size_t N>
void expectIdsInOrder(const juce::Array<juce::AudioProcessorParameter*>& params, const char* const (&ids)[N])
{
    int last = -1;
    for (const char* id : ids)
    {
        int index = -1;
        for (int i = 0; i < params.size(); ++i)
            if (dynamic_cast<juce::RangedAudioParameter*>(params[i])->paramID == id)
                index = i;
        ASSERT_GT(index, last) << id;
        last = index;
    }
}

using Rows = std::vector<ExpectedWrite>;

inline void append(Rows& rows, const juce::String& prefix, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [name, value] : values)
        rows.push_back({prefix + name, value});
}

struct Band
{
    float on, type, freq, gain, q; // type as the module's choice index
};

// Module choice indexes of the band types.
constexpr float lc12 = 0.0f, lc48 = 1.0f, peak = 3.0f, highShelf = 5.0f, hc12 = 6.0f;

// An EQ slot writes every band (its gain scaled by the slot's gain factor), then the slot-wide values.
inline void appendEq(Rows& rows, const juce::String& prefix, const std::array<Band, 8>& bands, float gainScale = 1.0f)
{
    for (int n = 1; n <= 8; ++n)
    {
        const Band& b = bands[size_t(n - 1)];
        const juce::String band = prefix + "band" + juce::String(n) + "_";
        rows.push_back({band + "on", b.on});
        rows.push_back({band + "type", b.type});
        rows.push_back({band + "freq", b.freq});
        rows.push_back({band + "gain", b.gain * gainScale});
        rows.push_back({band + "q", b.q});
    }
    append(rows, prefix, {{"mode", 0.0f}, {"outGain", 0.0f}, {"adaptiveQ", 1.0f}});
}
