#include "dsp/modules/DynamicTube/DynamicTube.h"

#include "BenchTreeHost.h"

// 48 kHz stereo in blocks of 512 of a steady two-sine tone (the copy of the input block included).
static void runTube(benchmark::State& state, const BenchSettings& settings)
{
    BoundModule<cmz::dsp::DynamicTube> tube("dt_", settings);
    runModuleBenchmark(state, tube.module, twoSineBlock(512));
}

// As the FUZZ chain runs it: model B at full bias, no envelope, so the curve point stays put.
static void BM_DynamicTube_FixedPoint(benchmark::State& state)
{
    runTube(state, {{"tubeModel", 1.0f}, {"drive", 0.7f}, {"bias", 100.0f}});
}
BENCHMARK(BM_DynamicTube_FixedPoint);

// Envelope on and tone active: a new curve point every sample plus two shelf steps per channel.
static void BM_DynamicTube_EnvelopeAndTone(benchmark::State& state)
{
    runTube(state, {{"tubeModel", 2.0f},
                    {"drive", 0.7f},
                    {"bias", 40.0f},
                    {"envelope", 60.0f},
                    {"tone", 0.5f},
                    {"dryWet", 80.0f}});
}
BENCHMARK(BM_DynamicTube_EnvelopeAndTone);

// The FUZZ chain's own settings: model B at full bias with the tone tilted nearly fully up.
static void BM_DynamicTube_FuzzSettings(benchmark::State& state)
{
    runTube(state, {{"tubeModel", 1.0f}, {"drive", 1.0f}, {"bias", 100.0f}, {"tone", 0.968254f}, {"release", 35.0f}});
}
BENCHMARK(BM_DynamicTube_FuzzSettings);
