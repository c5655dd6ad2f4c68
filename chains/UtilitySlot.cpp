/*
 * Binds the fourteen Utility parameters under a slot prefix and writes a settings record into
 * them. Along the way it turns linear gain, width fractions and flags into parameter units.
 */
#include "chains/UtilitySlot.h"

#include "chains/WriterUnits.h"

namespace
{
// These names are in UtilitySlot::Parameter order, because bind pairs names with parameters by
// position.
const char* const utilityNames[UtilitySlot::numParameters] = {
    "phaseL",   "phaseR",       "channelMode",      "width", "midSideMode", "midSide", "mono",
    "bassMono", "bassMonoFreq", "bassMonoAudition", "gain",  "balance",     "mute",    "dc"};
} // namespace

void UtilitySlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, utilityNames, numParameters);
}

void writeUtilitySettings(const UtilitySlot& slot, const UtilitySlotSettings& s) noexcept
{
    using namespace writerUnits;
    // A gain of 0.5 gives about -6.02 dB, and a gain of 0 or less gives -100.
    slot.set(UtilitySlot::gain, decibelsOrFloor(s.gain, -100.0f));
    slot.set(UtilitySlot::balance, s.balance);
    slot.set(UtilitySlot::mono, onOff(s.mono));
    slot.set(UtilitySlot::bassMono, onOff(s.bassMono));
    slot.set(UtilitySlot::bassMonoFreq, s.bassMonoFreq);
    slot.set(UtilitySlot::width, percent(s.width));
    // midSideMode, midSide and bassMonoAudition are not written here, so they keep whatever value
    // they had.
    slot.set(UtilitySlot::channelMode, 0.0f);
    slot.set(UtilitySlot::phaseL, onOff(s.phaseL));
    slot.set(UtilitySlot::phaseR, onOff(s.phaseR));
    slot.set(UtilitySlot::mute, onOff(s.mute));
    slot.set(UtilitySlot::dc, onOff(s.dc));
}
