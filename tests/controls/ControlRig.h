#pragma once

#include "plugin/GainAudioProcessor.h"
#include "support/ParameterTreeHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's "Parameters" tree on a bare processor, with a log of what a host would see: value changes
// and change gestures, per parameter.
class ControlRig : private juce::AudioProcessorListener
{
public:
    ControlRig() : host(GainAudioProcessor::createParameterLayout(), "Parameters") { host.addListener(this); }
    ~ControlRig() override { host.removeListener(this); }

    juce::AudioProcessorValueTreeState& tree() { return host.tree(); }
    juce::RangedAudioParameter& parameter(const juce::String& id) { return *host.tree().getParameter(id); }
    float value(const juce::String& id) { return host.tree().getRawParameterValue(id)->load(); }
    void set(const juce::String& id, float plain) { host.setPlainValue(id, plain); }

    int begins = 0;
    int ends = 0;
    int changes = 0;
    // Begins not yet matched by an end, at any moment: a host must never see a second begin.
    int open = 0;
    int maxOpen = 0;
    // Value changes while no gesture was open: a host in touch mode records none of them.
    int changesOutside = 0;
    void clearLog() { begins = ends = changes = open = maxOpen = changesOutside = 0; }

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        ++changes;
        if (open <= 0)
            ++changesOutside;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override
    {
        ++begins;
        maxOpen = juce::jmax(maxOpen, ++open);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override
    {
        ++ends;
        --open;
    }

    ParameterTreeHost host;
};
