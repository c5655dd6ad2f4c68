#pragma once

#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace cmz::dsp
{
// Stereo feedback delay: linked or independent times up to 5 s, straight or ping-pong feedback,
// an optional band-pass inside the loop, an LFO per channel on time and filter, equal-power mix.
class Delay : public cmz::Processor
{
public:
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

private:
    const std::atomic<float>* stereoLinkParam = nullptr;
    const std::atomic<float>* timeLParam = nullptr;
    const std::atomic<float>* timeRParam = nullptr;
    const std::atomic<float>* feedbackParam = nullptr;
    const std::atomic<float>* pingPongParam = nullptr;
    const std::atomic<float>* filterOnParam = nullptr;
    const std::atomic<float>* filterFreqParam = nullptr;
    const std::atomic<float>* filterWidthParam = nullptr;
    const std::atomic<float>* lfoRateParam = nullptr;
    const std::atomic<float>* lfoShapeParam = nullptr;
    const std::atomic<float>* lfoDelayAmtParam = nullptr;
    const std::atomic<float>* lfoFiltAmtParam = nullptr;
    const std::atomic<float>* smoothingParam = nullptr;
    const std::atomic<float>* dryWetParam = nullptr;

    double sampleRate = 44100.0;
};
} // namespace cmz::dsp
