/*
 * Binds a Shifter slot's four parameters under its prefix and writes a settings record into them.
 */
#include "chains/ShifterSlot.h"

#include "chains/WriterUnits.h"

namespace
{
const char* const shifterNames[ShifterSlot::numParameters] = {"coarse", "spread", "window", "dryWet"};
} // namespace

void ShifterSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, shifterNames, numParameters);
}

void writeShifterSettings(const ShifterSlot& slot, const ShifterSlotSettings& s) noexcept
{
    // The first three pass as they are, since the record keeps the Shifter's units; only dryWet is
    // converted.
    slot.set(ShifterSlot::coarse, s.coarse);
    slot.set(ShifterSlot::spread, s.spread);
    slot.set(ShifterSlot::window, s.window);
    slot.set(ShifterSlot::dryWet, writerUnits::percent(s.dryWet));
}
