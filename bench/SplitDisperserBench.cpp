#include "BenchTreeHost.h"

#include "chains/SplitDisperser.h"

// The split disperser at full DISP (40 stages in each band and 44 more in the high one) on 48 kHz stereo
// blocks of 512 samples of noise, with the mapping written every block as the processor does.
static void BM_SplitDisperser(benchmark::State& state)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    SplitDisperser::addParameters(layout);
    BenchTreeHost host(std::move(layout));
    SplitDisperser disp;
    disp.bindParameters(host.tree());

    constexpr int blockSize = 512;
    disp.prepare({48000.0, (juce::uint32)blockSize, 2});
    juce::AudioBuffer<float> input(2, blockSize), buffer(2, blockSize);
    juce::Random random(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample(ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        disp.setAmountAndFrequency((float)state.range(0), 1500.0f);
        disp.process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    // Time per sample frame, printed with its unit.
    state.counters["per_sample"] = benchmark::Counter(
        (double)blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SplitDisperser)->ArgName("disp")->Arg(0)->Arg(127);
