#include "BenchTreeHost.h"

#include "chains/WideChain.h"

#include <memory>

// The WIDE chain with its sound design, driven as the processor drives it: 48 kHz stereo blocks of 512 samples of
// noise, at a macro value.
static void BM_WideChain(benchmark::State& state)
{
    const float macro = (float)state.range(0);

    BenchTreeHost host(layoutOf<WideChain>());
    auto chain = std::make_unique<WideChain>();
    chain->bindParameters(host.tree());
    chain->applyDefaultSettings(host.tree());
    chain->setEnsembleOversampling(false);

    runModuleBenchmark(state, *chain, noiseBlock(512), [&] { chain->applyMacro(host.tree(), macro); });
}
BENCHMARK(BM_WideChain)->ArgName("wd_wide")->Arg(0)->Arg(64)->Arg(127);
