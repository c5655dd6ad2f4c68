#pragma once

#include "chains/SlotParameters.h"
#include "chains/UtilitySlotSettings.h"

// The parameters of one Utility slot, cached at bind time.
class UtilitySlot
{
public:
    enum Parameter
    {
        phaseL,
        phaseR,
        channelMode,
        width,
        midSideMode,
        midSide,
        mono,
        bassMono,
        bassMonoFreq,
        bassMonoAudition,
        gain,
        balance,
        mute,
        dc,
        numParameters
    };

    void bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void set(Parameter parameter, float value) const noexcept { parameters.set(parameter, value); }
    juce::RangedAudioParameter* get(Parameter parameter) const noexcept { return parameters.get(parameter); }
    const juce::String& getPrefix() const noexcept { return parameters.getPrefix(); }

private:
    SlotParameters parameters;
};

// Writes "gain" (dB, floor -100), "balance", "mono", "bassMono", "bassMonoFreq", "width" (percent),
// "channelMode" (always "Stereo"), "phaseL", "phaseR", "mute", "dc", in this order.
void writeUtilitySettings(const UtilitySlot& slot, const UtilitySlotSettings& settings) noexcept;
