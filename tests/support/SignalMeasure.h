#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

// Measurement helpers shared by the DSP tests.
namespace cmz::test
{
// The response of a per-sample process to a unit impulse, `length` samples long.
std::vector<float> impulseResponse(const std::function<float(float)>& processSample, int length);

// Magnitude in dB of a (decayed) impulse response at one frequency, by a direct DFT in double
// precision; 0 Hz and half the rate are exact, any other frequency needs no FFT bin.
double magnitudeDbAt(const std::vector<float>& response, double frequencyHz, double sampleRate);

bool allFinite(const float* samples, int numSamples);
bool allFinite(const juce::AudioBuffer<float>& buffer);

// Same size and the same bits in every sample.
bool bitIdentical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

// Largest absolute sample.
float peakOf(const juce::AudioBuffer<float>& buffer);

// Uniform noise in -amplitude..amplitude on every channel.
void fillNoise(juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude = 1.0f);

std::vector<float> noise(int length, juce::Random& random, float amplitude = 1.0f);
} // namespace cmz::test
