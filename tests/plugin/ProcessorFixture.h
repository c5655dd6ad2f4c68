#pragma once

// Processor tests run on temporary application-data folders, with preferences and presets written first.
#include "plugin/GainAudioProcessor.h"
#include "presets/WumpPrefs.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

class ProcessorFixture : public ::testing::Test
{
protected:
    juce::File user() const { return appData.user(); }
    juce::File common() const { return appData.common(); }

    juce::File presetFolder(bool factory) const { return factory ? appData.factoryPresets() : appData.userPresets(); }

    // Writes a preset file holding the given parameter values.
    void writePreset(bool factory, const juce::String& name,
                     std::initializer_list<std::pair<const char*, float>> values) const
    {
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters>\n";
        for (const auto& [id, value] : values)
            xml << "  <PARAM id=\"" << id << "\" value=\"" << juce::String(value) << "\"/>\n";
        xml << "</Parameters>\n";
        auto file = presetFolder(factory).getChildFile(name + ".xml");
        file.getParentDirectory().createDirectory();
        file.replaceWithText(xml);
    }

    // Sets preferences through the shared object, and waits for the writer to have them in the file.
    template <typename Fn> void withPreferences(Fn&& fn) const
    {
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            ASSERT_NE(prefs->properties, nullptr);
            fn(*prefs->properties);
        }
        ASSERT_TRUE(PreferencesWriter::getInstance().waitUntilIdle(30000));
    }

    static float value(GainAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue(id)->load(); }

    static void set(GainAudioProcessor& p, const char* id, float plain)
    {
        auto* parameter = p.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }

    TemporaryAppData appData;
};
