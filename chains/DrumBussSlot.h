#pragma once

#include "chains/DrumBussSlotSettings.h"
#include "chains/SlotParameters.h"

// The parameters of one DrumBuss slot, cached at bind time.
class DrumBussSlot
{
public:
    enum Parameter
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
        numParameters
    };

    void bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void set(Parameter parameter, float value) const noexcept { parameters.set(parameter, value); }
    juce::RangedAudioParameter* get(Parameter parameter) const noexcept { return parameters.get(parameter); }
    const juce::String& getPrefix() const noexcept { return parameters.getPrefix(); }

private:
    SlotParameters parameters;
};

// Writes "trim" (dB, floor -36), "comp", "drive" (percent, 0 to 100), "distType", "distortionMode",
// "crunch" (percent), "damp" (the corner in Hz as 0..100 on a log scale, 18 kHz = 0, 250 Hz = 100),
// "transients" (-100 to 100), "boom", "freq", "decay", "boomAudition", "dryWet" (percent) and "output"
// (dB, floor -36, plus outputOffsetDb), in this order.
void writeDrumBussSettings(const DrumBussSlot& slot, const DrumBussSlotSettings& settings,
                           float outputOffsetDb) noexcept;
