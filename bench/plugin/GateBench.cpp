/*
 * Times two gates and the dry phase matcher on 512-sample stereo noise blocks at 48 kHz, each
 * processing its block in place every iteration. Noise comes from a fixed seed scaled by a level,
 * so a level of 0 gives a silent block.
 */
#include "plugin/DryPhaseMatcher.h"
#include "plugin/SilenceGate.h"
#include "plugin/TightGate.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

namespace
{
constexpr int blockSize = 512;

juce::AudioBuffer<float> noiseBlock(float level)
{
    juce::AudioBuffer<float> b(2, blockSize);
    juce::Random random(2);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample(ch, i, level * (random.nextFloat() - 0.5f));
    return b;
}

void BM_TightGate(benchmark::State& state)
{
    TightGate gate;
    gate.prepare(48000.0);
    // The detector is const and only the wet block is processed, so every iteration sees the same
    // detector signal.
    const auto detector = noiseBlock(1.0f);
    auto wet = noiseBlock(1.0f);
    for (auto _ : state)
    {
        gate.process(wet, detector, 0.7f);
        benchmark::DoNotOptimize(wet.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_TightGate);

// Arg 0: open gate on a loud signal (only the peak scan); arg 1: fading (the per-sample gain).
void BM_SilenceGate(benchmark::State& state)
{
    SilenceGate gate;
    gate.prepare(48000.0);
    auto loud = noiseBlock(1.0f);
    auto quiet = noiseBlock(0.0f);
    // Argument 0 picks the loud block and 1 the silent one; the choice is made once, outside the
    // loop.
    auto& block = state.range(0) == 0 ? loud : quiet;
    for (auto _ : state)
    {
        gate.process(block);
        // Once the gain on the silent block has fallen to zero, preparing the gate again starts
        // the fade over, so argument 1 keeps timing a fading gate instead of a closed one.
        if (state.range(0) == 1 && gate.getGain() == 0.0f)
            gate.prepare(48000.0);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_SilenceGate)->Arg(0)->Arg(1);

// The dry phase matcher with all four slots in use.
void BM_DryPhaseMatcher(benchmark::State& state)
{
    DryPhaseMatcher matcher;
    matcher.prepare(48000.0, 2);
    matcher.setSlot(0, true, 98.34f, 1661.19f);
    for (int s = 1; s < 4; ++s)
        matcher.setSlot(s, true, 250.0f, 2500.0f);
    auto block = noiseBlock(1.0f);
    for (auto _ : state)
    {
        matcher.process(block, true);
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_DryPhaseMatcher);
} // namespace
