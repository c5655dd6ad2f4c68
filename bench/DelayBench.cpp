/*
 * Times the delay on the shared 512-sample noise block under three parameter sets, each written
 * into a fresh tree before the delay binds to it.
 */
#include "bench/BenchTreeHost.h"
#include "dsp/Delay.h"

namespace
{
void runDelay(benchmark::State& state, std::initializer_list<std::pair<const char*, float>> settings)
{
    BenchTreeHost host(layoutOf<cmz::dsp::Delay>("d_"));
    // Short names gain the d_ prefix here, e.g. "feedback" becomes "d_feedback".
    for (const auto& [name, value] : settings)
        host.set(juce::String("d_") + name, value);
    cmz::dsp::Delay delay;
    delay.bindParameters(host.tree(), "d_");
    runModuleBenchmark(state, delay);
}

void BM_DelayDefaults(benchmark::State& state)
{
    // An empty list leaves every parameter at its layout default.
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
} // namespace

BENCHMARK(BM_DelayDefaults);
BENCHMARK(BM_DelayPingPong);
BENCHMARK(BM_DelayFilterSweptByLfo);
