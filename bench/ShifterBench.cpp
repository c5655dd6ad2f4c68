/*
 * Times the shifter at layout defaults and with a half-wet setting, via the shared bound-module
 * runner on 512-sample noise.
 */
#include "bench/BenchTreeHost.h"
#include "dsp/Shifter.h"

namespace
{
void runShifter(benchmark::State& state, const BenchSettings& settings)
{
    // Names take the s_ prefix.
    runBoundModuleBenchmark<cmz::dsp::Shifter>(state, "s_", settings);
}

void BM_ShifterDefaults(benchmark::State& state)
{
    runShifter(state, {});
}

void BM_ShifterFifthDownHalfWet(benchmark::State& state)
{
    runShifter(state, {{"coarse", 7.0f}, {"spread", 30.0f}, {"window", 40.0f}, {"dryWet", 50.0f}});
}
} // namespace

BENCHMARK(BM_ShifterDefaults);
BENCHMARK(BM_ShifterFifthDownHalfWet);
