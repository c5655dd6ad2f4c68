#pragma once

#include "chains/SlotParameters.h"

// The parameters of the noise vocoder's slot, cached at bind time. No record type: the FUZZ chain writes fixed
// values.
class NoiseVocoderSlot
{
public:
    enum Parameter
    {
        bands,
        rangeLo,
        rangeHi,
        width,
        attack,
        release,
        output,
        dryWet,
        numParameters
    };

    void bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void set(Parameter parameter, float value) const noexcept { parameters.set(parameter, value); }
    juce::RangedAudioParameter* get(Parameter parameter) const noexcept { return parameters.get(parameter); }
    const juce::String& getPrefix() const noexcept { return parameters.getPrefix(); }

private:
    SlotParameters parameters;
};
