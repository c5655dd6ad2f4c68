/*
 * Signal helpers for the audio tests: a sine-gain meter that drives a block processor, a seeded
 * noise generator, and exact-match and finiteness checks on buffers.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

// Measurement helpers shared by the signal-flow tests.
namespace framemeasure
{
inline constexpr double pi = 3.14159265358979323846;

// Magnitude in dB of what a block process does to a sine at hz: a long sine is fed in blocks, the first
// settleSeconds are dropped, and the rest is correlated with the input's complex exponential.
inline double gainDbAt(double hz, double sampleRate, const std::function<void(juce::AudioBuffer<float>&)>& process,
                       int numChannels = 2, int blockSize = 256, double settleSeconds = 0.25,
                       double measureSeconds = 0.5)
{
    // With the defaults at 48 kHz, settle = 12000 samples and total = 12000 + 24000 = 36000, so
    // the loop runs 140 full 256-sample blocks and a last block of 160.
    const int settle = int(settleSeconds * sampleRate);
    const int total = settle + int(measureSeconds * sampleRate);
    juce::AudioBuffer<float> block(numChannels, blockSize);
    std::complex<double> acc{0.0, 0.0};
    int measured = 0;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        // Shrinks the buffer for the short last block without reallocating; every sample is
        // overwritten just below, so old contents do not matter.
        block.setSize(numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample(ch, i, float(std::sin(2.0 * pi * hz * double(start + i) / sampleRate)));
        process(block);
        for (int i = 0; i < n; ++i)
        {
            const int t = start + i;
            if (t < settle)
                continue;
            // Only channel 0 is measured. Multiplying by e^(-j2πft/fs) and summing gives a
            // magnitude of about A·N/2 for a sine of amplitude A over N samples, whatever phase
            // the processor added.
            acc += double(block.getSample(0, i)) * std::polar(1.0, -2.0 * pi * hz * double(t) / sampleRate);
            ++measured;
        }
    }
    // Scaling by 2/N recovers A, so an unchanged sine reads 0 dB and a halved one about -6 dB.
    return 20.0 * std::log10(std::abs(acc) * 2.0 / double(measured));
}

inline juce::AudioBuffer<float> noise(int numChannels, int numSamples, unsigned seed, float level = 0.5f)
{
    // A fixed seed makes equal seeds give equal buffers, so a test can rebuild the same input.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-level, level);
    juce::AudioBuffer<float> b(numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(ch, i, dist(rng));
    return b;
}

inline bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    // Compares one channel exactly over a's length, so b needs at least as many samples and
    // channels; a NaN sample never compares equal.
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample(channel, i) != b.getSample(channel, i))
            return false;
    return true;
}

inline bool allFinite(const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite(b.getSample(ch, i)))
                return false;
    return true;
}
} // namespace framemeasure
