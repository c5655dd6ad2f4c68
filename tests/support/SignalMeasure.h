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

// The same bits in the first n samples of two channels.
bool sameBits(const float* a, const float* b, int n);

// The same length and the same bits in every sample.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b);

// Largest |out - in| over every channel, samples from..to-1.
float largestChange(const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int from, int to);

// Largest absolute sample.
float peakOf(const juce::AudioBuffer<float>& buffer);

// Uniform noise in -amplitude..amplitude on every channel.
void fillNoise(juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude = 1.0f);

// The same from a fresh generator seeded with `seed`.
void fillNoise(juce::AudioBuffer<float>& buffer, juce::int64 seed, float amplitude);

// A buffer of channels x length filled as fillNoise(buffer, seed, amplitude) does.
juce::AudioBuffer<float> noiseBuffer(int channels, int length, juce::int64 seed, float amplitude);

// The same sine on every channel, starting at sample startSample of an endless tone (computed in double).
void fillSine(juce::AudioBuffer<float>& buffer, double hz, double sampleRate, float amplitude, int startSample = 0);

// A buffer of channels x length filled as fillSine does from sample 0.
juce::AudioBuffer<float> sineBuffer(int channels, int length, double hz, double sampleRate, float amplitude);

std::vector<float> noise(int length, juce::Random& random, float amplitude = 1.0f);
} // namespace cmz::test
