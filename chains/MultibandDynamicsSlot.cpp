/*
 * Maps a MultibandDynamics slot's parameters onto one flat name list and writes a fixed sound
 * design through it. bind caches the parameters under the prefix in list order. set, setBand and
 * getBand turn an enum, or a band plus a band parameter, into an index into that list, so the name
 * order must match the enums. writeMultibandDynamicsSettings writes the slot-wide values and then
 * hands each band to writeMultibandBandSettings.
 */
#include "chains/MultibandDynamicsSlot.h"

#include "chains/WriterUnits.h"

namespace
{
// Ten slot-wide names plus three bands of ten each: 40 in all.
constexpr std::size_t numMultibandDynamicsNames =
    MultibandDynamicsSlot::numSlotParameters +
    MultibandDynamicsSlot::numBands * MultibandDynamicsSlot::numBandParameters;

// clang-format off
// The slot-wide names, then the low band's ten, the mid band's ten, the high band's ten.
const char* const multibandDynamicsNames[numMultibandDynamicsNames] = {
    "output", "time", "amount", "detection", "softKnee", "crossLow", "crossHigh", "scEnable", "scMix", "scGain",
    "low_enable", "low_solo", "low_inputDb", "low_belowThr", "low_belowRatio",
    "low_aboveThr", "low_aboveRatio", "low_attack", "low_release", "low_outputDb",
    "mid_enable", "mid_solo", "mid_inputDb", "mid_belowThr", "mid_belowRatio",
    "mid_aboveThr", "mid_aboveRatio", "mid_attack", "mid_release", "mid_outputDb",
    "high_enable", "high_solo", "high_inputDb", "high_belowThr", "high_belowRatio",
    "high_aboveThr", "high_aboveRatio", "high_attack", "high_release", "high_outputDb"};
// clang-format on
} // namespace

void MultibandDynamicsSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, multibandDynamicsNames, numMultibandDynamicsNames);
}

std::size_t MultibandDynamicsSlot::bandIndex(Band band, BandParameter parameter) noexcept
{
    if (band < low || band >= numBands)
        return numMultibandDynamicsNames; // past the end: ignored
    // Slot-wide entries come first, then one block per band. For mid and attack the index is 10 +
    // 1 × 10 + 7 = 27, which is "mid_attack".
    return numSlotParameters + static_cast<std::size_t>(band) * numBandParameters + parameter;
}

void MultibandDynamicsSlot::setBand(Band band, BandParameter parameter, float value) const noexcept
{
    parameters.set(bandIndex(band, parameter), value);
}

juce::RangedAudioParameter* MultibandDynamicsSlot::getBand(Band band, BandParameter parameter) const noexcept
{
    return parameters.get(bandIndex(band, parameter));
}

void writeMultibandDynamicsSettings(const MultibandDynamicsSlot& slot, const MultibandDynamicsSlotSettings& s) noexcept
{
    using namespace writerUnits;
    using Slot = MultibandDynamicsSlot;
    slot.set(Slot::crossLow, s.crossLow);
    slot.set(Slot::crossHigh, s.crossHigh);
    slot.set(Slot::amount, s.amount);
    // Only time is clamped. A record holding 5000 is written as 1000.
    slot.set(Slot::time, juce::jlimit(10.0f, 1000.0f, s.time));
    slot.set(Slot::output, s.output);
    // Any nonzero detection code is written as 1, so only 0 selects the first choice.
    slot.set(Slot::detection, s.detection != 0 ? 1.0f : 0.0f);
    slot.set(Slot::softKnee, onOff(s.softKnee));
    // The sidechain is switched off on every write; scMix and scGain are left as they are.
    slot.set(Slot::scEnable, 0.0f);
    // The bands are written low, mid, high after all slot-wide values. Their enable and solo are
    // not written.
    writeMultibandBandSettings(slot, Slot::low, s.low);
    writeMultibandBandSettings(slot, Slot::mid, s.mid);
    writeMultibandBandSettings(slot, Slot::high, s.high);
}

void writeMultibandBandSettings(const MultibandDynamicsSlot& slot, MultibandDynamicsSlot::Band band,
                                const MultibandDynamicsBandSettings& s) noexcept
{
    using Slot = MultibandDynamicsSlot;
    slot.setBand(band, Slot::belowThr, s.belowThr);
    slot.setBand(band, Slot::belowRatio, s.belowRatio);
    slot.setBand(band, Slot::aboveThr, s.aboveThr);
    slot.setBand(band, Slot::aboveRatio, s.aboveRatio);
    slot.setBand(band, Slot::attack, s.attack);
    slot.setBand(band, Slot::release, s.release);
    slot.setBand(band, Slot::inputDb, s.inputDb);
    slot.setBand(band, Slot::outputDb, s.outputDb);
}
