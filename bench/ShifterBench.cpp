#include "bench/BenchTreeHost.h"
#include "dsp/Shifter.h"

namespace
{
void runShifter(benchmark::State& state, std::initializer_list<std::pair<const char*, float>> settings)
{
    BenchTreeHost host(layoutOf<cmz::dsp::Shifter>("s_"));
    for (const auto& [name, value] : settings)
        host.set(juce::String("s_") + name, value);
    cmz::dsp::Shifter shifter;
    shifter.bindParameters(host.tree(), "s_");
    runModuleBenchmark(state, shifter);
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
