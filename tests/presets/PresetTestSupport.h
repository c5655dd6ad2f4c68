#pragma once

// Shared helpers of the preset, scheme and preference tests: temporary application-data folders and a small
// processor with a realistic slice of the host parameters.

#include "dsp/parameters/ParameterMakers.h"
#include "presets/NativePath.h"
#include "presets/PreferencesWriter.h"
#include "presets/PresetManager.h"
#include "support/HostileInputs.h"
#include "support/MessageWaits.h"
#include "support/ParameterTreeHost.h"
#include "support/TemporaryAppData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace presets_test
{
using ::TemporaryAppData;

// A file's bytes exactly as they are on disk.
inline std::string fileBytes(const juce::File& file)
{
    return hostile::readRaw(file.getFullPathName().toStdString());
}

// Waits until the process's preferences writer has written, or found unwritable, every change handed to it so far:
// the file on disk is then what those changes leave. A holder that lets go hands its changes over and goes; tests
// that read or replace the file's bytes themselves wait for this first. False if it takes longer than seconds.
inline bool preferencesWritten()
{
    return PreferencesWriter::getInstance().waitUntilIdle(30000);
}

// The keys and values a preferences file holds on disk, read with JUCE's own XML reader: what has reached the file,
// not what this process still has on its way. Keys differ by case, as they do in the file.
inline juce::StringPairArray storedPreferences(const juce::File& file)
{
    juce::StringPairArray values(false);
    if (const auto xml = juce::parseXML(file))
        for (auto* value : xml->getChildWithTagNameIterator("VALUE"))
            values.set(value->getStringAttribute("name"), value->getStringAttribute("val"));
    return values;
}

// The library's reading runs below every other thread of the process: on a machine busy with other work (the
// sanitizers' runs side by side, on two cores) a reading of a few thousand presets may take minutes. What waits for
// one waits that long before it fails.
constexpr int readingLimitMs = 300000;

// Waits on the message thread until the instance has taken in the list of the reading its construction asked for
// (or a later one), and loaded the starting preset that waited for it: an instance is built without its list, which
// the process's library publishes when it has read the folders. False if it takes longer than readingLimitMs.
inline bool listTakenIn(PresetManager& manager)
{
    return messages::runUntil(
        [&]
        {
            if (manager.isRefreshingInBackground())
                return false;
            manager.takePublishedList();
            return manager.hasList() && !manager.isStartWaiting();
        },
        readingLimitMs);
}

// Writes text into a file, creating its folders.
inline void writeText(const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText(text);
}

// An XML document of `count` elements, every one with a name of its own.
inline std::string distinctTags(int count)
{
    std::string out = "<n>";
    for (int i = 1; i < count; ++i)
        out += "<" + hostile::fallingName(i) + "/>";
    return out + "</n>";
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

    // The parameters whose change marks a loaded preset as edited, as the plug-in hands them to its manager: all
    // but AUTO GAIN.
    static juce::StringArray presetParameterIds()
    {
        return {"wump", "buzz", "mix", "in_gain", "bypass", "softClip", "in_hp_slope"};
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
// What a list shows of an entry, and what its values hold (making them, where they are made at first use).
inline std::string describe(const PresetEntry& entry)
{
    return (entry.isFactory ? "factory " : "user ") + entry.file.getFullPathName().toStdString() + " [" +
           entry.folder.toStdString() + "] " + entry.name.toStdString() + " = " +
           (entry.values != nullptr ? entry.values->toBytes() : std::string("none"));
}

inline std::vector<std::string> describe(const PresetList& list)
{
    std::vector<std::string> lines;
    for (const auto& entry : list.entries())
        lines.push_back(describe(entry));
    return lines;
}
} // namespace presets_test
