#include "dsp/modules/MultibandDynamics/MultibandDynamics.h"
#include "dsp/modules/MultibandDynamics/ThreeBandCrossover.h"

#include "BenchTreeHost.h"

#include <vector>

namespace
{
// 48 kHz stereo noise at about -12 dBFS through the module with its layout defaults (all bands on, both laws
// active). Arguments: block size, oversampling (0 or 1).
void multibandDynamics(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    const bool oversample = state.range(1) != 0;

    BoundModule<cmz::dsp::MultibandDynamics> bound("outer_mbd.", {});
    auto& module = bound.module;
    module.oversample2x = oversample;
    module.prepare({48000.0, static_cast<juce::uint32>(blockSize), 2});

    timeStreamedBlocks(state, module, noiseBlock(48000, 0.25f), blockSize);
}
} // namespace

BENCHMARK(multibandDynamics)->ArgNames({"block", "os2x"})->ArgsProduct({{512, 64}, {0, 1}});

namespace
{
// The stereo three-band split alone, 512 samples of noise per iteration, through the given form.
template <auto pass> void threeBandCrossoverPass(benchmark::State& state)
{
    constexpr int n = 512;
    const auto input = noiseBlock(n);
    cmz::dsp::ThreeBandCrossover a, b;
    for (auto* x : {&a, &b})
    {
        x->prepare(48000.0);
        x->setSplits(88.3f, 2500.0f);
    }
    std::vector<float> lines(6 * n);
    float* const bandsA[] = {lines.data(), lines.data() + n, lines.data() + 2 * n};
    float* const bandsB[] = {lines.data() + 3 * n, lines.data() + 4 * n, lines.data() + 5 * n};
    for (auto _ : state)
    {
        pass(a, b, input.getReadPointer(0), input.getReadPointer(1), bandsA, bandsB, n);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["per_sample"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The form the processor takes (eight lanes where it has AVX2), and the four-lane form every processor has.
void threeBandCrossoverPair(benchmark::State& state)
{
    threeBandCrossoverPass<&cmz::dsp::ThreeBandCrossover::processPair>(state);
}

void threeBandCrossoverPairFour(benchmark::State& state)
{
    threeBandCrossoverPass<&cmz::dsp::ThreeBandCrossover::processPairFour>(state);
}
} // namespace

BENCHMARK(threeBandCrossoverPair);
BENCHMARK(threeBandCrossoverPairFour);
