#include "dsp/DynamicTube.h"

#include "BenchTreeHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
void fillTestSignal(juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample(c, n,
                             0.5f * std::sin(0.0131f * static_cast<float>(n + 17 * c)) +
                                 0.2f * std::sin(0.29f * static_cast<float>(n)));
}

// 48 kHz stereo in blocks of 512 (the copy of the input block included); items are sample frames.
void runTube(benchmark::State& state, const std::vector<std::pair<const char*, float>>& settings)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    cmz::dsp::DynamicTube::addParameters(layout, "dt_");
    BenchTreeHost host(std::move(layout));
    for (const auto& [name, value] : settings)
        host.set(juce::String("dt_") + name, value);

    cmz::dsp::DynamicTube tube;
    tube.bindParameters(host.tree(), "dt_");
    tube.prepare({48000.0, 512, 2});
    juce::AudioBuffer<float> source(2, 512), buffer(2, 512);
    fillTestSignal(source);
    for (auto _ : state)
    {
        buffer.makeCopyOf(source, true);
        tube.process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
} // namespace

// As the FUZZ chain runs it: model B at full bias, no envelope, so the curve point stays put.
static void BM_DynamicTube_FixedPoint(benchmark::State& state)
{
    runTube(state, {{"tubeModel", 1.0f}, {"drive", 0.7f}, {"bias", 100.0f}});
}
BENCHMARK(BM_DynamicTube_FixedPoint);

// Envelope on and tone active: a new curve point every sample plus two shelf steps per channel.
static void BM_DynamicTube_EnvelopeAndTone(benchmark::State& state)
{
    runTube(state, {{"tubeModel", 2.0f},
                    {"drive", 0.7f},
                    {"bias", 40.0f},
                    {"envelope", 60.0f},
                    {"tone", 0.5f},
                    {"dryWet", 80.0f}});
}
BENCHMARK(BM_DynamicTube_EnvelopeAndTone);
