// The preferences file: JUCE's properties-file format, read and written without JUCE's XML parser.
#include "presets/PreferencesFile.h"
#include "support/HostileInputs.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class PreferencesFileTest : public ::testing::Test
{
protected:
    juce::File file() const { return folders.user().getChildFile("ui.settings"); }
    std::string bytes() const { return hostile::readRaw(file().getFullPathName().toStdString()); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
};

void fill(juce::PropertySet& set)
{
    set.setValue("themeName", "HEAT & <co>");
    set.setValue("vfxHz", 30);
    set.setValue("editorScale", 1.75);
    set.setValue("tooltips", false);
    set.setValue("defaultState", "<Parameters><PARAM id=\"wump\" value=\"3\"/></Parameters>");
}
} // namespace

TEST_F(PreferencesFileTest, WritesExactlyWhatJucesPropertiesFileWrites)
{
    const auto theirs = folders.user().getChildFile("juce.settings");
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile juceFile(theirs, options);
        fill(juceFile);
        ASSERT_TRUE(juceFile.save());
    }
    {
        PreferencesFile ours(file(), true, -1);
        fill(ours);
        ASSERT_TRUE(ours.save());
    }
    EXPECT_EQ(bytes(), hostile::readRaw(theirs.getFullPathName().toStdString()));
}

TEST_F(PreferencesFileTest, ReadsBackWhatItWroteAndReadingArmsNoSave)
{
    {
        PreferencesFile ours(file(), true, -1);
        fill(ours);
    } // saved when it goes

    PreferencesFile again(file(), true, 1000);
    EXPECT_TRUE(again.isValidFile());
    EXPECT_FALSE(again.needsToBeSaved());
    EXPECT_EQ(again.getValue("themeName"), "HEAT & <co>");
    EXPECT_EQ(again.getValue("vfxHz"), "30");
    EXPECT_EQ(again.getValue("defaultState"), "<Parameters><PARAM id=\"wump\" value=\"3\"/></Parameters>");
    again.setValue("vfxHz", 60);
    EXPECT_TRUE(again.needsToBeSaved());
}

TEST_F(PreferencesFileTest, AFileItCannotReadLoadsNothingAndStaysUntilAChangeIsSaved)
{
    const std::string unreadable[] = {
        "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/>",
        std::string("PROP\x01\x00\x00\x00vfxHz\x00"
                    "30\x00",
                    17),
        "<OTHER><VALUE name=\"vfxHz\" val=\"30\"/></OTHER>",
        "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/>" + hostile::opened("a", 100),
    };

    for (const auto& content : unreadable)
    {
        ASSERT_TRUE(hostile::writeRaw(file().getFullPathName().toStdString(), content));
        {
            PreferencesFile ours(file(), true, -1);
            EXPECT_FALSE(ours.isValidFile());
            EXPECT_FALSE(ours.containsKey("vfxHz"));
        }
        EXPECT_EQ(bytes(), content);
        {
            PreferencesFile ours(file(), true, -1);
            ours.setValue("vfxHz", 45);
        }
        PreferencesFile after(file(), true, -1);
        EXPECT_EQ(after.getValue("vfxHz"), "45");
    }
}

TEST_F(PreferencesFileTest, AnElementValueWithTextBesideElementsReadsWithoutTheText)
{
    ASSERT_TRUE(hostile::writeRaw(file().getFullPathName().toStdString(),
                                  "<PROPERTIES><VALUE name=\"x\"><a>t<b>u<c/></b></a></VALUE>"
                                  "<VALUE name=\"y\"><a>only text</a></VALUE></PROPERTIES>"));
    PreferencesFile ours(file(), true, -1);
    EXPECT_EQ(ours.getValue("x"), "<a><b><c/></b></a>");
    EXPECT_EQ(ours.getValue("y"), "<a>only text</a>");
}

TEST_F(PreferencesFileTest, NothingIsWrittenWhenSavingIsOff)
{
    {
        PreferencesFile ours(file(), false, 0);
        ours.setValue("vfxHz", 30);
        EXPECT_FALSE(ours.save());
    }
    EXPECT_FALSE(file().exists());
}
