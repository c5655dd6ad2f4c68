#include "dsp/modules/Erosion/Erosion.h"

#include "BenchTreeHost.h"

#include <cmath>
#include <vector>

// 48 kHz stereo in blocks of 512 of a steady two-sine tone (the copy of the input block included).
static void runErosion(benchmark::State& state, const BenchSettings& settings, bool modulated)
{
    BoundModule<cmz::dsp::Erosion> erosion("er_", settings);
    std::vector<float> amounts(512);
    for (size_t n = 0; n < amounts.size(); ++n)
        amounts[n] = 40.0f + 30.0f * std::sin(0.01f * static_cast<float>(n));

    runModuleBenchmark(state, erosion.module, twoSineBlock(512),
                       [&]
                       {
                           if (modulated)
                               erosion.module.amountModulation = amounts.data();
                       });
}

static void BM_Erosion_Defaults(benchmark::State& state)
{
    runErosion(state, {}, false);
}
BENCHMARK(BM_Erosion_Defaults);

static void BM_Erosion_TanhModeWithAm(benchmark::State& state)
{
    runErosion(state, {{"amount", 80.0f}, {"filterWidth", 2.2f}, {"amDepth", 60.0f}}, false);
}
BENCHMARK(BM_Erosion_TanhModeWithAm);

static void BM_Erosion_AmountModulated(benchmark::State& state)
{
    runErosion(state, {{"noiseBlend", 40.0f}, {"amDepth", 30.0f}}, true);
}
BENCHMARK(BM_Erosion_AmountModulated);

// As the fuzz branches run it: noise only, the widest noise filter (the bent curve), full stereo width.
static void BM_Erosion_NoiseOnlyWide(benchmark::State& state)
{
    runErosion(
        state,
        {{"freq", 3950.9f}, {"amount", 20.0f}, {"filterWidth", 2.5f}, {"noiseBlend", 100.0f}, {"stereoWidth", 100.0f}},
        false);
}
BENCHMARK(BM_Erosion_NoiseOnlyWide);

static void BM_Erosion_NoiseOnlyWideModulated(benchmark::State& state)
{
    runErosion(state, {{"freq", 8181.1f}, {"filterWidth", 2.5f}, {"noiseBlend", 100.0f}, {"stereoWidth", 100.0f}},
               true);
}
BENCHMARK(BM_Erosion_NoiseOnlyWideModulated);
