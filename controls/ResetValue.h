#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// What a control's owner tells it a double-click returns to, given the parameter's ID and its default.
using ResetValueFunction = std::function<double(const juce::String& paramID, double defaultValue)>;

// The value a double-click resets a control to, in the parameter's own units: the owner's answer (the current
// preset's stored value) clamped into the parameter's range, or the parameter's default without a function.
inline double resetValueOf(const juce::RangedAudioParameter& parameter, const ResetValueFunction& resetValueFunction)
{
    const auto& range = parameter.getNormalisableRange();
    const double fallback = range.convertFrom0to1(parameter.getDefaultValue());
    if (!resetValueFunction)
        return fallback;
    return juce::jlimit(static_cast<double>(range.start), static_cast<double>(range.end),
                        resetValueFunction(parameter.getParameterID(), fallback));
}
