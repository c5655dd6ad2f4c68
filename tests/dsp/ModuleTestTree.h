/*
 * Builds a parameter tree from a single module layout so that layout can be checked and driven in
 * its own units. The class privately derives from AudioProcessor only because the value-tree state
 * needs a processor; every processor override is an empty stub. layoutMatches then walks the
 * tree's parameters in order, comparing ID, name, version hint and default with a list of expected
 * rows.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

#include <functional>
#include <vector>

namespace cmz::test
{
// A parameter tree built from one module layout, with helpers to set parameters in their own units.
class ModuleTestTree : private juce::AudioProcessor
{
public:
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    // The base processor is constructed before the tree member, so passing *this is valid;
    // makeLayout runs the fill callback to produce the layout.
    explicit ModuleTestTree(const std::function<void(Layout&)>& fill)
        : tree(*this, nullptr, "ChainParams", makeLayout(fill))
    {
    }

    // Sets a parameter by ID in its own units (snapped to the range like a host would).
    void set(const juce::String& id, float value)
    {
        auto* p = tree.getParameter(id);
        jassert(p != nullptr);
        // convertTo0to1 maps and snaps the plain value into the parameter's range, and
        // setValueNotifyingHost then notifies the tree's listeners. An unknown ID trips the
        // assertion in debug builds and does nothing otherwise.
        if (p != nullptr)
            p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    // Reads the tree's raw atomic value in plain units.
    float get(const juce::String& id) const { return tree.getRawParameterValue(id)->load(); }

    std::vector<juce::RangedAudioParameter*> parameters()
    {
        std::vector<juce::RangedAudioParameter*> result;
        for (auto* p : getParameters())
            result.push_back(dynamic_cast<juce::RangedAudioParameter*>(p));
        return result;
    }

    juce::AudioProcessorValueTreeState tree;

private:
    // Static so it can run in the member initializer list before the tree exists.
    static Layout makeLayout(const std::function<void(Layout&)>& fill)
    {
        Layout layout;
        fill(layout);
        return layout;
    }

    // Stubs needed only to make the processor concrete; none of them is called by the helpers.
    const juce::String getName() const override { return "ModuleTestTree"; }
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
};

// One expected row of a module's parameter layout.
struct ExpectedParameter
{
    const char* suffix;
    const char* name;
    float defaultValue; // in the parameter's own units (choice: index)
};

// Checks IDs, display names, order and defaults of a tree built from one prefixed layout.
inline ::testing::AssertionResult layoutMatches(ModuleTestTree& tree, const juce::String& prefix,
                                                const std::vector<ExpectedParameter>& expected)
{
    const auto params = tree.parameters();
    if (params.size() != expected.size())
        return ::testing::AssertionFailure() << params.size() << " parameters, expected " << expected.size();
    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto* p = params[i];
        const auto& e = expected[i];
        // Order matters: row i must be parameter i, and its ID is the prefix plus the suffix.
        if (p == nullptr || p->getParameterID() != prefix + e.suffix)
            return ::testing::AssertionFailure() << "parameter " << i << " is not " << e.suffix;
        if (p->getName(100) != juce::String(e.name))
            return ::testing::AssertionFailure() << e.suffix << " is named " << p->getName(100);
        if (p->getVersionHint() != 1)
            return ::testing::AssertionFailure() << e.suffix << " has version hint " << p->getVersionHint();
        // Converts the default back to plain units so rows can hold values such as 1000 Hz or a
        // choice index.
        const float def = p->convertFrom0to1(p->getDefaultValue());
        // The tolerance is relative above 1: a default of 1000 allows 1.0, and a default of 0.5
        // allows 0.001.
        if (std::abs(def - e.defaultValue) > 1e-3f * std::max(1.0f, std::abs(e.defaultValue)))
            return ::testing::AssertionFailure() << e.suffix << " defaults to " << def;
    }
    return ::testing::AssertionSuccess();
}
} // namespace cmz::test
