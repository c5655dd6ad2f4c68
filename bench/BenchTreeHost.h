#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>

// A do-nothing processor that owns a parameter tree, so benchmarks can bind modules to real parameters.
class BenchTreeHost : public juce::AudioProcessor
{
public:
    explicit BenchTreeHost(juce::AudioProcessorValueTreeState::ParameterLayout layout)
    {
        juce::MessageManager::getInstance(); // the tree starts a timer
        state = std::make_unique<juce::AudioProcessorValueTreeState>(*this, nullptr, "Bench", std::move(layout));
    }

    ~BenchTreeHost() override { state.reset(); }

    juce::AudioProcessorValueTreeState& tree() noexcept { return *state; }

    // Sets a parameter in its own units.
    void set(const juce::String& id, float value)
    {
        if (auto* p = state->getParameter(id))
            p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    const juce::String getName() const override { return "BenchTreeHost"; }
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
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
};
