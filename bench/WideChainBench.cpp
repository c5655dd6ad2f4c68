#include "BenchTreeHost.h"

#include "chains/WideChain.h"

#include <memory>

// The WIDE chain with its sound design, driven as the processor drives it: 48 kHz stereo blocks of 512 samples of
// noise, at a macro value.
static void BM_WideChain(benchmark::State& state)
{
    const float macro = (float)state.range(0);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    WideChain::addParameters(layout);
    BenchTreeHost host(std::move(layout));
    auto chain = std::make_unique<WideChain>();
    chain->bindParameters(host.tree());
    chain->applyDefaultSettings(host.tree());
    chain->setEnsembleOversampling(false);

    constexpr int blockSize = 512;
    chain->prepare({48000.0, (juce::uint32)blockSize, 2});
    juce::AudioBuffer<float> input(2, blockSize), buffer(2, blockSize);
    juce::Random random(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample(ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        chain->applyMacro(host.tree(), macro);
        chain->process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    // Time per sample frame, printed with its unit.
    state.counters["per_sample"] = benchmark::Counter((double)blockSize, benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_WideChain)->ArgName("wd_wide")->Arg(0)->Arg(64)->Arg(127);
