#include "dsp/Redux.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// 48 kHz stereo in blocks of 512, on a two-tone signal; reported per sample frame.
void fillTestSignal(juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample(c, n,
                             0.5f * std::sin(0.0131f * static_cast<float>(n + 17 * c)) +
                                 0.2f * std::sin(0.29f * static_cast<float>(n)));
}
} // namespace

static void BM_Redux(benchmark::State& state)
{
    cmz::dsp::Redux redux;
    redux.prepare({48000.0, 512, 2});
    juce::AudioBuffer<float> buffer(2, 512);
    for (auto _ : state)
    {
        fillTestSignal(buffer);
        redux.process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_Redux);
