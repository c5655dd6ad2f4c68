#include "BenchTreeHost.h"

#include "dsp/modules/Overdrive/Overdrive.h"

// Default settings (drive 50, dynamics 50, half wet) with a tilted tone.
static void BM_Overdrive(benchmark::State& state)
{
    BoundModule<cmz::dsp::Overdrive> overdrive("o_", {{"tone", 70.0f}});
    overdrive.module.oversample2x = state.range(0) != 0;
    runModuleBenchmark(state, overdrive.module);
}
BENCHMARK(BM_Overdrive)->ArgName("oversample2x")->Arg(0)->Arg(1);
