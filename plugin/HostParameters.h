#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The 71 host-visible parameters of the "Parameters" tree, in host order.
namespace HostParameters
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// The host-parameter ranges that do not follow a plain start/end/step/skew.
juce::NormalisableRange<float> dispFreqRange();
juce::NormalisableRange<float> shiftFreqRange();
juce::NormalisableRange<float> transientSpeedRange();

constexpr int numParameters = 71;
} // namespace HostParameters
