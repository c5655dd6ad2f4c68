#include "dsp/modules/Redux/Redux.h"

#include "BenchTreeHost.h"

// 48 kHz stereo in blocks of 512 of a steady two-sine tone (the copy of the input block included).
static void runRedux(benchmark::State& state, const BenchSettings& settings)
{
    BoundModule<cmz::dsp::Redux> redux("rdx_", settings);
    runModuleBenchmark(state, redux.module, twoSineBlock(512));
}

static void BM_Redux_Defaults(benchmark::State& state)
{
    runRedux(state, {});
}
BENCHMARK(BM_Redux_Defaults);

static void BM_Redux_BothFiltersJitterCompanded(benchmark::State& state)
{
    runRedux(state, {{"rate", 6000.0f},
                     {"jitter", 30.0f},
                     {"preOn", 1.0f},
                     {"postOn", 1.0f},
                     {"bits", 6.0f},
                     {"shape", 60.0f},
                     {"dcShift", 1.0f},
                     {"dryWet", 70.0f}});
}
BENCHMARK(BM_Redux_BothFiltersJitterCompanded);

// As the fuzz branch runs it: held every other sample at 48 kHz, five bits on the fully companded scale.
static void BM_Redux_HeldFiveBitsCompanded(benchmark::State& state)
{
    runRedux(state, {{"rate", 27000.0f}, {"bits", 5.0f}, {"shape", 100.0f}, {"postOn", 0.0f}});
}
BENCHMARK(BM_Redux_HeldFiveBitsCompanded);
