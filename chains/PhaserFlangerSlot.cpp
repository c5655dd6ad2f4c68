/*
 * Binds a PhaserFlanger slot's sixteen parameters under its prefix and writes a settings record
 * into them, converting units field by field.
 */
#include "chains/PhaserFlangerSlot.h"

#include "chains/WriterUnits.h"

namespace
{
// Entry i must name enum value i; the last three are bound, but writePhaserFlangerSettings leaves
// them as they stand.
const char* const phaserFlangerNames[PhaserFlangerSlot::numParameters] = {
    "mode",        "amount",   "modFreq", "modPhaseDeg", "centerFreq", "spread",       "notches",    "flangerTime",
    "doublerTime", "feedback", "warmth",  "dryWet",      "invertWet",  "safeBassFreq", "stageOrder", "stageQ"};
} // namespace

void PhaserFlangerSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, phaserFlangerNames, numParameters);
}

void writePhaserFlangerSettings(const PhaserFlangerSlot& slot, const PhaserFlangerSlotSettings& s) noexcept
{
    using namespace writerUnits;
    // An out-of-range mode is clamped before conversion: 5 writes 2, -1 writes 0.
    slot.set(PhaserFlangerSlot::mode, static_cast<float>(juce::jlimit(0, 2, static_cast<int>(s.mode))));
    // Record fractions from 0 to 1 are written as percent, as for amount here.
    slot.set(PhaserFlangerSlot::amount, percent(s.amount));
    slot.set(PhaserFlangerSlot::modFreq, s.modFreq);
    slot.set(PhaserFlangerSlot::modPhaseDeg, s.modPhaseDeg);
    slot.set(PhaserFlangerSlot::centerFreq, s.centerFreq);
    slot.set(PhaserFlangerSlot::spread, percent(s.spread));
    slot.set(PhaserFlangerSlot::notches, static_cast<float>(s.notches));
    slot.set(PhaserFlangerSlot::flangerTime, s.flangerTime);
    slot.set(PhaserFlangerSlot::doublerTime, s.doublerTime);
    slot.set(PhaserFlangerSlot::feedback, percent(s.feedback));
    slot.set(PhaserFlangerSlot::warmth, percent(s.warmth));
    slot.set(PhaserFlangerSlot::dryWet, percent(s.dryWet));
    // The bool goes through onOff to become the parameter's float value.
    slot.set(PhaserFlangerSlot::invertWet, onOff(s.invertWet));
}
