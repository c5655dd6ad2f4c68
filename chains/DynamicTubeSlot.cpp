/*
 * Binds the nine DynamicTube parameter names, from tubeModel to dryWet, under a slot prefix into
 * the slot's cached parameters.
 */
#include "chains/DynamicTubeSlot.h"

namespace
{
const char* const dynamicTubeNames[DynamicTubeSlot::numParameters] = {
    "tubeModel", "drive", "bias", "tone", "envelope", "attack", "release", "output", "dryWet"};
} // namespace

void DynamicTubeSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, dynamicTubeNames, numParameters);
}
