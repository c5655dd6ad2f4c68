/*
 * Binds the six Erosion parameter names under a slot prefix and writes a settings record into
 * them, leaving amDepth unwritten.
 */
#include "chains/ErosionSlot.h"

namespace
{
const char* const erosionNames[ErosionSlot::numParameters] = {"freq",       "amount",      "filterWidth",
                                                              "noiseBlend", "stereoWidth", "amDepth"};
} // namespace

void ErosionSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, erosionNames, numParameters);
}

void writeErosionSettings(const ErosionSlot& slot, const ErosionSlotSettings& s) noexcept
{
    slot.set(ErosionSlot::freq, s.freq);
    slot.set(ErosionSlot::amount, s.amount);
    // A record width of 1 becomes 40; freq and amount pass through in the module's own units.
    slot.set(ErosionSlot::filterWidth, s.filterWidth * 40.0f);
    slot.set(ErosionSlot::noiseBlend, s.noise != 0 ? 100.0f : 0.0f);
    slot.set(ErosionSlot::stereoWidth, 100.0f);
}
