/*
 * Binds the EQEight slot-wide and per-band parameter names under a prefix, maps each pair of band
 * and band parameter to a flat index, and writes settings records into them, converting the
 * records' low-cut codes to the module's choice indices.
 */
#include "chains/EQEightSlot.h"

#include "chains/WriterUnits.h"

namespace
{
// Three slot-wide names plus eight bands of five gives 43 in all, which is also the past-the-end
// index.
constexpr std::size_t numEqEightNames =
    EQEightSlot::numSlotParameters + EQEightSlot::numBands * EQEightSlot::numBandParameters;

// clang-format off
// The slot-wide names, then band 1's five, band 2's five, ...
const char* const eqEightNames[numEqEightNames] = {
    "mode", "outGain", "adaptiveQ",
    "band1_on", "band1_type", "band1_freq", "band1_gain", "band1_q",
    "band2_on", "band2_type", "band2_freq", "band2_gain", "band2_q",
    "band3_on", "band3_type", "band3_freq", "band3_gain", "band3_q",
    "band4_on", "band4_type", "band4_freq", "band4_gain", "band4_q",
    "band5_on", "band5_type", "band5_freq", "band5_gain", "band5_q",
    "band6_on", "band6_type", "band6_freq", "band6_gain", "band6_q",
    "band7_on", "band7_type", "band7_freq", "band7_gain", "band7_q",
    "band8_on", "band8_type", "band8_freq", "band8_gain", "band8_q"};
// clang-format on

// The records swap the two low cuts against the module's choice list.
int moduleTypeIndex(int recordType) noexcept
{
    constexpr int moduleIndex[8] = {1, 0, 2, 3, 4, 5, 6, 7};
    // Record code 0 becomes 1 and 1 becomes 0; codes 2 to 7 keep their value, and a code outside
    // 0..7 passes through unchanged.
    return recordType >= 0 && recordType < 8 ? moduleIndex[recordType] : recordType;
}
} // namespace

void EQEightSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, eqEightNames, numEqEightNames);
}

std::size_t EQEightSlot::bandIndex(int band, BandParameter parameter) noexcept
{
    if (band < 1 || band > numBands)
        return numEqEightNames; // past the end: ignored
    // For band 3's gain: 3 + 2 x 5 + 3 = 16, the index of "band3_gain".
    return numSlotParameters + static_cast<std::size_t>(band - 1) * numBandParameters + parameter;
}

void EQEightSlot::setBand(int band, BandParameter parameter, float value) const noexcept
{
    parameters.set(bandIndex(band, parameter), value);
}

juce::RangedAudioParameter* EQEightSlot::getBand(int band, BandParameter parameter) const noexcept
{
    return parameters.get(bandIndex(band, parameter));
}

void writeEQEightSettings(const EQEightSlot& slot, const EQEightSlotSettings& s) noexcept
{
    using namespace writerUnits;
    // All bands are written first, then the slot-wide mode, output gain and adaptive Q.
    for (int n = 1; n <= EQEightSlot::numBands; ++n)
    {
        const EQEightBandSettings& band = s.bands[static_cast<std::size_t>(n - 1)];
        slot.setBand(n, EQEightSlot::on, onOff(band.on));
        slot.setBand(n, EQEightSlot::type, static_cast<float>(moduleTypeIndex(band.type)));
        slot.setBand(n, EQEightSlot::freq, band.freq);
        // gainScale scales each band's dB gain: a 6 dB band with gainScale 0.5 is written as 3 dB.
        slot.setBand(n, EQEightSlot::gain, band.gain * s.gainScale);
        slot.setBand(n, EQEightSlot::q, band.q);
    }
    slot.set(EQEightSlot::mode, static_cast<float>(s.mode));
    slot.set(EQEightSlot::outGain, s.outGain);
    slot.set(EQEightSlot::adaptiveQ, onOff(s.adaptiveQ));
}

void writeEQEightBandGains(const EQEightSlot& slot, const EQEightSlotSettings& s, float scale) noexcept
{
    // Only the gains are rewritten; on, type, freq and q keep their values. A scale of 0.5, a
    // gainScale of 2 and a 6 dB band give 6 dB.
    for (int n = 1; n <= EQEightSlot::numBands; ++n)
        slot.setBand(n, EQEightSlot::gain, scale * s.gainScale * s.bands[static_cast<std::size_t>(n - 1)].gain);
}
