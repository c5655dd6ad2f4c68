/*
 * Times the filter section on one 512-sample stereo noise block at 48 kHz: with high-pass,
 * low-pass and both bells set, at three slopes, and at a section's defaults. Each benchmark
 * prepares its parts before the loop and then processes the same buffer in place, so later
 * iterations filter already-filtered signal, not fresh noise.
 */
#include "plugin/FilterSection.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

namespace
{
constexpr int blockSize = 512;

juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> b(2, blockSize);
    // A fixed seed gives every run and every benchmark here the same noise, values from -0.5 to
    // 0.5.
    juce::Random random(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample(ch, i, random.nextFloat() - 0.5f);
    return b;
}

// A whole section on a stereo block: high-pass and low-pass at the slope of the argument, both bells on.
void BM_FilterSection(benchmark::State& state)
{
    HpLpFilterBank filters;
    BellPair bells;
    BypassCrossfader fader;
    filters.prepare(48000.0);
    bells.prepare(48000.0);
    fader.prepare(48000.0, blockSize, 2, 0, 10.0f);
    FilterSectionSettings s;
    s.hpHz = 80.0f;
    s.lpHz = 12000.0f;
    s.hpSlope = s.lpSlope = int(state.range(0));
    s.hpShelfDb = s.lpShelfDb = -6.0f;
    s.bell1 = {320.0f, 3.0f, 0.9f};
    s.bell2 = {2500.0f, -4.0f, 1.5f};
    auto block = noiseBlock();
    for (auto _ : state)
    {
        // The settings stay fixed, so each iteration does the same work on the block it changed
        // last time.
        processFilterSection(filters, bells, fader, s, block);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.SetLabel("items = stereo samples");
}
BENCHMARK(BM_FilterSection)->Arg(HpLpFilterBank::slope12)->Arg(HpLpFilterBank::shelf)->Arg(HpLpFilterBank::slope48);

// The section at its defaults: everything flat, the section costs only its checks.
void BM_FilterSectionFlat(benchmark::State& state)
{
    FilterSection section;
    section.filters.prepare(48000.0);
    section.bells.prepare(48000.0);
    section.fader.prepare(48000.0, blockSize, 2, 0, 10.0f);
    auto block = noiseBlock();
    for (auto _ : state)
    {
        processDrySection(section, block);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_FilterSectionFlat);
} // namespace
