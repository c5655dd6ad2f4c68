#pragma once

#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace cmz::dsp
{
// Waveshaping saturator with eight curves, optional colour emphasis and 2^order oversampling.
class Saturator : public cmz::Processor
{
public:
    enum Param
    {
        drive,
        curve,
        output,
        dryWet,
        postClip,
        colorOn,
        amtLo,
        amtHi,
        colorFreq,
        colorWidth,
        bassThresh,
        wsDrive,
        wsCurve,
        wsDepth,
        wsLinear,
        wsDamp,
        wsPeriod,
        numParams
    };

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Number of 2x stages (0 to 4); the owner writes it before prepare.
    int oversamplingOrder = 0;

private:
    std::array<std::atomic<float>*, numParams> params {};
};
} // namespace cmz::dsp
