#pragma once

#include "chains/PhaserFlangerSlotSettings.h"
#include "chains/SlotParameters.h"

// The parameters of one PhaserFlanger slot, cached at bind time.
class PhaserFlangerSlot
{
public:
    enum Parameter
    {
        mode,
        amount,
        modFreq,
        modPhaseDeg,
        centerFreq,
        spread,
        notches,
        flangerTime,
        doublerTime,
        feedback,
        warmth,
        dryWet,
        invertWet,
        safeBassFreq,
        stageOrder,
        stageQ,
        numParameters
    };

    void bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void set(Parameter parameter, float value) const noexcept { parameters.set(parameter, value); }
    juce::RangedAudioParameter* get(Parameter parameter) const noexcept { return parameters.get(parameter); }
    const juce::String& getPrefix() const noexcept { return parameters.getPrefix(); }

private:
    SlotParameters parameters;
};

// Writes "mode" (0 to 2), "amount", "modFreq", "modPhaseDeg", "centerFreq", "spread", "notches", "flangerTime",
// "doublerTime", "feedback", "warmth", "dryWet", "invertWet", in this order; fractions as percent.
void writePhaserFlangerSettings(const PhaserFlangerSlot& slot, const PhaserFlangerSlotSettings& settings) noexcept;
