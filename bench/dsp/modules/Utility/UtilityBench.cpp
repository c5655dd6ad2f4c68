#include "bench/BenchTreeHost.h"
#include "dsp/modules/Utility/Utility.h"

namespace
{
void runUtility(benchmark::State& state, const BenchSettings& settings)
{
    runBoundModuleBenchmark<cmz::dsp::Utility>(state, "u_", settings);
}

// Width, balance and gain only: the block-constant loop.
void BM_UtilityWidthAndGain(benchmark::State& state)
{
    runUtility(state, {{"width", 140.0f}, {"gain", -3.0f}, {"balance", 10.0f}});
}

// Polarity, DC blocker, mid/side and mono: the per-sample stage.
void BM_UtilityPerSampleStage(benchmark::State& state)
{
    runUtility(state, {{"phaseL", 1.0f}, {"dc", 1.0f}, {"midSideMode", 1.0f}, {"midSide", 20.0f}});
}

void BM_UtilityBassMono(benchmark::State& state)
{
    runUtility(state, {{"bassMono", 1.0f}, {"width", 140.0f}});
}
} // namespace

BENCHMARK(BM_UtilityWidthAndGain);
BENCHMARK(BM_UtilityPerSampleStage);
BENCHMARK(BM_UtilityBassMono);
