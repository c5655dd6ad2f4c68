#pragma once

#include "dsp/primitives/CircularBuffer.h"
#include "dsp/primitives/GaussianNoise.h"
#include "dsp/primitives/Lfo.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/Processor.h"
#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace cmz::dsp
{
// Roughens a signal by wobbling a very short per-channel delay (0.16 ms at rest) with band-limited
// Gaussian noise and a sine at the same centre frequency, optionally modulating the delayed signal's
// amplitude with that noise, then mixing it against the dry signal by the amount.
class Erosion : public cmz::Processor
{
public:
    Erosion();

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    // Refreshes the working values and the filter and oscillator settings; run at the start of every block.
    void updateParameters();
    // Every bound parameter; updateParameters runs only after one of them moved, or after prepare or reset.
    ParameterWatch watch;

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Depth A for an amount of 0..200: reaches 1 at about 25.75 and its ceiling of 2 at about 71.3.
    static float depthForAmount(float amount) noexcept;

    // When set, the amount of each sample of the next block is read from here (at least as many values
    // as the block has samples) instead of the amount parameter. process() always clears it again.
    const float* amountModulation = nullptr;

private:
    void processSamples(float* left, float* right, int numSamples) noexcept;

    std::atomic<float>* freqParam = nullptr;
    std::atomic<float>* amountParam = nullptr;
    std::atomic<float>* filterWidthParam = nullptr;
    std::atomic<float>* noiseBlendParam = nullptr;
    std::atomic<float>* stereoWidthParam = nullptr;
    std::atomic<float>* amDepthParam = nullptr;

    double sampleRate = 44100.0;

    CircularBuffer ringL, ringR;
    Lfo lfoL, lfoR;
    StateVariableFilter noiseFilterL, noiseFilterR;

    // The numbers of std::normal_distribution<float>(0, 0.3) on std::mt19937 seeded 0xcafebabe.
    GaussianNoise noise{0xcafebabeu, 0.0f, 0.3f};

    // Working values of the current block.
    float frequency = 1000.0f;
    float depth = 0.0f;
    float noiseBlend = 0.0f;
    float stereoWidth = 1.0f;
    float filterWidth = 1.0f;
    float amDepth = 0.0f;
};
} // namespace cmz::dsp
