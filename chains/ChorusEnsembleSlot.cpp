/*
 * Binds the ChorusEnsemble parameter names under a slot prefix and writes a settings record into
 * them, converting the record's units to the module's.
 */
#include "chains/ChorusEnsembleSlot.h"

#include "chains/WriterUnits.h"

namespace
{
// Listed in the Parameter enum's order, so each enum value picks its own name; delayAuto,
// offsetDeg and shape are bound here but never written below.
const char* const chorusEnsembleNames[ChorusEnsembleSlot::numParameters] = {
    "mode",  "rate",     "amount",   "hpEnable",  "hpFreq",  "output",   "warmth",    "dryWet",
    "width", "feedback", "fbInvert", "delayAuto", "delayMs", "tapCount", "offsetDeg", "shape"};
} // namespace

void ChorusEnsembleSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, chorusEnsembleNames, numParameters);
}

void writeChorusEnsembleSettings(const ChorusEnsembleSlot& slot, const ChorusEnsembleSlotSettings& s) noexcept
{
    using namespace writerUnits;
    slot.set(ChorusEnsembleSlot::mode, static_cast<float>(s.mode));
    slot.set(ChorusEnsembleSlot::rate, s.rate);
    slot.set(ChorusEnsembleSlot::amount, percent(s.amount));
    slot.set(ChorusEnsembleSlot::feedback, percent(s.feedback));
    slot.set(ChorusEnsembleSlot::fbInvert, onOff(s.fbInvert));
    slot.set(ChorusEnsembleSlot::delayMs, s.delayMs >= 1.0f ? s.delayMs : 1.0f); // also for a NaN
    // The record counts taps from 1 and the choice list from 0: 1 gives index 0 and 2 gives 1,
    // while 0 is held to 0 and 3 or more to 1.
    slot.set(ChorusEnsembleSlot::tapCount, static_cast<float>(juce::jlimit(0, 1, static_cast<int>(s.tapCount) - 1)));
    slot.set(ChorusEnsembleSlot::hpEnable, onOff(s.hpEnable));
    slot.set(ChorusEnsembleSlot::hpFreq, s.hpFreq);
    slot.set(ChorusEnsembleSlot::width, percent(s.width));
    slot.set(ChorusEnsembleSlot::warmth, percent(s.warmth));
    slot.set(ChorusEnsembleSlot::output, decibelsOrFloor(s.output, -36.0f));
    slot.set(ChorusEnsembleSlot::dryWet, percent(s.dryWet));
}
