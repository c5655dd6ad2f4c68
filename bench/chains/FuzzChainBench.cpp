#include "BenchTreeHost.h"

#include "chains/FuzzChain.h"

#include <memory>

// The FUZZ chain with its sound design, driven as the processor drives it: 48 kHz stereo blocks of 512 samples of
// noise, at a macro value, with the tone filter off or on (width 1, so the filter's block routine runs).
static void BM_FuzzChain(benchmark::State& state)
{
    const float macro = (float)state.range(0);
    const bool toneOn = state.range(1) != 0;

    BenchTreeHost host(layoutOf<FuzzChain>());
    auto chain = std::make_unique<FuzzChain>();
    chain->bindParameters(host.tree());
    chain->applyDefaultSettings(host.tree());
    chain->setSaturatorOversamplingOrder(0);

    runModuleBenchmark(state, *chain, noiseBlock(512),
                       [&]
                       {
                           chain->applyMacro(host.tree(), macro);
                           chain->tone.on = toneOn;
                           chain->tone.freqHz = 4000.0f;
                           chain->tone.width = 1.0f;
                       });
}
BENCHMARK(BM_FuzzChain)->ArgNames({"buzz", "tone"})->ArgsProduct({{0, 64, 127}, {0, 1}});

// The noise vocoder alone (the chain keeps it bypassed): two 256-tap dot products per stereo sample frame.
static void BM_NoiseVocoder(benchmark::State& state)
{
    NoiseVocoder vocoder;
    runModuleBenchmark(state, vocoder);
}
BENCHMARK(BM_NoiseVocoder);
