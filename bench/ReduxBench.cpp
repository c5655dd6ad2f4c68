/*
 * Times the redux module at 48 kHz stereo on a fixed two-sine block of 512 samples, once at layout
 * defaults and once with both filters, jitter, low bit depth and partial dry/wet. Each run writes
 * its settings into a fresh tree, binds and prepares before the timed loop, which copies the
 * source in and processes it in place.
 */
#include "dsp/Redux.h"

#include "BenchTreeHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// A slow sine, offset by 17 samples between channels, plus a fast sine; the sum stays within ±0.7.
void fillTestSignal(juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample(c, n,
                             0.5f * std::sin(0.0131f * static_cast<float>(n + 17 * c)) +
                                 0.2f * std::sin(0.29f * static_cast<float>(n)));
}

// 48 kHz stereo in blocks of 512 (the copy of the input block included); items are sample frames.
void runRedux(benchmark::State& state, const std::vector<std::pair<const char*, float>>& settings)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    cmz::dsp::Redux::addParameters(layout, "rdx_");
    BenchTreeHost host(std::move(layout));
    // Names gain the rdx_ prefix, e.g. "bits" becomes "rdx_bits".
    for (const auto& [name, value] : settings)
        host.set(juce::String("rdx_") + name, value);

    cmz::dsp::Redux redux;
    redux.bindParameters(host.tree(), "rdx_");
    redux.prepare({48000.0, 512, 2});
    juce::AudioBuffer<float> source(2, 512), buffer(2, 512);
    fillTestSignal(source);
    // The copy restores the same input every block, so the timing does not depend on earlier
    // output.
    for (auto _ : state)
    {
        buffer.makeCopyOf(source, true);
        redux.process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // Items are stereo sample frames: 512 per iteration.
    state.SetItemsProcessed(state.iterations() * 512);
}
} // namespace

static void BM_Redux_Defaults(benchmark::State& state)
{
    // An empty list leaves every parameter at its layout default.
    runRedux(state, {});
}
BENCHMARK(BM_Redux_Defaults);

static void BM_Redux_BothFiltersJitterCompanded(benchmark::State& state)
{
    runRedux(state, {{"rate", 6000.0f},
                     {"jitter", 30.0f},
                     {"preOn", 1.0f},
                     {"postOn", 1.0f},
                     {"bits", 6.0f},
                     {"shape", 60.0f},
                     {"dcShift", 1.0f},
                     {"dryWet", 70.0f}});
}
BENCHMARK(BM_Redux_BothFiltersJitterCompanded);
