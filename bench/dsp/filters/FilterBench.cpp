/*
 * Times the project's state-variable filter on 512-sample blocks of fixed noise at 48 kHz:
 * per-sample calls against processBlock, processBlock with a cutoff changing every block, and the
 * stereo filter. Each benchmark builds its filter with the same cutoff, Q, gain and rate, and
 * takes the mode from its argument. Each one ends by attaching a per_sample counter so the forms
 * can be compared directly.
 */
#include "dsp/filters/StateVariableFilter.h"
#include "dsp/filters/StereoStateVariableFilter.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int blockSize = 512;

// Seed 1 keeps the block identical across runs; values lie in [-1, 1).
std::vector<float> noiseBlock(int length)
{
    juce::Random random(1);
    std::vector<float> out(static_cast<size_t>(length));
    for (auto& s : out)
        s = 2.0f * random.nextFloat() - 1.0f;
    return out;
}

// Returned by value, so each benchmark owns a filter with its own state.
cmz::dsp::StateVariableFilter makeFilter(int mode)
{
    cmz::dsp::StateVariableFilter f;
    f.setMode(mode);
    f.setCutoffAndQ(1200.0f, 0.9f);
    f.setGainDecibels(6.0f);
    f.prepare(48000.0);
    return f;
}

// Time per sample, shown as seconds (ns) per processed sample.
void countSamples(benchmark::State& state, int samplesPerIteration)
{
    // The rate flag multiplies the value by the iteration count and divides by elapsed time;
    // kInvert turns that into time per sample. For example, 512 samples in 1 µs shows about 1.95
    // ns.
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(samplesPerIteration),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SvfPerSample(benchmark::State& state)
{
    // Flushes subnormal floats so a decaying filter state does not slow the loop with denormal
    // arithmetic.
    const juce::ScopedNoDenormals noDenormals;
    auto filter = makeFilter(static_cast<int>(state.range(0)));
    const auto input = noiseBlock(blockSize);
    auto block = input;
    for (auto _ : state)
    {
        // Input is only read and the output goes to a separate buffer, so no refill is needed
        // between passes.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = filter.processSample(input[i]);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    countSamples(state, blockSize);
}

void SvfBlock(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    auto filter = makeFilter(static_cast<int>(state.range(0)));
    const auto input = noiseBlock(blockSize);
    auto block = input;
    for (auto _ : state)
    {
        // processBlock works in place, so the block is restored from input on each pass; the copy
        // is timed.
        std::copy(input.begin(), input.end(), block.begin());
        filter.processBlock(block.data(), blockSize);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    countSamples(state, blockSize);
}

// A new cutoff every block, so every sample runs the ramping per-sample path.
void SvfBlockRamping(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    auto filter = makeFilter(static_cast<int>(state.range(0)));
    const auto input = noiseBlock(blockSize);
    auto block = input;
    float cutoff = 1000.0f;
    for (auto _ : state)
    {
        // Cutoff grows 1 % per block from 1000 Hz and wraps once it passes 4000 Hz, about 140
        // blocks per sweep, so no two neighbouring blocks share a cutoff.
        cutoff = cutoff > 4000.0f ? 1000.0f : cutoff * 1.01f;
        filter.setCutoffAndQ(cutoff, 0.9f);
        std::copy(input.begin(), input.end(), block.begin());
        filter.processBlock(block.data(), blockSize);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    countSamples(state, blockSize);
}

// Both channels of a sample pair per step; counted per stereo frame.
void StereoSvfBlock(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    cmz::dsp::StereoStateVariableFilter filter;
    filter.setMode(static_cast<int>(state.range(0)));
    filter.setCutoffAndQ(1200.0f, 0.9f);
    filter.setGainDecibels(6.0f);
    filter.prepare(48000.0);
    const auto input = noiseBlock(blockSize);
    auto left = input;
    auto right = input;
    for (auto _ : state)
    {
        std::copy(input.begin(), input.end(), left.begin());
        std::copy(input.begin(), input.end(), right.begin());
        filter.processBlock(left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    countSamples(state, blockSize);
}

void modes(benchmark::internal::Benchmark* b)
{
    using F = cmz::dsp::StateVariableFilter;
    // One run per listed mode, five in all, each passed as state.range(0).
    for (const int mode : {F::lowpass, F::highpass, F::allpass, F::lowShelf, F::bell})
        b->Arg(mode);
}
} // namespace

BENCHMARK(SvfPerSample)->Apply(modes);
BENCHMARK(SvfBlock)->Apply(modes);
BENCHMARK(SvfBlockRamping)->Arg(cmz::dsp::StateVariableFilter::lowpass)->Arg(cmz::dsp::StateVariableFilter::bell);
BENCHMARK(StereoSvfBlock)->Arg(cmz::dsp::StateVariableFilter::lowpass)->Arg(cmz::dsp::StateVariableFilter::allpass);
