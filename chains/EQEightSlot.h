#pragma once

#include "chains/EQEightSlotSettings.h"
#include "chains/SlotParameters.h"

// The parameters of one EQEight slot, cached at bind time: the three slot-wide ones and, per band 1 to 8,
// "band" + N + "_" + on, type, freq, gain, q.
class EQEightSlot
{
public:
    static constexpr int numBands = 8;

    enum Parameter
    {
        mode,
        outGain,
        adaptiveQ,
        numSlotParameters
    };

    enum BandParameter
    {
        on,
        type,
        freq,
        gain,
        q,
        numBandParameters
    };

    void bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void set(Parameter parameter, float value) const noexcept { parameters.set(parameter, value); }
    // band is 1 to 8; any other band changes nothing.
    void setBand(int band, BandParameter parameter, float value) const noexcept;
    juce::RangedAudioParameter* getBand(int band, BandParameter parameter) const noexcept;
    const juce::String& getPrefix() const noexcept { return parameters.getPrefix(); }

private:
    static std::size_t bandIndex(int band, BandParameter parameter) noexcept;

    SlotParameters parameters;
};

// Per band 1 to 8: "on", "type" (record code converted to the module's choice index), "freq",
// "gain" x gainScale, "q"; then "mode", "outGain", "adaptiveQ".
void writeEQEightSettings(const EQEightSlot& slot, const EQEightSlotSettings& settings) noexcept;

// The "gain" of bands 1 to 8 = scale x gainScale x the record's band gain, whether a band is on or not.
void writeEQEightBandGains(const EQEightSlot& slot, const EQEightSlotSettings& settings, float scale) noexcept;
