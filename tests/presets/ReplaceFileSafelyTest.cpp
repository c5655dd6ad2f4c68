/*
 * Tests replaceFileSafely, which writes a file's body through a callback handed an output stream
 * and reports success as a bool. Each test gets a fresh folder with a unique name under the
 * temporary directory, made in the constructor and deleted in the destructor. After each save,
 * fileNames lists everything left in that folder, recursively and sorted, so a test can check both
 * the target's content and that no temporary file is left. The cases cover a new file, an
 * overwrite, a writer that fails part way, targets that cannot be written, and the removal of
 * temporaries left by a save that was killed.
 */
#include "presets/ReplaceFileSafely.h"
#include "presets/NativePath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class ReplaceFileSafelyTest : public ::testing::Test
{
protected:
    ReplaceFileSafelyTest() { folder.createDirectory(); }
    // false: links inside the folder, such as the one the last test makes, are deleted as links
    // and not followed.
    ~ReplaceFileSafelyTest() override { folder.deleteRecursively(false); }

    static std::function<bool(juce::OutputStream&)> writes(const juce::String& text)
    {
        // Writes UTF-8 with no byte order mark and no line-ending conversion, so the file holds
        // exactly the given text; the writer returns whether the stream took it.
        return [text](juce::OutputStream& out) { return out.writeText(text, false, false, nullptr); };
    }

    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        // Recursive, so a file inside a subfolder (inside.txt) is listed too; links are listed as
        // entries and never descended through.
        for (const auto& file :
             folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            names.add(file.getFileName());
        // Case-sensitive sort: names that differ only in case stay distinct, and the expected
        // arrays, sorted the same way, compare element by element.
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

    // The only name left afterwards is the target itself, so whatever was written on the way there
    // is gone.
    EXPECT_TRUE(replaceFileSafely(target, writes("<a/>")));
    EXPECT_EQ(target.loadFileAsString(), "<a/>");
    EXPECT_EQ(fileNames(), juce::StringArray("Fresh.xml"));
}

TEST_F(ReplaceFileSafelyTest, ReplacesAnExistingFileWhole)
{
    const auto target = folder.getChildFile("Old.xml");
    target.replaceWithText("a much longer text than the new one");

    // Replacing a longer text with a shorter one shows that no old bytes remain past the new end.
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
        // Returning false after some bytes went out is how a writer reports failure part way
        // through.
        return false;
    };

    // The refusal leaves the old content in place and no partial file beside it.
    EXPECT_FALSE(replaceFileSafely(target, failing));
    EXPECT_EQ(target.loadFileAsString(), "the user's preset");
    EXPECT_EQ(fileNames(), juce::StringArray("Keep.xml"));
}

TEST_F(ReplaceFileSafelyTest, RefusesWhatCannotBeWritten)
{
    // A folder that does not exist is not created.
    const auto missing = folder.getChildFile("gone").getChildFile("Lost.xml");
    EXPECT_FALSE(replaceFileSafely(missing, writes("x")));
    // The save does not create the missing parent folder.
    EXPECT_FALSE(missing.getParentDirectory().exists());

    // A directory in the way stays a directory, with its contents.
    const auto inTheWay = folder.getChildFile("Dir.xml");
    inTheWay.getChildFile("inside.txt").create();
    // A directory at the target path is neither removed nor replaced, and its contents are kept.
    EXPECT_FALSE(replaceFileSafely(inTheWay, writes("x")));
    EXPECT_TRUE(inTheWay.getChildFile("inside.txt").existsAsFile());

    // An empty File and a missing writer are refused too, and the listing at the end shows that
    // none of these cases left a file.
    EXPECT_FALSE(replaceFileSafely(juce::File(), writes("x")));
    EXPECT_FALSE(replaceFileSafely(folder.getChildFile("NoWriter.xml"), nullptr));
    EXPECT_EQ(fileNames(), juce::StringArray({"Dir.xml", "inside.txt"}));
}

TEST_F(ReplaceFileSafelyTest, TheNextSaveRemovesTemporariesAKilledSaveLeftAndNothingElse)
{
    // What a save killed part way leaves: a temporary named as the writer names them.
    const juce::String ours[] = {".0123456789abcdef0123456789abcdef.tmp", ".fedcba9876543210fedcba9876543210.tmp"};
    // Names the writer never gives, and a temporary of a save that may still be under way.
    const juce::String others[] = {
        "notes.tmp", ".0123456789abcdef0123456789abcde.tmp", ".0123456789ABCDEF0123456789ABCDEF.tmp",
        ".0123456789abcdef0123456789abcdef.tmp.xml", "0123456789abcdef0123456789abcdef.tmp",
        ".0123456789abcdef0123456789abcdeg.tmp", ".00000000000000000000000000000000.tmp~"};
    const juce::String fresh = ".11111111111111111111111111111111.tmp";
    const juce::String folderNamedLikeOne = ".22222222222222222222222222222222.tmp";
    const juce::String linkNamedLikeOne = ".33333333333333333333333333333333.tmp";

    // Moves both the access and modification times back by the given amount; AT_SYMLINK_NOFOLLOW
    // changes a link's own times, not those of the file it points to.
    const auto age = [this](const juce::String& name, std::chrono::seconds by)
    {
        const auto path = nativePathOf(folder.getChildFile(name));
        const auto when = std::chrono::system_clock::now() - by;
        const timespec times[2] = {{std::chrono::system_clock::to_time_t(when), 0},
                                   {std::chrono::system_clock::to_time_t(when), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    // The test expects names matching the writer's pattern to count as left over at 120 seconds
    // old but not at 20, so the cut-off lies between the two.
    const auto oldEnough = std::chrono::seconds(120);
    for (const auto& name : ours)
    {
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText("half a prese"));
        age(name, oldEnough);
    }
    for (const auto& name : others)
    {
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText("the user's"));
        age(name, oldEnough);
    }
    ASSERT_TRUE(folder.getChildFile(fresh).replaceWithText("a save under way"));
    age(fresh, std::chrono::seconds(20));
    ASSERT_TRUE(folder.getChildFile(folderNamedLikeOne).createDirectory());
    age(folderNamedLikeOne, oldEnough);
    // The link points at notes.tmp, an entry the save must keep, so a sweep that followed links
    // would make that file go missing.
    std::filesystem::create_symlink("notes.tmp", nativePathOf(folder.getChildFile(linkNamedLikeOne)));
    age(linkNamedLikeOne, oldEnough);

    // Saving an unrelated file is what triggers the sweep.
    EXPECT_TRUE(replaceFileSafely(folder.getChildFile("Saved.xml"), writes("<a/>")));

    // Expected: only the two temporaries in ours are gone; the fresh one, the folder, the link and
    // every one of the others remain.
    juce::StringArray expected{"Saved.xml", fresh, folderNamedLikeOne, linkNamedLikeOne};
    for (const auto& name : others)
        expected.add(name);
    expected.sort(false);
    EXPECT_EQ(fileNames(), expected);
}
