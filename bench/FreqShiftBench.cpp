#include "dsp/FreqShift.h"

#include <benchmark/benchmark.h>

namespace
{
// 48 kHz stereo noise through the shifter at +100 Hz above a 250 Hz crossover; arg 0 is the block size.
void BM_FreqShift(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    cmz::dsp::FreqShift fs;
    fs.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    fs.shiftControl = 100.0f;
    fs.crossoverHz = 250.0f;
    fs.useShiftHz = true;
    fs.shiftHz = 100.0f;

    juce::AudioBuffer<float> buffer(2, block);
    juce::Random rng(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            buffer.setSample(ch, i, rng.nextFloat() * 0.5f - 0.25f);

    for (auto _ : state)
    {
        fs.process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    // One item per stereo sample frame; the inverted rate reads as time per sample.
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_FreqShift)->Arg(512)->Arg(64);
