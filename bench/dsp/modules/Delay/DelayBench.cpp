#include "bench/BenchTreeHost.h"
#include "dsp/modules/Delay/Delay.h"

namespace
{
void runDelay(benchmark::State& state, const BenchSettings& settings)
{
    runBoundModuleBenchmark<cmz::dsp::Delay>(state, "d_", settings);
}

void BM_DelayDefaults(benchmark::State& state)
{
    runDelay(state, {});
}

void BM_DelayPingPong(benchmark::State& state)
{
    runDelay(state, {{"pingPong", 1.0f}, {"feedback", 60.0f}, {"stereoLink", 0.0f}, {"timeR", 375.0f}});
}

// The heaviest path: filter in the loop, retuned every sample by the LFO, and a modulated time.
void BM_DelayFilterSweptByLfo(benchmark::State& state)
{
    runDelay(state, {{"filterOn", 1.0f}, {"lfoFiltAmt", 60.0f}, {"lfoDelayAmt", 10.0f}, {"lfoRate", 0.5f}});
}

// As the wide chain runs it: a plain 15 ms / 20 ms delay without feedback, fully wet.
void BM_DelayPlainFullyWet(benchmark::State& state)
{
    runDelay(state, {{"stereoLink", 0.0f}, {"timeL", 15.0f}, {"timeR", 20.0f}, {"feedback", 0.0f}, {"dryWet", 100.0f}});
}
} // namespace

BENCHMARK(BM_DelayDefaults);
BENCHMARK(BM_DelayPingPong);
BENCHMARK(BM_DelayFilterSweptByLfo);
BENCHMARK(BM_DelayPlainFullyWet);
