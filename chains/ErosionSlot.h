#pragma once

#include "chains/ErosionSlotSettings.h"
#include "chains/SlotParameters.h"

// The parameters of one Erosion slot, cached at bind time.
class ErosionSlot
{
public:
    enum Parameter
    {
        freq,
        amount,
        filterWidth,
        noiseBlend,
        stereoWidth,
        amDepth,
        numParameters
    };

    void bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void set(Parameter parameter, float value) const noexcept { parameters.set(parameter, value); }
    juce::RangedAudioParameter* get(Parameter parameter) const noexcept { return parameters.get(parameter); }
    const juce::String& getPrefix() const noexcept { return parameters.getPrefix(); }

private:
    SlotParameters parameters;
};

// Writes "freq", "amount", "filterWidth" (the record's width times 40), "noiseBlend" (100 when the record's
// noise is nonzero, else 0) and "stereoWidth" (always 100), in this order.
void writeErosionSettings(const ErosionSlot& slot, const ErosionSlotSettings& settings) noexcept;
