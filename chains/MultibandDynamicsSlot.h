#pragma once

#include "chains/MultibandDynamicsSlotSettings.h"
#include "chains/SlotParameters.h"

// The parameters of one MultibandDynamics slot, cached at bind time: the slot-wide ones and, per band,
// prefix + "low_" / "mid_" / "high_" + name.
class MultibandDynamicsSlot
{
public:
    enum Parameter
    {
        output,
        time,
        amount,
        detection,
        softKnee,
        crossLow,
        crossHigh,
        scEnable,
        scMix,
        scGain,
        numSlotParameters
    };

    enum Band
    {
        low,
        mid,
        high,
        numBands
    };

    enum BandParameter
    {
        enable,
        solo,
        inputDb,
        belowThr,
        belowRatio,
        aboveThr,
        aboveRatio,
        attack,
        release,
        outputDb,
        numBandParameters
    };

    void bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void set(Parameter parameter, float value) const noexcept { parameters.set(parameter, value); }
    void setBand(Band band, BandParameter parameter, float value) const noexcept;
    juce::RangedAudioParameter* get(Parameter parameter) const noexcept { return parameters.get(parameter); }
    juce::RangedAudioParameter* getBand(Band band, BandParameter parameter) const noexcept;
    const juce::String& getPrefix() const noexcept { return parameters.getPrefix(); }

private:
    static std::size_t bandIndex(Band band, BandParameter parameter) noexcept;

    SlotParameters parameters;
};

// Writes "crossLow", "crossHigh", "amount", "time" (10 to 1000), "output", "detection", "softKnee",
// "scEnable" (always 0), then the low, mid and high bands through writeMultibandBandSettings.
void writeMultibandDynamicsSettings(const MultibandDynamicsSlot& slot,
                                    const MultibandDynamicsSlotSettings& settings) noexcept;

// Writes "belowThr", "belowRatio", "aboveThr", "aboveRatio", "attack", "release", "inputDb", "outputDb" of
// one band, unchanged.
void writeMultibandBandSettings(const MultibandDynamicsSlot& slot, MultibandDynamicsSlot::Band band,
                                const MultibandDynamicsBandSettings& settings) noexcept;
