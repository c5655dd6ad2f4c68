#include "BenchTreeHost.h"

#include "dsp/DrumBuss.h"

// Every stage busy: compressor, legacy soft limiter, crunch, transients, boom.
static void BM_DrumBuss(benchmark::State& state)
{
    BoundModule<cmz::dsp::DrumBuss> drumBuss(
        "d_",
        {{"comp", 1.0f}, {"drive", 40.0f}, {"crunch", 30.0f}, {"damp", 20.0f}, {"transients", 50.0f}, {"boom", 30.0f}});
    drumBuss.module.oversample2x = state.range(0) != 0;
    runModuleBenchmark(state, drumBuss.module);
}
BENCHMARK(BM_DrumBuss)->ArgName("oversample2x")->Arg(0)->Arg(1);
