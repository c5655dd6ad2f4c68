/*
 * Times the Shifter module in three cases. Its defaults and one set of parameter values go through
 * the shared bound-module runner with the "s_" prefix. Four instances are summed in one
 * processFourSummed call, which this file drives itself over a 512-sample stereo block of noise.
 */
#include "bench/BenchTreeHost.h"
#include "dsp/modules/Shifter/Shifter.h"

#include <memory>

namespace
{
void runShifter(benchmark::State& state, const BenchSettings& settings)
{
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

// The WIDE chain's four shifters summed in one pass over one ring, at its sound design's settings.
void BM_ShifterFourSummed(benchmark::State& state)
{
    const BenchSettings settings[4] = {{{"spread", 10.799992f}, {"window", 2.305464f}},
                                       {{"spread", 10.000002f}, {"window", 2.448242f}},
                                       {{"spread", 9.111118f}, {"window", 2.699659f}},
                                       {{"spread", 12.0f}, {"window", 2.0f}}};
    std::unique_ptr<BoundModule<cmz::dsp::Shifter>> shifters[4];
    for (int i = 0; i < 4; ++i)
    {
        shifters[i] = std::make_unique<BoundModule<cmz::dsp::Shifter>>("s_", settings[i]);
        // Each instance is prepared for 48 kHz, 512 samples and 2 channels, the same size as the
        // buffer built below.
        shifters[i]->module.prepare({48000.0, 512, 2});
    }
    const auto input = noiseBlock(512);
    juce::AudioBuffer<float> buffer(2, 512);
    for (auto _ : state)
    {
        // Restoring the noise on every pass keeps each pass working on the same input rather than
        // on the previous pass's output.
        buffer.makeCopyOf(input, true);
        cmz::dsp::Shifter::processFourSummed(shifters[0]->module, shifters[1]->module, shifters[2]->module,
                                             shifters[3]->module, buffer);
        // Marking the output as used and clobbering memory keep the compiler from dropping the
        // processing as dead work.
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    reportTimePerSample(state, 512);
}
} // namespace

BENCHMARK(BM_ShifterDefaults);
BENCHMARK(BM_ShifterFifthDownHalfWet);
BENCHMARK(BM_ShifterFourSummed);
