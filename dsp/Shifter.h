#pragma once

#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace cmz::dsp
{
// Delay-line pitch shifter: two sine-windowed taps half a window apart sweep through a ring per channel.
// A positive coarse value lowers the pitch; spread detunes left up and right down around it.
class Shifter : public cmz::Processor
{
public:
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

private:
    const std::atomic<float>* coarseParam = nullptr;
    const std::atomic<float>* spreadParam = nullptr;
    const std::atomic<float>* windowParam = nullptr;
    const std::atomic<float>* dryWetParam = nullptr;

    double sampleRate = 44100.0;
};
} // namespace cmz::dsp
