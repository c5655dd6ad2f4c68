#pragma once

#include "tests/support/ParameterTreeHost.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// Parameter values by name without the module's prefix, e.g. {{"drive", 0.7f}, {"bias", 100.0f}}.
using BenchSettings = std::vector<std::pair<const char*, float>>;

// The tests' bare tree host, so a benchmark can run a module on realistic settings.
class BenchTreeHost : public ParameterTreeHost
{
public:
    using ParameterTreeHost::ParameterTreeHost;

    void set(const juce::String& id, float value) { setPlainValue(id, value); }

    void setAll(const juce::String& prefix, const BenchSettings& settings)
    {
        for (const auto& [name, value] : settings)
            set(prefix + name, value);
    }
};

// A module bound to a tree of its own, with the given settings written before binding.
template <typename Module> struct BoundModule
{
    BoundModule(const juce::String& prefix, const BenchSettings& settings) : host(layoutOf<Module>(prefix))
    {
        host.setAll(prefix, settings);
        module.bindParameters(host.tree(), prefix);
    }

    BenchTreeHost host;
    Module module;
};

// Stereo white noise, seeded so that every run times the same input.
inline juce::AudioBuffer<float> noiseBlock(int numSamples, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer(2, numSamples);
    juce::Random random(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// A slow and a fast sine, the slow one offset between the channels: a steady tone for shapers whose cost
// does not hang on the spectrum.
inline juce::AudioBuffer<float> twoSineBlock(int numSamples)
{
    juce::AudioBuffer<float> buffer(2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample(c, n,
                             0.5f * std::sin(0.0131f * static_cast<float>(n + 17 * c)) +
                                 0.2f * std::sin(0.29f * static_cast<float>(n)));
    return buffer;
}

// Time per sample frame (both channels) as "per_sample", printed with its unit (e.g. "61.2ns").
inline void reportTimePerSample(benchmark::State& state, int blockSize)
{
    state.counters["per_sample"] = benchmark::Counter((double)blockSize, benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
}

struct NothingBeforeBlock
{
    void operator()() const {}
};

// Times a prepared module on fresh copies of one input block, processed in place; beforeBlock runs after the copy
// and before each process call (the copy and beforeBlock are timed too).
template <typename Module, typename BeforeBlock = NothingBeforeBlock>
void timeBlocks(benchmark::State& state, Module& module, const juce::AudioBuffer<float>& input,
                BeforeBlock&& beforeBlock = {})
{
    juce::AudioBuffer<float> buffer(input.getNumChannels(), input.getNumSamples());
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        beforeBlock();
        module.process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    reportTimePerSample(state, input.getNumSamples());
}

// Prepares the module for 48 kHz stereo blocks the size of the input and times it on that block.
template <typename Module, typename BeforeBlock = NothingBeforeBlock>
void runModuleBenchmark(benchmark::State& state, Module& module, const juce::AudioBuffer<float>& input,
                        BeforeBlock&& beforeBlock = {})
{
    module.prepare({48000.0, (juce::uint32)input.getNumSamples(), 2});
    timeBlocks(state, module, input, std::forward<BeforeBlock>(beforeBlock));
}

// 48 kHz stereo blocks of 512 samples of low-level noise, processed in place, repeated.
template <typename Module> void runModuleBenchmark(benchmark::State& state, Module& module, int blockSize = 512)
{
    runModuleBenchmark(state, module, noiseBlock(blockSize));
}

template <typename Module>
void runBoundModuleBenchmark(benchmark::State& state, const juce::String& prefix, const BenchSettings& settings)
{
    BoundModule<Module> bound(prefix, settings);
    runModuleBenchmark(state, bound.module);
}

// Times a prepared module on successive blocks of a longer source (wrapping round at its end), for material whose
// level moves over time so that envelopes keep working.
template <typename Module>
void timeStreamedBlocks(benchmark::State& state, Module& module, const juce::AudioBuffer<float>& source, int blockSize)
{
    const int length = source.getNumSamples();
    juce::AudioBuffer<float> block(source.getNumChannels(), blockSize);
    int position = 0;
    for (auto _ : state)
    {
        if (position + blockSize > length)
            position = 0;
        for (int ch = 0; ch < source.getNumChannels(); ++ch)
            block.copyFrom(ch, 0, source, ch, position, blockSize);
        position += blockSize;
        module.process(block);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    reportTimePerSample(state, blockSize);
}
