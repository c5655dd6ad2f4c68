#include "BenchTreeHost.h"

#include "dsp/Overdrive.h"

// Default settings (drive 50, dynamics 50, half wet) with a tilted tone.
static void BM_Overdrive(benchmark::State& state)
{
    BenchTreeHost host(layoutOf<cmz::dsp::Overdrive>("o_"));
    host.set("o_tone", 70.0f);
    cmz::dsp::Overdrive overdrive;
    overdrive.bindParameters(host.tree(), "o_");
    overdrive.oversample2x = state.range(0) != 0;
    runModuleBenchmark(state, overdrive);
}
BENCHMARK(BM_Overdrive)->ArgName("oversample2x")->Arg(0)->Arg(1);
