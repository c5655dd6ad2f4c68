#pragma once

#include "dsp/Processor.h"
#include "support/ParameterTreeHost.h"
#include "support/ProcessInPieces.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

// Checks shared by the modules that can oversample: they process only channels 0 and 1, cut
// blocks longer than prepared into prepared-size pieces, never feed an oversampler more channels
// than it was built for, and start again identically after reset.
namespace cmz::test
{
using ModuleFactory = std::function<std::unique_ptr<cmz::Processor>()>;

// Makes modules bound to one tree (shared by all it makes, and kept alive by the factory) that holds the given
// settings under the prefix; `adjust` sets what is not a parameter on each new module.
template <typename Module>
ModuleFactory boundModuleFactory(juce::AudioProcessorValueTreeState::ParameterLayout layout, const juce::String& prefix,
                                 std::initializer_list<std::pair<const char*, float>> settings,
                                 std::function<void(Module&)> adjust)
{
    auto host = std::make_shared<ParameterTreeHost>(std::move(layout));
    for (const auto& [name, value] : settings)
        host->setPlainValue(prefix + name, value);
    return [host, prefix, adjust]
    {
        auto module = std::make_unique<Module>();
        module->bindParameters(host->tree(), prefix);
        adjust(*module);
        return module;
    };
}

inline juce::dsp::ProcessSpec moduleSpec(double rate, int block, int channels)
{
    return {rate, (juce::uint32)block, (juce::uint32)channels};
}

inline bool channelUnchanged(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int ch)
{
    return sameBits(a.getReadPointer(ch), b.getReadPointer(ch), a.getNumSamples());
}

inline void expectExtraChannelsUntouched(const ModuleFactory& make)
{
    auto module = make();
    module->prepare(moduleSpec(48000.0, 256, 4));
    const auto in = noiseBuffer(4, 700, 11, 0.8f);
    auto out = in;
    module->process(out);
    EXPECT_TRUE(channelUnchanged(in, out, 2));
    EXPECT_TRUE(channelUnchanged(in, out, 3));
    EXPECT_FALSE(channelUnchanged(in, out, 0));
    EXPECT_TRUE(allFinite(out));
}

inline void expectLongBlocksMatchPreparedPieces(const ModuleFactory& make)
{
    auto whole = make();
    auto pieces = make();
    whole->prepare(moduleSpec(44100.0, 64, 2));
    pieces->prepare(moduleSpec(44100.0, 64, 2));
    auto a = noiseBuffer(2, 1000, 3, 0.5f);
    auto b = a;
    whole->process(a);
    processInPieces(*pieces, b, 64);
    EXPECT_TRUE(bitIdentical(a, b));
    EXPECT_TRUE(allFinite(a));
}

inline void expectOversamplerChannelsCapped(const ModuleFactory& make)
{
    auto module = make();
    module->prepare(moduleSpec(48000.0, 128, 1));
    const auto in = noiseBuffer(2, 300, 8, 0.5f);
    auto out = in;
    module->process(out);
    EXPECT_TRUE(channelUnchanged(in, out, 1));
    EXPECT_TRUE(allFinite(out));
}

// After a noisy run, reset must clear every state: two runs that each follow a reset give the same
// output bit for bit. (Reset keeps the ramps where they are; the warm-up lets them arrive.)
inline void expectResetRepeatsOutput(const ModuleFactory& make)
{
    auto module = make();
    module->prepare(moduleSpec(48000.0, 512, 2));
    juce::Random random(21);
    juce::AudioBuffer<float> warmUp(2, 9600);
    fillNoise(warmUp, random, 0.7f);
    processInPieces(*module, warmUp, 512);

    juce::AudioBuffer<float> in(2, 3000);
    fillNoise(in, random, 0.7f);
    module->reset();
    auto first = in;
    processInPieces(*module, first, 512);
    module->reset();
    auto second = in;
    processInPieces(*module, second, 512);
    EXPECT_TRUE(bitIdentical(first, second));
}
} // namespace cmz::test
