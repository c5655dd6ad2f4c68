#pragma once

#include "chains/ChorusEnsembleSlotSettings.h"
#include "chains/SlotParameters.h"

// The parameters of one ChorusEnsemble slot, cached at bind time.
class ChorusEnsembleSlot
{
public:
    enum Parameter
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
        numParameters
    };

    void bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void set(Parameter parameter, float value) const noexcept { parameters.set(parameter, value); }
    juce::RangedAudioParameter* get(Parameter parameter) const noexcept { return parameters.get(parameter); }
    const juce::String& getPrefix() const noexcept { return parameters.getPrefix(); }

private:
    SlotParameters parameters;
};

// Writes "mode", "rate", "amount", "feedback", "fbInvert", "delayMs" (at least 1), "tapCount" (as the index
// of "1 Tap" / "2 Taps"), "hpEnable", "hpFreq", "width", "warmth", "output" (dB, floor -36), "dryWet",
// in this order; fractions as percent.
void writeChorusEnsembleSettings(const ChorusEnsembleSlot& slot, const ChorusEnsembleSlotSettings& settings) noexcept;
