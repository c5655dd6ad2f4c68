#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// Reading and writing a parameter in its own units (Hz, dB, a choice index), the way the EQ curve and the
// fuzz-tone pad edit theirs: always a legal value of the parameter's range.

// The parameter's value snapped to a legal value, or the fallback without a parameter.
inline float plainValueOf(const juce::RangedAudioParameter* parameter, float fallback)
{
    if (parameter == nullptr)
        return fallback;
    const auto& range = parameter->getNormalisableRange();
    return range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, parameter->getValue())));
}

// The normalised value that sets the parameter to this value: clamped into the range and snapped to a legal
// value. NaN stays NaN, which no write takes.
inline float normalisedOf(const juce::RangedAudioParameter& parameter, float value)
{
    if (std::isnan(value))
        return value;
    const auto& range = parameter.getNormalisableRange();
    const float legal = range.snapToLegalValue(juce::jlimit(range.start, range.end, value));
    return juce::jlimit(0.0f, 1.0f, range.convertTo0to1(legal));
}

// Clamps the value into the range, snaps it to a legal value and sets it with a host notification (the caller
// brackets it with a change gesture). Nothing without a parameter, and nothing for NaN: a value that names
// nothing leaves the parameter as it is.
inline void setPlainValueNotifyingHost(juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr || std::isnan(value))
        return;
    parameter->setValueNotifyingHost(normalisedOf(*parameter, value));
}
