#pragma once

// A preset bar as the editor holds it: a processor with a "Parameters" tree, its PresetManager on temporary
// preset folders, and an editor that owns the bar and refreshes it from the manager's hook.

#include "controls/PresetBrowser.h"
#include "controls/SavePresetDialog.h"
#include "presets/PresetManager.h"
#include "presets/WumpPrefs.h"
#include "tests/presets/PresetTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace preset_bar_test
{
using presets_test::PresetTestProcessor;
using presets_test::presetXml;
using presets_test::writeText;

class BarEditor : public juce::AudioProcessorEditor
{
public:
    BarEditor(juce::AudioProcessor& processor, PresetManager& manager)
        : juce::AudioProcessorEditor(processor), presetManager(manager), browser(manager)
    {
        setSize(700, 358);
        addAndMakeVisible(browser);
        browser.setBounds(222, 4, 256, 21);
        presetManager.onPresetChanged = [this] { browser.refreshName(); };
    }

    ~BarEditor() override { presetManager.onPresetChanged = nullptr; }

    // The save dialog on this editor, if one is open.
    SavePresetDialog* findDialog() const
    {
        for (auto* child : getChildren())
            if (auto* dialog = dynamic_cast<SavePresetDialog*>(child))
                return dialog;
        return nullptr;
    }

    void paint(juce::Graphics& g) override { g.fillAll((scheme != nullptr ? *scheme : getScheme(0)).bg); }

    PresetManager& presetManager;
    PresetBrowser browser;
    const Scheme* scheme = nullptr;
};

class PresetBarRig
{
public:
    void user(const juce::String& relativePath, const char* wump = "10")
    {
        writeText(folders.userPresets().getChildFile(relativePath), presetXml({{"wump", wump}}));
    }

    void factory(const juce::String& relativePath, const char* wump = "20")
    {
        writeText(folders.factoryPresets().getChildFile(relativePath), presetXml({{"wump", wump}}));
    }

    // Builds the manager and the editor after the preset files of a test are in place.
    void open()
    {
        manager = std::make_unique<PresetManager>(processor.apvts, PresetTestProcessor::presetParameterIds());
        presets_test::listTakenIn(*manager);
        editor = std::make_unique<BarEditor>(processor, *manager);
    }

    PresetBrowser& bar() { return editor->browser; }
    juce::String pillText() { return editor->browser.getPill().getDisplayText(); }

    // The value "defaultPreset" has in the preferences file on disk.
    juce::String storedDefaultPreset() const
    {
        const auto xml = juce::parseXML(WumpPrefs::getPreferencesFile());
        if (xml == nullptr)
            return {};
        for (auto* value : xml->getChildWithTagNameIterator("VALUE"))
            if (value->getStringAttribute("name") == WumpPrefs::defaultPresetKey)
                return value->getStringAttribute("val");
        return {};
    }

    presets_test::TemporaryAppData folders;
    PresetTestProcessor processor;
    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<BarEditor> editor;
};
} // namespace preset_bar_test
