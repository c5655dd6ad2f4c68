// A user's large preset library: every preset is listed, and a save never replaces one without asking.
#include "presets/PresetManager.h"
#include "presets/WumpPrefs.h"
#include "presets/XmlFileSearch.h"
#include "support/HostileInputs.h"
#include "support/PresetLibrary.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class PresetLibraryTest : public ::testing::Test
{
protected:
    // The file a preset of the library lies in, found by name ignoring case.
    juce::File fileOf(const preset_library::Library& library, const juce::String& name) const
    {
        const auto folder = folders.userPresets();
        if (library.topLevelPresets.contains(name, true))
            return folder.getChildFile(library.topLevelPresets[library.topLevelPresets.indexOf(name, true)] + ".xml");
        return folder.getChildFile("Collected")
            .getChildFile(library.subfolderPresets[library.subfolderPresets.indexOf(name, true)] + ".xml");
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
    presets_test::PresetTestProcessor processor;
};

juce::StringArray sorted(juce::StringArray names)
{
    names.sort(true);
    return names;
}
} // namespace

TEST_F(PresetLibraryTest, EveryPresetOfALargeLibraryIsListed)
{
    const auto library = preset_library::writeLibrary(folders.userPresets(), 5000, 3000, 500);
    ASSERT_EQ(library.allPresets().size(), 5250);

    PresetManager manager(processor.apvts);
    const auto listed = sorted(manager.getPresetNames());
    const auto expected = sorted(library.allPresets());

    int missing = 0;
    for (const auto& name : expected)
        missing += listed.contains(name) ? 0 : 1;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(listed, expected);
}

TEST_F(PresetLibraryTest, SavingUnderTheNameOfAnyExistingPresetIsAskedFirst)
{
    const auto library = preset_library::writeLibrary(folders.userPresets(), 5000, 3000, 500);
    PresetManager manager(processor.apvts);
    const auto listed = manager.getPresetNames();
    processor.moveParameter("buzz", 77.0f);

    // Presets the list may lack, listed ones, names typed in another letter case (the save folds case: it goes
    // into the file of that name whatever its case) and presets in the subfolder (where the save then goes).
    juce::StringArray typed;
    for (const auto& name : library.allPresets())
        if (!listed.contains(name) && typed.size() < 20)
            typed.add(name);
    typed.addArray({library.topLevelPresets[0], library.topLevelPresets[4999],
                    library.topLevelPresets[2500].toUpperCase(), library.topLevelPresets[1234].toLowerCase(),
                    library.subfolderPresets[100], library.subfolderPresets[7].toUpperCase()});

    for (const auto& name : typed)
    {
        const auto file = fileOf(library, name).getFullPathName().toStdString();
        const auto before = hostile::readRaw(file);
        ASSERT_FALSE(before.empty()) << name;

        // The save flow saves at once only where no clash is found; otherwise it asks first.
        const auto clash = PresetManager::getNameClash(name);
        if (clash == PresetManager::NameClash::none)
            manager.savePreset(name);

        EXPECT_EQ(clash, PresetManager::NameClash::userPreset) << name;
        EXPECT_EQ(hostile::readRaw(file), before) << name;
    }
}

TEST_F(PresetLibraryTest, PresetsBeyondTheWalksBoundAreNeverReplacedUnasked)
{
    // A subfolder that fills the bound by itself hides presets beside it from the list, but not from a save.
    constexpr int cap = 200;
    const ScopedFolderEntryLimitForTesting limit(cap);
    const auto folder = folders.userPresets();
    for (int i = 0; i < cap; ++i)
        presets_test::writeText(folder.getChildFile("aaa").getChildFile("Sound " + juce::String(i) + ".wav"), "x");
    juce::StringArray onDisk;
    for (int i = 0; i < 40; ++i)
    {
        onDisk.add("Beside " + juce::String(i));
        presets_test::writeText(folder.getChildFile(onDisk[i] + ".xml"), presets_test::presetXml({{"wump", "5"}}));
    }
    presets_test::writeText(folder.getChildFile("My Default.xml"), presets_test::presetXml({{"wump", "6"}}));

    PresetManager manager(processor.apvts);
    ASSERT_FALSE(manager.isListComplete());
    processor.moveParameter("buzz", 77.0f);

    int unlisted = 0;
    for (const auto& name : onDisk)
    {
        unlisted += manager.getPresetNames().contains(name) ? 0 : 1;
        for (const auto& typed : {name, name.toUpperCase()})
        {
            const auto file = folder.getChildFile(name + ".xml").getFullPathName().toStdString();
            const auto before = hostile::readRaw(file);
            const auto clash = PresetManager::getNameClash(typed);
            if (clash == PresetManager::NameClash::none)
                manager.savePreset(typed);
            EXPECT_EQ(clash, PresetManager::NameClash::userPreset) << typed;
            EXPECT_EQ(hostile::readRaw(file), before) << typed;
        }
    }
    EXPECT_GT(unlisted, 0);

    // The legacy default goes beside the user's own "My Default", listed or not.
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::legacyDefaultStateKey, presets_test::presetXml({{"wump", "9"}}));
    }
    const auto before = hostile::readRaw(folder.getChildFile("My Default.xml").getFullPathName().toStdString());
    EXPECT_EQ(manager.migrateLegacyDefaultState(), "My Default 2");
    EXPECT_EQ(hostile::readRaw(folder.getChildFile("My Default.xml").getFullPathName().toStdString()), before);
}
