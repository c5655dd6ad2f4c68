#include "BenchTreeHost.h"

#include "dsp/DrumBuss.h"

// Every stage busy: compressor, legacy soft limiter, crunch, transients, boom.
static void BM_DrumBuss(benchmark::State& state)
{
    BenchTreeHost host(layoutOf<cmz::dsp::DrumBuss>("d_"));
    host.set("d_comp", 1.0f);
    host.set("d_drive", 40.0f);
    host.set("d_crunch", 30.0f);
    host.set("d_damp", 20.0f);
    host.set("d_transients", 50.0f);
    host.set("d_boom", 30.0f);
    cmz::dsp::DrumBuss drumBuss;
    drumBuss.bindParameters(host.tree(), "d_");
    drumBuss.oversample2x = state.range(0) != 0;
    runModuleBenchmark(state, drumBuss);
}
BENCHMARK(BM_DrumBuss)->ArgName("oversample2x")->Arg(0)->Arg(1);
