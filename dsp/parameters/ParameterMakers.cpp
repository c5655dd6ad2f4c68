/*
 * Thin factories that build JUCE parameter objects and IDs for module parameter layouts, plus a
 * lookup of a parameter's raw value. An ID is the prefix and the name joined with no separator,
 * and bindRaw joins them the same way, so a value is found only under the exact ID the layout
 * registered.
 */
#include "dsp/parameters/ParameterMakers.h"

namespace cmz
{
juce::ParameterID makeParameterId(const juce::String& prefix, const juce::String& name)
{
    // Plain concatenation: prefix "a." and name "gain" give "a.gain"; a prefix without its own
    // separator runs straight into the name.
    return juce::ParameterID{prefix + name, 1};
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat(const juce::ParameterID& id, const juce::String& name,
                                                     juce::NormalisableRange<float> range, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(id, name, range, defaultValue);
}

std::unique_ptr<juce::AudioParameterBool> makeBool(const juce::ParameterID& id, const juce::String& name,
                                                   bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool>(id, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterInt> makeInt(const juce::ParameterID& id, const juce::String& name, int minimum,
                                                 int maximum, int defaultValue)
{
    return std::make_unique<juce::AudioParameterInt>(id, name, minimum, maximum, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice(const juce::ParameterID& id, const juce::String& name,
                                                       const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice>(id, name, choices, defaultIndex);
}

std::atomic<float>* bindRaw(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix,
                            const juce::String& name)
{
    return tree.getRawParameterValue(prefix + name);
}
} // namespace cmz
