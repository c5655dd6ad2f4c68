/*
 * Measurement and signal helpers for the DSP tests: impulse responses and their magnitude at
 * single frequencies, checks for finiteness and bitwise equality, peak and difference levels, and
 * noise and sine fills. None keeps state of its own; the seeded fills and noiseBuffer repeat
 * exactly for the same seed, since each draws from a fresh juce::Random.
 */
#include "support/SignalMeasure.h"

#include <cmath>
#include <complex>
#include <cstring>

namespace cmz::test
{
std::vector<float> impulseResponse(const std::function<float(float)>& processSample, int length)
{
    // A negative length gives an empty response; processSample is called once per sample, in
    // order, so it must carry its own state from call to call.
    std::vector<float> out(static_cast<size_t>(std::max(length, 0)));
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = processSample(n == 0 ? 1.0f : 0.0f);
    return out;
}

double magnitudeDbAt(const std::vector<float>& response, double frequencyHz, double sampleRate)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate;
    std::complex<double> sum{0.0, 0.0};
    for (size_t n = 0; n < response.size(); ++n)
        sum += static_cast<double>(response[n]) * std::polar(1.0, -w * static_cast<double>(n));
    // The floor turns a silent or empty response into -600 dB rather than the log of zero.
    return 20.0 * std::log10(std::max(std::abs(sum), 1.0e-30));
}

bool allFinite(const float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (!std::isfinite(samples[i]))
            return false;
    return true;
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (!allFinite(buffer.getReadPointer(ch), buffer.getNumSamples()))
            return false;
    return true;
}

bool bitIdentical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * (size_t)a.getNumSamples()) != 0)
            return false;
    return true;
}

bool sameBits(const float* a, const float* b, int n)
{
    return std::memcmp(a, b, sizeof(float) * (size_t)n) == 0;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // Lengths are compared first, so memcmp only ever reads as many floats as both vectors hold.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

float largestChange(const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int from, int to)
{
    float worst = 0.0f;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            worst = std::max(worst, std::abs(out.getSample(ch, i) - in.getSample(ch, i)));
    return worst;
}

float peakOf(const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            peak = std::max(peak, std::abs(buffer.getSample(ch, i)));
    // The peak starts from 0, so an empty buffer gives 0.
    return peak;
}

void fillNoise(juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

void fillNoise(juce::AudioBuffer<float>& buffer, juce::int64 seed, float amplitude)
{
    juce::Random random(seed);
    fillNoise(buffer, random, amplitude);
}

juce::AudioBuffer<float> noiseBuffer(int channels, int length, juce::int64 seed, float amplitude)
{
    juce::AudioBuffer<float> buffer(channels, length);
    fillNoise(buffer, seed, amplitude);
    return buffer;
}

void fillSine(juce::AudioBuffer<float>& buffer, double hz, double sampleRate, float amplitude, int startSample)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i,
                             amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz *
                                                                     (startSample + i) / sampleRate)));
}

juce::AudioBuffer<float> sineBuffer(int channels, int length, double hz, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer(channels, length);
    fillSine(buffer, hz, sampleRate, amplitude);
    return buffer;
}

std::vector<float> noise(int length, juce::Random& random, float amplitude)
{
    std::vector<float> out(static_cast<size_t>(std::max(length, 0)));
    for (auto& s : out)
        s = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return out;
}
} // namespace cmz::test
