#pragma once

// Shared helpers of the preset, scheme and preference tests: temporary application-data folders and a small
// processor with a realistic slice of the host parameters.

#include "dsp/ParameterMakers.h"
#include "presets/AppDataFolders.h"
#include "support/ParameterTreeHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace presets_test
{
// Creates a fresh per-user and all-users folder under the system temp folder and points the application-data
// folders at them for the life of the object; removes both afterwards.
class TemporaryAppData
{
public:
    TemporaryAppData()
    {
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("wump_presets_test", "", false);
        root.getChildFile("user").createDirectory();
        root.getChildFile("common").createDirectory();
        AppDataFolders::setOverridesForTesting(user(), common());
    }

    ~TemporaryAppData()
    {
        AppDataFolders::clearOverridesForTesting();
        root.deleteRecursively(false);
    }

    juce::File user() const { return root.getChildFile("user"); }
    juce::File common() const { return root.getChildFile("common"); }
    juce::File userPresets() const { return presetsBelow(user()); }
    juce::File factoryPresets() const { return presetsBelow(common()); }
    juce::File themes() const { return user().getChildFile("CopperMoss").getChildFile("WUMP").getChildFile("Themes"); }

    static juce::File presetsBelow(const juce::File& base)
    {
        return base.getChildFile("Audio").getChildFile("Presets").getChildFile("CopperMoss").getChildFile("WUMP");
    }

    juce::File root;
};

// Writes text into a file, creating its folders.
inline void writeText(const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText(text);
}

// A preset document as the program writes it, with the given (id, value text) pairs.
inline juce::String presetXml(std::initializer_list<std::pair<const char*, const char*>> values,
                              const char* rootTag = "Parameters")
{
    juce::String xml = juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + rootTag + ">\n";
    for (const auto& [id, value] : values)
        xml << "  <PARAM id=\"" << id << "\" value=\"" << value << "\"/>\n";
    xml << "</" << rootTag << ">\n";
    return xml;
}

// A minimal processor owning a "Parameters" tree with a few of the plug-in's own parameter IDs.
class PresetTestProcessor : public ParameterTreeHost
{
public:
    PresetTestProcessor() : ParameterTreeHost(createLayout(), "Parameters"), apvts(tree()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add(cmz::makeFloat({"wump", 1}, "WUMP", {0.0f, 127.0f, 1.0f}, 44.0f));
        layout.add(cmz::makeFloat({"buzz", 1}, "FUZZ", {0.0f, 127.0f, 1.0f}, 25.0f));
        layout.add(cmz::makeFloat({"mix", 1}, "MIX", {0.0f, 100.0f, 0.1f}, 100.0f));
        layout.add(cmz::makeFloat({"in_gain", 1}, "IN GAIN", {-24.0f, 24.0f, 0.1f}, 0.0f));
        layout.add(cmz::makeBool({"bypass", 1}, "BYPASS", false));
        layout.add(cmz::makeBool({"softClip", 1}, "SOFT CLIP", true));
        layout.add(cmz::makeBool({"auto_gain", 1}, "AUTO GAIN", false));
        layout.add(
            cmz::makeChoice({"in_hp_slope", 1}, "IN HP SLOPE", {"12 dB/oct", "24 dB/oct", "Shelf", "48 dB/oct"}, 2));
        return layout;
    }

    float value(const juce::String& id) const { return apvts.getRawParameterValue(id)->load(); }

    // Moves a parameter as the editor or the host would, then lets the tree write the value back into its
    // state (which the parameter tree otherwise does on its own timer).
    void moveParameter(const juce::String& id, float plainValue)
    {
        setPlainValue(id, plainValue);
        apvts.copyState();
    }

    juce::AudioProcessorValueTreeState& apvts;
};
} // namespace presets_test
