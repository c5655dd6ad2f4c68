// One analyser frame's transform (4096 windowed samples to 2049 magnitudes), which the open editor runs at
// every 16 ms tick while audio plays, next to JUCE's own real transform of the same size for comparison.
#include "controls/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Fixed seed 9 gives both benchmarks the same frame on every run; nextFloat is in [0, 1), so
// samples lie in [-0.5, 0.5).
std::vector<float> noiseFrame()
{
    juce::Random random(9);
    std::vector<float> frame(SpectrumAnalyser::fftSize);
    for (auto& x : frame)
        x = random.nextFloat() - 0.5f;
    return frame;
}
} // namespace

static void BM_SpectrumAnalyserTransform(benchmark::State& state)
{
    auto analyser = std::make_unique<SpectrumAnalyser>();
    const auto frame = noiseFrame();
    for (auto _ : state)
    {
        // Refilled each pass so every transform starts from the same samples; the copy is inside
        // the timed loop.
        std::copy(frame.begin(), frame.end(), analyser->fftData.begin());
        analyser->transformToMagnitudes();
        benchmark::DoNotOptimize(analyser->fftData.data());
    }
}
BENCHMARK(BM_SpectrumAnalyserTransform);

static void BM_JuceRealTransformMagnitudes(benchmark::State& state)
{
    juce::dsp::FFT fft(SpectrumAnalyser::fftOrder);
    auto analyser = std::make_unique<SpectrumAnalyser>();
    const auto frame = noiseFrame();
    // performRealOnlyForwardTransform works in place on 2 × fftSize floats, so 8192 here, and the
    // upper half must be zeroed before each call.
    std::vector<float> data(2 * SpectrumAnalyser::fftSize);
    for (auto _ : state)
    {
        for (int i = 0; i < SpectrumAnalyser::fftSize; ++i)
            data[(size_t)i] = frame[(size_t)i] * analyser->window[(size_t)i];
        std::fill(data.begin() + SpectrumAnalyser::fftSize, data.end(), 0.0f);
        fft.performRealOnlyForwardTransform(data.data(), true);
        // Bin k's real and imaginary parts sit at 2k and 2k+1, at or above k, so magnitudes can
        // overwrite the front of the buffer in place; k runs from 0 to 2048, giving 2049 bins.
        for (int k = 0; k <= SpectrumAnalyser::fftSize / 2; ++k)
            data[(size_t)k] = std::sqrt(data[(size_t)(2 * k)] * data[(size_t)(2 * k)] +
                                        data[(size_t)(2 * k + 1)] * data[(size_t)(2 * k + 1)]);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_JuceRealTransformMagnitudes);
