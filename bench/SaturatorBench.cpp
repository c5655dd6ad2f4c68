#include "BenchTreeHost.h"

#include "dsp/Saturator.h"

// Default settings ("Soft Sine", fully wet) with the colour filters on, at orders 0 to 4.
static void BM_Saturator(benchmark::State& state)
{
    BenchTreeHost host(layoutOf<cmz::dsp::Saturator>("s_"));
    host.set("s_drive", 12.0f);
    host.set("s_colorOn", 1.0f);
    host.set("s_amtLo", 30.0f);
    host.set("s_dryWet", 80.0f);
    cmz::dsp::Saturator saturator;
    saturator.bindParameters(host.tree(), "s_");
    saturator.oversamplingOrder = (int)state.range(0);
    runModuleBenchmark(state, saturator);
}
BENCHMARK(BM_Saturator)->ArgName("order")->DenseRange(0, 4);
