// The preset bar of a project reopened: an editor made right after the state was restored, before the preset
// list arrives, shows the state's preset once the list brings it, and resets to its values.
#include "editor/GainAudioProcessorEditor.h"
#include "controls/PresetBrowser.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "presets/WumpPrefs.h"
#include "support/MessageWaits.h"
#include "support/TemporaryAppData.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

TEST(EditorRestoredPreset, TheBarShowsTheProjectsPresetOverTheDefault)
{
    TemporaryAppData folders;
    const auto presets = TemporaryAppData::presetsBelow(folders.user());
    presets_test::writeText(presets.getChildFile("Alpha.xml"), presets_test::presetXml({{"wump", "11"}}));
    presets_test::writeText(presets.getChildFile("Bravo.xml"), presets_test::presetXml({{"wump", "22"}}));
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::defaultPresetKey, "Alpha");
    }
    ASSERT_TRUE(presets_test::preferencesWritten());

    juce::MemoryBlock saved;
    {
        GainAudioProcessor source;
        ASSERT_TRUE(presets_test::listTakenIn(*source.presetManager));
        ASSERT_TRUE(source.presetManager->loadPresetByName("Bravo"));
        source.getStateInformation(saved);
    }

    GainAudioProcessor processor;
    processor.setStateInformation(saved.getData(), (int)saved.getSize());
    GainAudioProcessorEditor editor(processor);
    auto& pill = editor.getPresetBrowser()->getPill();
    EXPECT_TRUE(messages::runUntil([&] { return pill.getDisplayText() == "Bravo"; })) << pill.getDisplayText();
    EXPECT_DOUBLE_EQ(editor.getResetValue("wump", 0.0), 22.0);
}
