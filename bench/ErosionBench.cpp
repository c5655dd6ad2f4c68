/*
 * Times the erosion module at 48 kHz stereo on a fixed two-sine block of 512 samples under three
 * settings. Each run writes its values into a fresh tree, binds, prepares, then copies the source
 * into a work buffer before every process call. In one case a per-sample amount curve is handed to
 * the module before each block.
 */
#include "dsp/Erosion.h"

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
void runErosion(benchmark::State& state, const std::vector<std::pair<const char*, float>>& settings, bool modulated)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    cmz::dsp::Erosion::addParameters(layout, "er_");
    BenchTreeHost host(std::move(layout));
    for (const auto& [name, value] : settings)
        host.set(juce::String("er_") + name, value);

    cmz::dsp::Erosion erosion;
    erosion.bindParameters(host.tree(), "er_");
    erosion.prepare({48000.0, 512, 2});
    juce::AudioBuffer<float> source(2, 512), buffer(2, 512);
    fillTestSignal(source);
    // One value per sample of the block, running from 10 to 70; n = 0 gives 40.
    std::vector<float> amounts(512);
    for (size_t n = 0; n < amounts.size(); ++n)
        amounts[n] = 40.0f + 30.0f * std::sin(0.01f * static_cast<float>(n));

    for (auto _ : state)
    {
        buffer.makeCopyOf(source, true);
        // Set before every process call, and only in the modulated case; the array outlives the
        // loop.
        if (modulated)
            erosion.amountModulation = amounts.data();
        erosion.process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // Items are stereo sample frames: 512 per iteration.
    state.SetItemsProcessed(state.iterations() * 512);
}
} // namespace

static void BM_Erosion_Defaults(benchmark::State& state)
{
    runErosion(state, {}, false);
}
BENCHMARK(BM_Erosion_Defaults);

static void BM_Erosion_TanhModeWithAm(benchmark::State& state)
{
    runErosion(state, {{"amount", 80.0f}, {"filterWidth", 2.2f}, {"amDepth", 60.0f}}, false);
}
BENCHMARK(BM_Erosion_TanhModeWithAm);

static void BM_Erosion_AmountModulated(benchmark::State& state)
{
    runErosion(state, {{"noiseBlend", 40.0f}, {"amDepth", 30.0f}}, true);
}
BENCHMARK(BM_Erosion_AmountModulated);
