/*
 * Times the phaser/flanger module through runBoundModuleBenchmark under the "p_" prefix, each case
 * passing only the settings it changes. The cases are a swept and a still phaser over notch counts
 * and stage orders, a plain flanger, the WIDE chain's flanger and the doubler.
 */
#include "bench/BenchTreeHost.h"
#include "dsp/modules/PhaserFlanger/PhaserFlanger.h"

namespace
{
void runPhaserFlanger(benchmark::State& state, const BenchSettings& settings)
{
    runBoundModuleBenchmark<cmz::dsp::PhaserFlanger>(state, "p_", settings);
}

// Arguments: notches, stage order (1 or 2). The sweep runs, so every stage is retuned every sample.
void BM_PhaserModulated(benchmark::State& state)
{
    // stageOrder takes the argument minus one, so order 1 or 2 becomes 0 or 1.
    runPhaserFlanger(state, {{"mode", 0.0f},
                             {"amount", 75.0f},
                             {"modFreq", 0.5f},
                             {"notches", static_cast<float>(state.range(0))},
                             {"stageOrder", static_cast<float>(state.range(1) - 1)},
                             {"feedback", 30.0f}});
}

void BM_PhaserStill(benchmark::State& state)
{
    // Amount 0 leaves the sweep still; compared with BM_PhaserModulated at the same arguments,
    // this isolates the cost of retuning.
    runPhaserFlanger(state, {{"mode", 0.0f},
                             {"amount", 0.0f},
                             {"notches", static_cast<float>(state.range(0))},
                             {"stageOrder", static_cast<float>(state.range(1) - 1)}});
}

void BM_Flanger(benchmark::State& state)
{
    runPhaserFlanger(state, {{"mode", 1.0f}, {"feedback", 50.0f}});
}

// The WIDE chain's flanger at its default settings: a shallow sweep without feedback, fully wet.
void BM_FlangerWideDefaults(benchmark::State& state)
{
    runPhaserFlanger(state, {{"mode", 1.0f},
                             {"amount", 5.5556f},
                             {"modFreq", 1.143721f},
                             {"flangerTime", 4.506769f},
                             {"feedback", 0.0f},
                             {"dryWet", 100.0f}});
}

void BM_DoublerWithWarmthAndSafeBass(benchmark::State& state)
{
    runPhaserFlanger(state, {{"mode", 2.0f}, {"warmth", 40.0f}, {"safeBassFreq", 150.0f}});
}
} // namespace

// Four runs each: 4 or 42 notches by order 1 or 2.
BENCHMARK(BM_PhaserModulated)->ArgNames({"notches", "order"})->ArgsProduct({{4, 42}, {1, 2}});
BENCHMARK(BM_PhaserStill)->ArgNames({"notches", "order"})->ArgsProduct({{4, 42}, {1, 2}});
BENCHMARK(BM_Flanger);
BENCHMARK(BM_FlangerWideDefaults);
BENCHMARK(BM_DoublerWithWarmthAndSafeBass);
