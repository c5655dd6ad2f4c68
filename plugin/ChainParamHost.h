#pragma once

#include "dsp/parameters/ParameterWatchRoutes.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The owner of the host-invisible "ChainParams" tree: a processor that is never handed to a host,
// never prepared and never processes audio. It exists because a parameter tree needs a processor.
// With no host to tell, the tree's writes reach the modules' watches through the routes, without a lock.
class ChainParamHost : public juce::AudioProcessor, public cmz::dsp::ParameterWatchRoutes
{
public:
    ChainParamHost() = default;

    const juce::String getName() const override { return "WUMP chain params"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // Hosts and validators expect every program to have a name.
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChainParamHost)
};
