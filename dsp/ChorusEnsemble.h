#pragma once

#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace cmz::dsp
{
// Modulated short delays: chorus (one or two voices), ensemble (three voices) and vibrato.
class ChorusEnsemble : public cmz::Processor
{
public:
    enum Param
    {
        mode,
        rate,
        amount,
        hpEnable,
        hpFreq,
        output,
        warmth,
        dryWet,
        width,
        feedback,
        fbInvert,
        delayAuto,
        delayMs,
        tapCount,
        offsetDeg,
        shape,
        numParams
    };

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Run at twice the sample rate; the owner writes it before prepare.
    bool oversample2x = true;

private:
    std::array<std::atomic<float>*, numParams> params {};
};
} // namespace cmz::dsp
