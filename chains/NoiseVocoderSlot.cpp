/*
 * Binds the noise vocoder slot: its eight names, in enum order, are cached under the prefix.
 */
#include "chains/NoiseVocoderSlot.h"

namespace
{
// Entry i names enum value i.
const char* const noiseVocoderNames[NoiseVocoderSlot::numParameters] = {"bands",  "rangeLo", "rangeHi", "width",
                                                                        "attack", "release", "output",  "dryWet"};
} // namespace

void NoiseVocoderSlot::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    parameters.bind(tree, prefix, noiseVocoderNames, numParameters);
}
