#pragma once

#include "chains/SlotParameters.h"

// The parameters of one Delay slot that the chains write, cached at bind time (the LFO parameters are never
// written). No record type: the WIDE chain writes fixed values.
class DelaySlot
{
public:
    enum Parameter
    {
        stereoLink,
        timeL,
        timeR,
        feedback,
        pingPong,
        filterOn,
        filterFreq,
        filterWidth,
        smoothing,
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
