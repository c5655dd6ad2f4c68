#include "BenchTreeHost.h"

#include "chains/WumpChain.h"

#include <memory>

// The WUMP chain with its sound design, driven as the processor drives it: 48 kHz stereo blocks of
// 512 samples of low-level noise, at a macro value and an oversampling order.
static void BM_WumpChain(benchmark::State& state)
{
    const float macro = (float)state.range(0);
    const int order = (int)state.range(1);

    BenchTreeHost host(layoutOf<WumpChain>());
    auto chain = std::make_unique<WumpChain>();
    chain->bindParameters(host.tree());
    chain->applyDefaultSettings(host.tree());
    chain->setSaturatorOversamplingOrder(order);
    chain->setMultibandOversampling(order > 0);
    chain->setDrumBussOversampling(false);
    chain->setChorusOversampling(false);
    chain->setOverdriveOversampling(false);

    runModuleBenchmark(state, *chain, noiseBlock(512),
                       [&]
                       {
                           chain->updateLatency();
                           chain->applyMacro(host.tree(), macro);
                       });
}
BENCHMARK(BM_WumpChain)->ArgNames({"wump", "order"})->ArgsProduct({{0, 44, 127}, {0, 2}});
