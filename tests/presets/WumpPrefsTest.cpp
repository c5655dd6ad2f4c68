#include "presets/WumpPrefs.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

using presets_test::TemporaryAppData;
using presets_test::writeText;

namespace
{
class WumpPrefsTest : public ::testing::Test
{
protected:
    juce::File settingsFile() const
    {
        return folders.user().getChildFile("CopperMoss").getChildFile("WUMP").getChildFile("ui.settings");
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    TemporaryAppData folders;
};
} // namespace

TEST_F(WumpPrefsTest, WithoutAFileEveryKeyReadsItsDefault)
{
    juce::SharedResourcePointer<WumpPrefs> prefs;

    EXPECT_EQ(WumpPrefs::getPreferencesFile(), settingsFile());
    EXPECT_TRUE(settingsFile().getParentDirectory().isDirectory());
    EXPECT_FALSE(prefs->properties->containsKey(WumpPrefs::themeNameKey));
    EXPECT_FALSE(prefs->containsNumber(WumpPrefs::legacyThemeKey));
    EXPECT_TRUE(prefs->getBool(WumpPrefs::vfxEnabledKey, true));
    EXPECT_EQ(prefs->getInt(WumpPrefs::vfxHzKey, 0), 0);
    EXPECT_TRUE(prefs->getBool(WumpPrefs::tooltipsKey, true));
    EXPECT_DOUBLE_EQ(prefs->getDouble(WumpPrefs::editorScaleKey, 1.0), 1.0);
    EXPECT_TRUE(prefs->getBool(WumpPrefs::advancedOpenKey, true));
    EXPECT_EQ(prefs->properties->getValue(WumpPrefs::defaultPresetKey), "");
}

TEST_F(WumpPrefsTest, HoldersShareOneObjectAndTheLastOneSavesTheFile)
{
    {
        juce::SharedResourcePointer<WumpPrefs> first;
        juce::SharedResourcePointer<WumpPrefs> second;
        EXPECT_EQ(&*first, &*second);

        first->properties->setValue(WumpPrefs::themeNameKey, "HEAT");
        first->properties->setValue(WumpPrefs::vfxEnabledKey, false);
        first->properties->setValue(WumpPrefs::editorScaleKey, 1.75);
        setDefaultPresetName(*second, "Warm Pad");
        EXPECT_EQ(second->properties->getValue(WumpPrefs::themeNameKey), "HEAT");
    }

    // On disk as soon as the last holder has gone.
    const auto xml = juce::parseXML(settingsFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getChildByAttribute("name", "themeName")->getStringAttribute("val"), "HEAT");
    EXPECT_EQ(xml->getChildByAttribute("name", "vfxEnabled")->getStringAttribute("val"), "0");
    EXPECT_EQ(xml->getChildByAttribute("name", "defaultPreset")->getStringAttribute("val"), "Warm Pad");

    // The next holder reads the file afresh.
    juce::SharedResourcePointer<WumpPrefs> later;
    EXPECT_EQ(later->properties->getValue(WumpPrefs::themeNameKey), "HEAT");
    EXPECT_FALSE(later->getBool(WumpPrefs::vfxEnabledKey, true));
    EXPECT_DOUBLE_EQ(later->getDouble(WumpPrefs::editorScaleKey, 1.0), 1.75);
}

TEST_F(WumpPrefsTest, RemovedKeysAreGoneFromTheFile)
{
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::legacyDefaultStateKey, "<Parameters/>");
    }
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        ASSERT_TRUE(prefs->properties->containsKey(WumpPrefs::legacyDefaultStateKey));
        prefs->properties->removeValue(WumpPrefs::legacyDefaultStateKey);
    }
    EXPECT_FALSE(settingsFile().loadFileAsString().contains("defaultState"));
}

TEST_F(WumpPrefsTest, KeysAreCaseSensitive)
{
    juce::SharedResourcePointer<WumpPrefs> prefs;
    prefs->properties->setValue("tooltips", false);
    EXPECT_FALSE(prefs->properties->containsKey("Tooltips"));
    EXPECT_TRUE(prefs->getBool("Tooltips", true));
}

TEST_F(WumpPrefsTest, NumbersThatAreNotFiniteReadAsAbsent)
{
    struct Case
    {
        const char* text;
        bool present;
        int asInt;
        bool asBool;
        double asDouble;
    };
    // Defaults used below: int 7, bool true, double 1.0.
    const Case cases[] = {
        {"nan", false, 7, true, 1.0},    {" NaN ", false, 7, true, 1.0},     {"inf", false, 7, true, 1.0},
        {"-inf", false, 7, true, 1.0},   {"+Infinity", false, 7, true, 1.0}, {"1e999", false, 7, true, 1.0},
        {"-1e400", false, 7, true, 1.0}, {"3", true, 3, true, 3.0},          {"0", true, 0, false, 0.0},
        {"-2", true, -2, true, -2.0},    {"2.5", true, 2, true, 2.5},        {"abc", true, 0, false, 0.0},
    };

    juce::SharedResourcePointer<WumpPrefs> prefs;
    for (const auto& c : cases)
    {
        prefs->properties->setValue("number", c.text);
        EXPECT_EQ(prefs->containsNumber("number"), c.present) << c.text;
        EXPECT_EQ(prefs->getInt("number", 7), c.asInt) << c.text;
        EXPECT_EQ(prefs->getBool("number", true), c.asBool) << c.text;
        EXPECT_DOUBLE_EQ(prefs->getDouble("number", 1.0), c.asDouble) << c.text;
    }
}

TEST_F(WumpPrefsTest, UnavailableFolderKeepsPreferencesInMemoryOnly)
{
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    const auto before = workingFolder.findChildFiles(juce::File::findFilesAndDirectories, false).size();
    AppDataFolders::setOverridesForTesting(juce::File(), juce::File());

    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        EXPECT_EQ(WumpPrefs::getPreferencesFile(), juce::File());
        prefs->properties->setValue(WumpPrefs::vfxHzKey, 30);
        EXPECT_EQ(prefs->getInt(WumpPrefs::vfxHzKey, 0), 30);
    }

    EXPECT_EQ(workingFolder.findChildFiles(juce::File::findFilesAndDirectories, false).size(), before);
    juce::SharedResourcePointer<WumpPrefs> fresh;
    EXPECT_FALSE(fresh->properties->containsKey(WumpPrefs::vfxHzKey));
}

TEST_F(WumpPrefsTest, FolderThatCannotBeCreatedStillWorksInMemory)
{
    writeText(folders.user().getChildFile("CopperMoss"), "a file where the folder should be");

    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::tooltipsKey, false);
        EXPECT_FALSE(prefs->getBool(WumpPrefs::tooltipsKey, true));
    }

    EXPECT_FALSE(settingsFile().exists());
}

TEST_F(WumpPrefsTest, AnUnreadableFileReadsAsEmpty)
{
    writeText(settingsFile(), "<PROPERTIES><VALUE name=\"vfxHz\" val=");
    juce::SharedResourcePointer<WumpPrefs> prefs;
    EXPECT_EQ(prefs->getInt(WumpPrefs::vfxHzKey, 0), 0);
}
