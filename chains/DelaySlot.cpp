/*
 * Binds the ten Delay parameter names, listed in the enum's order, under a slot prefix into the
 * slot's cached parameters.
 */
#include "chains/DelaySlot.h"

namespace
{
const char* const delayNames[DelaySlot::numParameters] = {"stereoLink", "timeL",    "timeR",      "feedback",
                                                          "pingPong",   "filterOn", "filterFreq", "filterWidth",
                                                          "smoothing",  "dryWet"};
} // namespace

void DelaySlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, delayNames, numParameters);
}
