/*
 * Binds a Redux slot: its nine parameter names are cached under the prefix.
 */
#include "chains/ReduxSlot.h"

namespace
{
// Entry i names enum value i.
const char* const reduxNames[ReduxSlot::numParameters] = {"rate", "jitter", "preOn",   "postOn", "postOct",
                                                          "bits", "shape",  "dcShift", "dryWet"};
} // namespace

void ReduxSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, reduxNames, numParameters);
}
