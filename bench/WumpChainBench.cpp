#include "BenchTreeHost.h"

#include "chains/WumpChain.h"

#include <memory>

// The WUMP chain with its sound design, driven as the processor drives it: 48 kHz stereo blocks of
// 512 samples of low-level noise, at a macro value and an oversampling order.
static void BM_WumpChain(benchmark::State& state)
{
    const float macro = (float)state.range(0);
    const int order = (int)state.range(1);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    WumpChain::addParameters(layout);
    BenchTreeHost host(std::move(layout));
    auto chain = std::make_unique<WumpChain>();
    chain->bindParameters(host.tree());
    chain->applyDefaultSettings(host.tree());
    chain->setSaturatorOversamplingOrder(order);
    chain->setMultibandOversampling(order > 0);
    chain->setDrumBussOversampling(false);
    chain->setChorusOversampling(false);
    chain->setOverdriveOversampling(false);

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
        chain->updateLatency();
        chain->applyMacro(host.tree(), macro);
        chain->process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    // Time per sample frame, printed with its unit.
    state.counters["per_sample"] = benchmark::Counter(
        (double)blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WumpChain)->ArgNames({"wump", "order"})->ArgsProduct({{0, 44, 127}, {0, 2}});
