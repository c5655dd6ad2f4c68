#include "BenchTreeHost.h"

#include "chains/FuzzChain.h"

#include <memory>

// The FUZZ chain with its sound design, driven as the processor drives it: 48 kHz stereo blocks of 512 samples of
// noise, at a macro value, with the tone filter off or on (width 1, so the filter's block routine runs).
static void BM_FuzzChain(benchmark::State& state)
{
    const float macro = (float)state.range(0);
    const bool toneOn = state.range(1) != 0;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    FuzzChain::addParameters(layout);
    BenchTreeHost host(std::move(layout));
    auto chain = std::make_unique<FuzzChain>();
    chain->bindParameters(host.tree());
    chain->applyDefaultSettings(host.tree());
    chain->setSaturatorOversamplingOrder(0);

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
        chain->tone.on = toneOn;
        chain->tone.freqHz = 4000.0f;
        chain->tone.width = 1.0f;
        chain->process(buffer);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    // Time per sample frame, printed with its unit.
    state.counters["per_sample"] = benchmark::Counter((double)blockSize, benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_FuzzChain)->ArgNames({"buzz", "tone"})->ArgsProduct({{0, 64, 127}, {0, 1}});

// The noise vocoder alone (the chain keeps it bypassed): two 256-tap dot products per stereo sample frame.
static void BM_NoiseVocoder(benchmark::State& state)
{
    NoiseVocoder vocoder;
    runModuleBenchmark(state, vocoder);
}
BENCHMARK(BM_NoiseVocoder);
