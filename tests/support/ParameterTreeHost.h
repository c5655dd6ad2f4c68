#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>

// A bare juce::AudioProcessor that owns a parameter tree built from a layout, so modules can be
// bound and driven in tests and benchmarks without the plug-in's processor. It has no buses and does nothing.
class ParameterTreeHost : public juce::AudioProcessor
{
public:
    explicit ParameterTreeHost(juce::AudioProcessorValueTreeState::ParameterLayout layout,
                               const juce::Identifier& treeType = "ChainParams")
    {
        // The tree starts a timer; timers want a message manager, and in a test the current thread
        // is as good a message thread as any.
        juce::MessageManager::getInstance();
        state = std::make_unique<juce::AudioProcessorValueTreeState>(*this, nullptr, treeType, std::move(layout));
    }
    ~ParameterTreeHost() override { state.reset(); }

    juce::AudioProcessorValueTreeState& tree() noexcept { return *state; }

    // Sets a parameter by ID to a value in its own units (through its range); false for an unknown ID.
    bool setPlainValue(const juce::String& id, float value)
    {
        auto* parameter = state->getParameter(id);
        if (parameter == nullptr)
            return false;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        return true;
    }

    // Sets a parameter by ID to a normalised 0..1 value; false for an unknown ID.
    bool setNormalisedValue(const juce::String& id, float value)
    {
        auto* parameter = state->getParameter(id);
        if (parameter == nullptr)
            return false;
        parameter->setValueNotifyingHost(value);
        return true;
    }

    // Gives every parameter of the tree a random legal value.
    void randomiseParameters(juce::Random& random)
    {
        for (auto* parameter : getParameters())
            parameter->setValueNotifyingHost(random.nextFloat());
    }

    const juce::String getName() const override { return "ParameterTreeHost"; }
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
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
};

// A module's parameter layout under a prefix.
template <typename Module> juce::AudioProcessorValueTreeState::ParameterLayout layoutOf(const juce::String& prefix)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    Module::addParameters(layout, prefix);
    return layout;
}

// A chain's parameter layout (its IDs are fixed).
template <typename Chain> juce::AudioProcessorValueTreeState::ParameterLayout layoutOf()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    Chain::addParameters(layout);
    return layout;
}
