#pragma once

#include "chains/ShifterSlotSettings.h"
#include "chains/SlotParameters.h"

// The parameters of one Shifter slot, cached at bind time.
class ShifterSlot
{
public:
    enum Parameter
    {
        coarse,
        spread,
        window,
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

// Writes "coarse", "spread", "window" unchanged and "dryWet" as percent.
void writeShifterSettings(const ShifterSlot& slot, const ShifterSlotSettings& settings) noexcept;
