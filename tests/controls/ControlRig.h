#pragma once

#include "plugin/GainAudioProcessor.h"
#include "support/GestureLog.h"
#include "support/ParameterTreeHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's "Parameters" tree on a bare processor, with a log of what a host would see: value changes
// and change gestures, per parameter.
class ControlRig
{
public:
    ControlRig() : host(GainAudioProcessor::createParameterLayout(), "Parameters") {}

    juce::AudioProcessorValueTreeState& tree() { return host.tree(); }
    juce::RangedAudioParameter& parameter(const juce::String& id) { return *host.tree().getParameter(id); }
    float value(const juce::String& id) { return host.tree().getRawParameterValue(id)->load(); }
    void set(const juce::String& id, float plain) { host.setPlainValue(id, plain); }

private:
    ParameterTreeHost host;

public:
    GestureLog log{host};
};
