/*
 * Binds an overdrive slot: its six parameter names are cached under the prefix.
 */
#include "chains/OverdriveSlot.h"

namespace
{
// Entry i names enum value i.
const char* const overdriveNames[OverdriveSlot::numParameters] = {"bpFreq", "bpBw",     "drive",
                                                                  "tone",   "dynamics", "dryWet"};
} // namespace

void OverdriveSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, overdriveNames, numParameters);
}
