#include "BenchTreeHost.h"

#include "dsp/modules/Saturator/Saturator.h"

// Default settings ("Soft Sine", fully wet) with the colour filters on, at orders 0 to 4.
static void BM_Saturator(benchmark::State& state)
{
    BoundModule<cmz::dsp::Saturator> saturator(
        "s_", {{"drive", 12.0f}, {"colorOn", 1.0f}, {"amtLo", 30.0f}, {"dryWet", 80.0f}});
    saturator.module.oversamplingOrder = (int)state.range(0);
    runModuleBenchmark(state, saturator.module);
}
BENCHMARK(BM_Saturator)->ArgName("order")->DenseRange(0, 4);
