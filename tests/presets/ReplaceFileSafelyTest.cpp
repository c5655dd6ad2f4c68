#include "presets/ReplaceFileSafely.h"

#include <gtest/gtest.h>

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

