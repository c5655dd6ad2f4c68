#pragma once

#include "chains/SaturatorSlotSettings.h"
#include "chains/SlotParameters.h"

// The parameters of one Saturator slot, cached at bind time.
class SaturatorSlot
{
public:
    enum Parameter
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
        numParameters
    };

    void bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void set(Parameter parameter, float value) const noexcept { parameters.set(parameter, value); }
    juce::RangedAudioParameter* get(Parameter parameter) const noexcept { return parameters.get(parameter); }
    const juce::String& getPrefix() const noexcept { return parameters.getPrefix(); }

private:
    SlotParameters parameters;
};

// Writes "drive" (0 to 36, at most 6 under the prefix "r1_sat1_"), "curve" (record index mapped onto the
// module's list), "colorOn", "colorFreq", "colorWidth", "output" (-36 to 24 dB), "dryWet" (percent).
void writeSaturatorSettings(const SaturatorSlot& slot, const SaturatorSlotSettings& settings) noexcept;
