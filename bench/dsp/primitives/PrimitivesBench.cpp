/*
 * Micro-benchmarks of three DSP primitives over 512 samples per iteration: EnvelopeFollower per
 * sample in two modes, Lfo::next in three shapes, and SideShelfEq on a stereo block. Noise inputs
 * share one fixed seed, and each benchmark reports a per_sample counter.
 */
#include "dsp/primitives/EnvelopeFollower.h"
#include "dsp/primitives/Lfo.h"
#include "dsp/filters/SideShelfEq.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr int blockSize = 512;

void countSamples(benchmark::State& state, int samplesPerIteration)
{
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by elapsed
    // time, and kInvert turns that rate into time per sample; for example, 512 samples in 1 µs
    // show as about 1.95 ns.
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(samplesPerIteration),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void fillNoise(juce::AudioBuffer<float>& buffer)
{
    juce::Random random(2);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, 2.0f * random.nextFloat() - 1.0f);
}

void EnvelopeFollowerSample(benchmark::State& state)
{
    // Flushing denormals keeps state decaying towards zero from being timed at denormal speed.
    const juce::ScopedNoDenormals noDenormals;
    cmz::dsp::EnvelopeFollower follower;
    // The mode comes from the benchmark's argument, which is peak or rms as registered below.
    follower.prepare(48000.0, static_cast<int>(state.range(0)), 1.0f, 50.0f);
    juce::AudioBuffer<float> buffer(1, blockSize);
    fillNoise(buffer);
    const float* in = buffer.getReadPointer(0);
    for (auto _ : state)
    {
        // Summing the outputs and passing the sum to DoNotOptimize keeps every processSample call
        // from being optimised away.
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            sum += follower.processSample(in[i]);
        benchmark::DoNotOptimize(sum);
    }
    countSamples(state, blockSize);
}

void LfoNext(benchmark::State& state)
{
    cmz::dsp::Lfo lfo;
    lfo.shape = static_cast<int>(state.range(0));
    lfo.rateHz = 3.0f;
    lfo.prepare(48000.0);
    lfo.reset();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            sum += lfo.next();
        benchmark::DoNotOptimize(sum);
    }
    countSamples(state, blockSize);
}

// Counted per stereo frame.
void SideShelfEqBlock(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    cmz::dsp::SideShelfEq eq;
    eq.prepare(48000.0, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    fillNoise(buffer);
    // This untouched copy is restored into the buffer on each pass, so the EQ always filters the
    // original noise and never its own output.
    const juce::AudioBuffer<float> input(buffer);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        eq.process(buffer, 900.0f, 4.0f, -3.0f, 2.0f);
        benchmark::ClobberMemory();
    }
    countSamples(state, blockSize);
}
} // namespace

BENCHMARK(EnvelopeFollowerSample)->Arg(cmz::dsp::EnvelopeFollower::peak)->Arg(cmz::dsp::EnvelopeFollower::rms);
BENCHMARK(LfoNext)->Arg(cmz::dsp::Lfo::sine)->Arg(cmz::dsp::Lfo::sampleAndHold)->Arg(cmz::dsp::Lfo::wander);
BENCHMARK(SideShelfEqBlock);
