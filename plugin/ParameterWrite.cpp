/*
 * Writes a value given in a parameter's own units by converting it to the normalised 0..1 form and
 * notifying the host.
 */
#include "plugin/ParameterWrite.h"

#include <cmath>

void setParameterValue(juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr || !std::isfinite(value))
        return;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void setParameterValue(juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    setParameterValue(tree.getParameter(id), value);
}
