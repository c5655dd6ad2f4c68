// The image of a walk's list that the next processes map as their first list: the list it gives is the walk's,
// entry for entry (names, folders, files, origin, order, values, the file index, the digest), while only the
// entries looked at are made; an image that is not whole, not ours, for another library or not a plain file is
// never used; and lists made from one on several threads at once are made once.
#include "presets/PresetLibraryCache.h"
#include "presets/PresetLibraryIndex.h"
#include "presets/PresetListImage.h"
#include "presets/PresetListOrder.h"
#include "presets/PresetScan.h"
#include "support/PresetLibrary.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using presets_test::describe;

constexpr std::uint64_t libraryKey = 0x1234abcd5678ef90ull;

class PresetListImageTest : public ::testing::Test
{
protected:
    PresetListImageTest()
    {
        const auto write = [](const juce::File& file, int wump)
        {
            file.getParentDirectory().createDirectory();
            preset_library::writeFile(file, preset_library::presetText(wump));
        };
        int wump = 0;
        for (const auto* path : {"INIT.xml", "Pad.xml", "Shared.xml", "Keys/Lead.xml", "Keys/Pad.xml"})
            write(folders.factoryPresets().getChildFile(path), ++wump);
        for (const auto* path : {"init.xml", "shared.xml", "Zebra.xml", "zebra.xml", "A/B/C/Deep.xml", "A/Deep.xml",
                                 "\xc3\x89"
                                 "clair.xml",
                                 "eclair.xml", "Drums/Kick.xml", "Drums/kick 2.xml"})
            write(folders.userPresets().getChildFile(path), ++wump);
        // Enough presets beside them that the list is made in several chunks.
        for (int i = 0; i < 1200; ++i)
            write(folders.userPresets().getChildFile("Many/Preset " + juce::String(i) + ".xml"), i % 100);
    }

    PresetList walk()
    {
        PresetScan scan(cache, *table);
        std::vector<PresetEntry> entries;
        const auto factory = scan.addFolder(entries, folders.factoryPresets(), true);
        const auto user = scan.addFolder(entries, folders.userPresets(), false);
        PresetListOrder::sort(entries);
        return PresetList(std::move(entries), factory && user, 1);
    }

    PresetList fromImage(PresetLibraryCache& values, std::shared_ptr<const PresetListImage> image)
    {
        const auto valuesTable = values.tableFor(processor.apvts);
        return PresetList::fromImage(std::move(image),
                                     {folders.factoryPresets(), folders.userPresets(),
                                      values.valuesFromIndex(*valuesTable, folders.factoryPresets(), index),
                                      values.valuesFromIndex(*valuesTable, folders.userPresets(), index), valuesTable},
                                     7);
    }

    bool writeImage(const PresetList& list)
    {
        return PresetListImage::write(imageFile, libraryKey, list, list.digest(), folders.factoryPresets(),
                                      folders.userPresets());
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
    presets_test::PresetTestProcessor processor;
    PresetLibraryCache cache;
    const std::shared_ptr<const PresetParameterTable> table = cache.tableFor(processor.apvts);
    const juce::File index = folders.root.getChildFile("index.sqlite");
    const juce::File imageFile = PresetListImage::fileFor(index, libraryKey);
};

} // namespace

TEST_F(PresetListImageTest, TheImagesListIsTheWalksListEntryForEntry)
{
    const auto walked = walk();
    ASSERT_EQ(walked.size(), 1213); // two factory presets shadowed
    ASSERT_TRUE(writeImage(walked));

    const auto image = PresetListImage::open(imageFile, libraryKey);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->digest(), walked.digest());
    PresetLibraryCache fresh;
    const auto readBefore = PresetLibraryCache::filesReadSoFar();
    const auto listed = fromImage(fresh, image);
    EXPECT_EQ(listed.size(), walked.size());
    EXPECT_EQ(listed.isComplete(), walked.isComplete());
    EXPECT_EQ(listed.generation(), 7u);

    // The file index and the name look-ups answer as the walk's list does, before any entry was looked at in order.
    for (int place = 0; place < walked.size(); place += 97)
    {
        const auto& entry = walked.entries()[static_cast<size_t>(place)];
        EXPECT_EQ(listed.indexOfFile(entry.file), place) << describe(entry);
        EXPECT_EQ(listed.placesNamed(entry.name), walked.placesNamed(entry.name)) << describe(entry);
    }
    EXPECT_EQ(listed.indexOfFile(folders.userPresets().getChildFile("Gone.xml")), -1);

    // Every entry, its values made lazily (from its file: there is no index here) as the walk read them.
    EXPECT_EQ(describe(listed), describe(walked));
    EXPECT_EQ(listed.digest(), walked.digest());
    EXPECT_EQ(PresetLibraryCache::filesReadSoFar(), readBefore);
    for (int place = 0; place < walked.size(); ++place)
        EXPECT_EQ(listed.entries()[static_cast<size_t>(place)].values->stamp(),
                  walked.entries()[static_cast<size_t>(place)].values->stamp());

    // A list changed from it (a save) is a list of its own: its digest is made from what it holds.
    auto entry = walked.entries()[3];
    entry.file = folders.userPresets().getChildFile("Saved.xml");
    entry.name = "Saved";
    entry.folder = {};
    const auto saved = listed.withEntry(entry, {}, 8);
    ASSERT_TRUE(saved.has_value());
    EXPECT_NE(saved->first.digest(), listed.digest());
    EXPECT_EQ(saved->first.size(), listed.size() + 1);
    EXPECT_EQ(saved->first.indexOfFile(entry.file), saved->second);
}

// Many threads look at a list taken from an image at once (the menu's shaping, the message thread's look-ups): each
// chunk is made once, and every thread sees it whole.
TEST_F(PresetListImageTest, AListFromAnImageIsMadeOnceWhereThreadsLookAtOnce)
{
    const auto walked = walk();
    ASSERT_TRUE(writeImage(walked));
    PresetLibraryCache fresh;
    const auto listed = fromImage(fresh, PresetListImage::open(imageFile, libraryKey));
    const auto expected = describe(walked);
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back(
            [&, t]
            {
                // From different ends, so that the threads meet in the middle.
                std::vector<std::string> lines(expected.size());
                for (size_t i = 0; i < lines.size(); ++i)
                {
                    const auto place = t % 2 == 0 ? i : lines.size() - 1 - i;
                    lines[place] = describe(listed.entries()[place]);
                }
                seen[t] = std::move(lines);
            });
    for (auto& thread : threads)
        thread.join();
    for (const auto& lines : seen)
        EXPECT_EQ(lines, expected);
    // The same values, made once: each entry's values are one object, whichever thread made them.
    for (size_t place = 0; place < expected.size(); place += 50)
        EXPECT_EQ(listed.entries()[place].values.get(), listed.entries()[place].values.get());
}

namespace
{
struct BadImage
{
    const char* what;
    std::function<void(std::string& bytes)> spoil;
};

void putWord(std::string& bytes, size_t at, std::uint64_t word)
{
    std::memcpy(bytes.data() + at, &word, 8);
}
} // namespace

// An image that is not whole as written, not of this layout or build, for another library, or whose places or texts
// lie outside it is never used; nor is anything in its place that is no plain file. None of them is changed.
TEST_F(PresetListImageTest, AnImageThatIsNotWholeOrNotOursIsNeverUsed)
{
    const auto walked = walk();
    ASSERT_TRUE(writeImage(walked));
    ASSERT_NE(PresetListImage::open(imageFile, libraryKey), nullptr);
    EXPECT_EQ(PresetListImage::open(imageFile, libraryKey + 1), nullptr) << "another library's";
    juce::MemoryBlock good;
    ASSERT_TRUE(imageFile.loadFileAsData(good));
    std::string bytes(static_cast<const char*>(good.getData()), good.getSize());

    const BadImage cases[] = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"cut short", [](std::string& b) { b.resize(b.size() / 2 / 8 * 8); }},
        {"cut short by a byte", [](std::string& b) { b.pop_back(); }},
        {"a byte changed", [](std::string& b) { b[b.size() / 2] ^= 0x20; }},
        {"the last text byte changed", [](std::string& b) { b[b.size() - 9] ^= 0x01; }},
        {"another mark", [](std::string& b) { b[0] = 'X'; }},
        {"another layout", [](std::string& b) { b[8] = 9; }},
        {"another build's hashes", [](std::string& b) { putWord(b, 24, 12345); }},
        {"a count past its end", [](std::string& b) { putWord(b, 40, std::uint64_t{1} << 60); }},
        {"a text size past its end", [](std::string& b) { putWord(b, 56, std::uint64_t{1} << 40); }},
        {"not the size it says", [](std::string& b) { b.append(8, '\0'); }},
        {"not an image", [](std::string& b) { b = std::string(4096, 'x'); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto spoilt = bytes;
        c.spoil(spoilt);
        ASSERT_TRUE(imageFile.replaceWithData(spoilt.data(), spoilt.size()));
        EXPECT_EQ(PresetListImage::open(imageFile, libraryKey), nullptr);
        EXPECT_EQ(imageFile.getSize(), static_cast<juce::int64>(spoilt.size()));
    }

    // Things that are no plain file in its place: not opened (nor waited on), not replaced by a write.
    const auto elsewhere = folders.root.getChildFile("elsewhere.image");
    ASSERT_TRUE(elsewhere.replaceWithData(bytes.data(), bytes.size()));
    const struct
    {
        const char* what;
        std::function<bool()> make;
    } things[] = {
        {"a link to a good image", [&] { return elsewhere.createSymbolicLink(imageFile, true); }},
        {"a named pipe", [&] { return ::mkfifo(imageFile.getFullPathName().toRawUTF8(), 0644) == 0; }},
        {"a folder", [&] { return imageFile.createDirectory().wasOk(); }},
    };
    for (const auto& thing : things)
    {
        SCOPED_TRACE(thing.what);
        imageFile.deleteRecursively();
        ASSERT_TRUE(thing.make());
        EXPECT_EQ(PresetListImage::open(imageFile, libraryKey), nullptr);
        EXPECT_FALSE(writeImage(walked));
        struct stat status
        {
        };
        ASSERT_EQ(::lstat(imageFile.getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_FALSE(S_ISREG(status.st_mode));
    }
    imageFile.deleteRecursively();
    // Nothing is left beside it by the writes refused.
    EXPECT_EQ(index.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*.new-*"), 0);
}

// A writer killed mid-write leaves its unfinished file: the next write takes it away once that process is gone, and
// never one of a writer still alive.
TEST_F(PresetListImageTest, AnUnfinishedFileOfAWriterThatEndedIsTakenAwayByTheNextWrite)
{
    const auto walked = walk();
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);
    const auto unfinishedOf = [this](pid_t pid)
    { return imageFile.getSiblingFile(imageFile.getFileName() + ".new-" + juce::String(pid) + "-7"); };
    ASSERT_TRUE(unfinishedOf(gone).replaceWithText("half an image"));
    ASSERT_TRUE(unfinishedOf(::getpid()).replaceWithText("being written"));

    ASSERT_TRUE(writeImage(walked));
    EXPECT_FALSE(unfinishedOf(gone).exists());
    EXPECT_TRUE(unfinishedOf(::getpid()).exists());
    EXPECT_NE(PresetListImage::open(imageFile, libraryKey), nullptr);
}

// A list whose files do not lie below the preset folders of their origin is not written: an image never names a
// file elsewhere.
TEST_F(PresetListImageTest, AListOfFilesElsewhereIsNotWritten)
{
    auto entries = walk().entries().toVector();
    entries[2].file = folders.root.getChildFile("elsewhere/Pad.xml");
    EXPECT_FALSE(writeImage(PresetList(std::move(entries), true, 1)));
    EXPECT_FALSE(imageFile.exists());
}
