#include "BenchTreeHost.h"

#include "chains/SplitDisperser.h"

// The split disperser at full DISP (40 stages in each band and 44 more in the high one) on 48 kHz stereo
// blocks of 512 samples of noise, with the mapping written every block as the processor does.
static void BM_SplitDisperser(benchmark::State& state)
{
    BenchTreeHost host(layoutOf<SplitDisperser>());
    SplitDisperser disp;
    disp.bindParameters(host.tree());

    runModuleBenchmark(state, disp, noiseBlock(512),
                       [&] { disp.setAmountAndFrequency((float)state.range(0), 1500.0f); });
}
BENCHMARK(BM_SplitDisperser)->ArgName("disp")->Arg(0)->Arg(127);
