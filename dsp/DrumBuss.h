#pragma once

#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace cmz::dsp
{
// Drum-bus processor: trim, bus compressor, drive, crunch, damp, transient shaping and boom.
class DrumBuss : public cmz::Processor
{
public:
    // Binding order (the layout order differs: distortionMode comes last there).
    enum Param
    {
        trim,
        comp,
        drive,
        distType,
        distortionMode,
        crunch,
        damp,
        transients,
        boom,
        freq,
        decay,
        boomAudition,
        dryWet,
        output,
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
