#include "presets/ReplaceFileSafely.h"

#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "presets/WumpPrefs.h"
#include "support/FileSizeLimit.h"
#include "support/HostileInputs.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
class ReplaceFileSafelyTest : public ::testing::Test
{
protected:
    ReplaceFileSafelyTest() { folder.createDirectory(); }
    ~ReplaceFileSafelyTest() override { folder.deleteRecursively(false); }

    static std::function<bool(juce::OutputStream&)> writes(const juce::String& text)
    {
        return [text](juce::OutputStream& out) { return out.writeText(text, false, false, nullptr); };
    }

    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& file :
             folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            names.add(file.getFileName());
        names.sort(false);
        return names;
    }

    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("wump_replace_" + juce::Uuid().toString());
};
} // namespace

TEST_F(ReplaceFileSafelyTest, WritesANewFileAndLeavesNoTemporaryBehind)
{
    const auto target = folder.getChildFile("Fresh.xml");

    EXPECT_TRUE(replaceFileSafely(target, writes("<a/>")));
    EXPECT_EQ(target.loadFileAsString(), "<a/>");
    EXPECT_EQ(fileNames(), juce::StringArray("Fresh.xml"));
}

TEST_F(ReplaceFileSafelyTest, ReplacesAnExistingFileWhole)
{
    const auto target = folder.getChildFile("Old.xml");
    target.replaceWithText("a much longer text than the new one");

    EXPECT_TRUE(replaceFileSafely(target, writes("short")));
    EXPECT_EQ(target.loadFileAsString(), "short");
    EXPECT_EQ(fileNames(), juce::StringArray("Old.xml"));
}

TEST_F(ReplaceFileSafelyTest, AWriteThatFailsHalfWayKeepsTheOldFileAndRemovesTheTemporary)
{
    const auto target = folder.getChildFile("Keep.xml");
    target.replaceWithText("the user's preset");

    // As a full disk would: part of the body goes out, then the write gives up.
    const auto failing = [](juce::OutputStream& out)
    {
        out.writeText("<Parameters><PA", false, false, nullptr);
        return false;
    };

    EXPECT_FALSE(replaceFileSafely(target, failing));
    EXPECT_EQ(target.loadFileAsString(), "the user's preset");
    EXPECT_EQ(fileNames(), juce::StringArray("Keep.xml"));
}

TEST_F(ReplaceFileSafelyTest, RefusesWhatCannotBeWritten)
{
    // A folder that does not exist is not created.
    const auto missing = folder.getChildFile("gone").getChildFile("Lost.xml");
    EXPECT_FALSE(replaceFileSafely(missing, writes("x")));
    EXPECT_FALSE(missing.getParentDirectory().exists());

    // A directory in the way stays a directory, with its contents.
    const auto inTheWay = folder.getChildFile("Dir.xml");
    inTheWay.getChildFile("inside.txt").create();
    EXPECT_FALSE(replaceFileSafely(inTheWay, writes("x")));
    EXPECT_TRUE(inTheWay.getChildFile("inside.txt").existsAsFile());

    EXPECT_FALSE(replaceFileSafely(juce::File(), writes("x")));
    EXPECT_FALSE(replaceFileSafely(folder.getChildFile("NoWriter.xml"), nullptr));
    EXPECT_EQ(fileNames(), juce::StringArray({"Dir.xml", "inside.txt"}));
}

namespace
{
// How many files lie directly in the folder.
int regularFilesIn(const juce::File& folder)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(nativePathOf(folder)))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}

// A preset of the plug-in's whole parameter tree, as a save writes it.
std::string presetAsTheProgramWritesIt()
{
    const presets_test::TemporaryAppData appData;
    GainAudioProcessor processor;
    if (!processor.presetManager->savePreset("Written"))
        return {};
    return presets_test::fileBytes(appData.userPresets().getChildFile("Written.xml"));
}

// A preferences file holding every key the program writes.
std::string preferencesAsTheProgramWritesThem(const juce::File& file)
{
    {
        PreferencesFile prefs(file, true, -1);
        prefs.setValue(WumpPrefs::themeNameKey, "HEAT");
        prefs.setValue(WumpPrefs::vfxEnabledKey, false);
        prefs.setValue(WumpPrefs::vfxHzKey, 30);
        prefs.setValue(WumpPrefs::tooltipsKey, false);
        prefs.setValue(WumpPrefs::editorScaleKey, 1.35);
        prefs.setValue(WumpPrefs::advancedOpenKey, false);
        prefs.setValue(WumpPrefs::defaultPresetKey, "Warm Pad (dark)");
        if (!prefs.save())
            return {};
    }
    return presets_test::fileBytes(file);
}
} // namespace

TEST_F(ReplaceFileSafelyTest, AWriteCutShortAtAnyByteNeverReplacesTheFileAndNeverReportsSuccess)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto made = folder.getChildFile("made");
    ASSERT_TRUE(made.createDirectory());
    const std::string bodies[] = {presetAsTheProgramWritesIt(),
                                  preferencesAsTheProgramWritesThem(made.getChildFile("ui.settings"))};

    const auto target = folder.getChildFile("Target.xml");
    const std::string old = "the file the user has now, which must survive every failed save";
    for (const auto& body : bodies)
    {
        ASSERT_GT(body.size(), 200u);
        ASSERT_TRUE(hostile::writeRaw(target.getFullPathName().toStdString(), old));
        const auto writer = [&body](juce::OutputStream& out) { return out.write(body.data(), body.size()); };

        // Every count short of the whole: the disk takes that many bytes of the temporary, then no more.
        for (size_t cut = 0; cut < body.size(); ++cut)
        {
            bool written = false;
            {
                const FileSizeLimit limit(cut);
                written = replaceFileSafely(target, writer);
            }
            const auto leftOver = regularFilesIn(folder);
            if (written || presets_test::fileBytes(target) != old || leftOver != 1)
            {
                ADD_FAILURE() << "cut at " << cut << " of " << body.size()
                              << " bytes: " << (written ? "reported success" : "reported failure") << ", "
                              << presets_test::fileBytes(target).size() << " bytes in place, " << leftOver << " files";
                break;
            }
        }

        {
            const FileSizeLimit limit(body.size());
            EXPECT_TRUE(replaceFileSafely(target, writer));
        }
        EXPECT_EQ(presets_test::fileBytes(target), body);
        EXPECT_EQ(regularFilesIn(folder), 1);
    }
}

TEST_F(ReplaceFileSafelyTest, ARelativeLinkIsWrittenThroughAndALinkIntoAFolderThatCannotBeWrittenFails)
{
    const auto own = folder.getChildFile("dotfiles").getChildFile("Own.xml");
    ASSERT_TRUE(own.getParentDirectory().createDirectory());
    ASSERT_TRUE(own.replaceWithText("old"));
    const auto link = folder.getChildFile("presets").getChildFile("Own.xml");
    ASSERT_TRUE(link.getParentDirectory().createDirectory());
    std::filesystem::create_symlink("../dotfiles/Own.xml", nativePathOf(link));
    juce::StringArray linkedLayout{"dotfiles", "Own.xml", "Own.xml", "presets"};
    linkedLayout.sort(false);

    EXPECT_TRUE(replaceFileSafely(link, writes("new")));
    EXPECT_TRUE(std::filesystem::is_symlink(nativePathOf(link)));
    EXPECT_EQ(own.loadFileAsString(), "new");
    EXPECT_EQ(fileNames(), linkedLayout);

    // Root may write into any folder whatever its mode.
    if (::geteuid() == 0)
        GTEST_SKIP() << "a folder that cannot be written needs a user other than root";

    std::filesystem::permissions(nativePathOf(own.getParentDirectory()),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(replaceFileSafely(link, writes("newer")));
    std::filesystem::permissions(nativePathOf(own.getParentDirectory()), std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::filesystem::is_symlink(nativePathOf(link)));
    EXPECT_EQ(own.loadFileAsString(), "new");
    EXPECT_EQ(fileNames(), linkedLayout);
}
