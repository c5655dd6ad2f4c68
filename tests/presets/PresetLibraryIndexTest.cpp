// The preset library's index, kept between processes: a later process lists from it and reads only the files whose
// stamp changed; an index that cannot be used (corrupt, truncated, foreign, huge, locked, read-only, or something
// other than a plain file in its place) is ignored or set aside and the library read from its files, never hiding
// or inventing a preset; two processes writing at once, and one killed mid-write, leave it usable.
//
// A "process" here is a child of the test runner (ChildTestProcess), which lists the library through an instance
// as a plug-in process does and writes what it listed into a report file.
#include "presets/AppDataFolders.h"
#include "presets/PresetLibraryCache.h"
#include "presets/PresetLibraryIndex.h"
#include "presets/PresetManager.h"
#include "presets/PresetParameterTable.h"
#include "support/ChildTestProcess.h"
#include "support/ImmutableFlag.h"
#include "support/PresetLibrary.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace
{
constexpr int indexedPresetCount = 60;

juce::File indexedPresetFile(const juce::File& folder, int i)
{
    return folder.getChildFile(i % 2 == 0 ? "Even" : "Odd").getChildFile("Preset " + juce::String(i) + ".xml");
}

void writeIndexedPresets(const juce::File& folder, int count)
{
    folder.getChildFile("Even").createDirectory();
    folder.getChildFile("Odd").createDirectory();
    for (int i = 0; i < count; ++i)
        preset_library::writeFile(indexedPresetFile(folder, i), preset_library::presetText(i % 128));
}

// What an instance lists: each preset's name and the WUMP value it holds, in order, and whether it says it is whole.
std::string listingOf(const PresetManager& manager)
{
    std::string text = manager.isListComplete() ? "whole\n" : "cut\n";
    const auto* table = &manager.getPresets();
    for (const auto& entry : *table)
    {
        // The one value a preset here gives (WUMP's).
        std::optional<float> value;
        for (int i = 0; i < 8 && entry.values != nullptr && !value.has_value(); ++i)
            value = entry.values->valueOf(i);
        text += entry.name.toStdString() + "=" + (value.has_value() ? std::to_string(*value) : "none") + "\n";
    }
    return text;
}

// The listing of the library as its files give it, by an instance in this process that never saw an index.
std::string listingFromTheFiles(const presets_test::TemporaryAppData& folders)
{
    // Folders of their own (a link to the library), so this process has read nothing there yet, and no index.
    const auto elsewhere = folders.root.getChildFile("elsewhere " + juce::Uuid().toString());
    const auto user = elsewhere.getChildFile("user");
    const auto presets = presets_test::TemporaryAppData::presetsBelow(user);
    presets.getParentDirectory().createDirectory();
    folders.userPresets().createSymbolicLink(presets, true);
    AppDataFolders::setOverridesForTesting(user, elsewhere.getChildFile("common"));
    std::string text;
    {
        presets_test::PresetTestProcessor processor;
        PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
        if (presets_test::listTakenIn(manager))
            text = listingOf(manager);
    }
    AppDataFolders::setOverridesForTesting(folders.user(), folders.common());
    // Left to the folders' end: the library may still be writing this reading's index there.
    return text;
}

struct ChildReport
{
    bool ran = false;
    std::string first;  // the first list the instance had
    std::string final;  // the list of the reading its construction asked for
    long filesRead = -1;
};

// Runs a process that lists the library of the application-data folders `user` and `common` and ends;
// `sameMomentNs` as the index's rule for it.
ChildReport listInAnotherProcess(const juce::File& user, const juce::File& common, std::int64_t sameMomentNs = 0)
{
    const auto report = user.getSiblingFile("report-" + juce::Uuid().toString());
    ChildTestProcess child("DISABLED_PresetLibraryIndexChild.ListsTheLibrary",
                           {{"WUMP_CHILD_USER", user.getFullPathName().toStdString()},
                            {"WUMP_CHILD_COMMON", common.getFullPathName().toStdString()},
                            {"WUMP_CHILD_REPORT", report.getFullPathName().toStdString()},
                            {"WUMP_CHILD_SAME_MOMENT", std::to_string(sameMomentNs)}});
    ChildReport result;
    result.ran = child.wait();
    const auto lines = juce::StringArray::fromLines(report.loadFileAsString());
    const auto split = lines.indexOf("--");
    if (!result.ran || split < 1 || lines.size() < split + 2)
        return result;
    result.filesRead = lines[0].getLargeIntValue();
    for (int i = 1; i < split; ++i)
        result.first += lines[i].toStdString() + "\n";
    for (int i = split + 1; i < lines.size(); ++i)
        if (lines[i].isNotEmpty())
            result.final += lines[i].toStdString() + "\n";
    report.deleteFile();
    return result;
}

ChildReport listInAnotherProcess(const presets_test::TemporaryAppData& folders, std::int64_t sameMomentNs = 0)
{
    return listInAnotherProcess(folders.user(), folders.common(), sameMomentNs);
}

class PresetLibraryIndexTest : public ::testing::Test
{
protected:
    PresetLibraryIndexTest() { writeIndexedPresets(folders.userPresets(), indexedPresetCount); }

    juce::File index() const { return PresetLibraryIndex::location(); }

    // This process's instance, built now, once it has the list of the reading its construction asked for.
    std::string listHere()
    {
        presets_test::PresetTestProcessor processor;
        PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
        return presets_test::listTakenIn(manager) ? listingOf(manager) : "no list";
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
};
} // namespace

TEST(DISABLED_PresetLibraryIndexChild, ListsTheLibrary)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    AppDataFolders::setOverridesForTesting(juce::File(ChildTestProcess::variable("WUMP_CHILD_USER")),
                                           juce::File(ChildTestProcess::variable("WUMP_CHILD_COMMON")));
    const PresetLibraryIndex::ScopedSameMomentForTesting moment(
        std::stoll(ChildTestProcess::variable("WUMP_CHILD_SAME_MOMENT")));
    std::string first, final;
    {
        presets_test::PresetTestProcessor processor;
        PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
        ASSERT_TRUE(messages::runUntil(
            [&]
            {
                manager.takePublishedList();
                if (first.empty() && manager.hasList())
                    first = listingOf(manager);
                return manager.hasList() && !manager.isRefreshingInBackground();
            }));
        manager.takePublishedList();
        final = listingOf(manager);
    }
    const auto read = PresetLibraryCache::filesReadSoFar();
    ASSERT_TRUE(juce::File(ChildTestProcess::variable("WUMP_CHILD_REPORT"))
                    .replaceWithText(juce::String(read) + "\n" + first + "--\n" + final));
}

TEST(DISABLED_PresetLibraryIndexChild, WritesTheIndexUntilKilled)
{
    PresetLibraryIndex::Change change;
    change.folder = juce::String(ChildTestProcess::variable("WUMP_CHILD_FOLDER"));
    for (int i = 0; i < 20000; ++i)
    {
        PresetLibraryIndex::Row row;
        row.path = "Junk/Junk " + std::to_string(i) + ".xml";
        row.name = "Junk " + std::to_string(i);
        change.rows.push_back(row);
    }
    const juce::File index(ChildTestProcess::variable("WUMP_CHILD_INDEX"));
    const auto key = std::stoull(ChildTestProcess::variable("WUMP_CHILD_KEY"));
    for (int n = 0;; ++n)
    {
        if (n == 1)
        {
            juce::File(ChildTestProcess::variable("WUMP_CHILD_PID_FILE")).replaceWithText(juce::String(::getpid()));
            ChildTestProcess::reportToParent();
        }
        PresetLibraryIndex::store(index, key, {change});
        // Each write's changes differ from the last's, so that every one rewrites its blocks.
        for (auto& row : change.rows)
            ++row.checkedNs;
    }
}

// A later process lists what an earlier one wrote into the index at once, and reads only the files whose stamp
// changed since: one gone, one with the same size and a new time, one with the same time and a new size, one
// replaced by a link to another preset. What it ends with is what the files give.
TEST_F(PresetLibraryIndexTest, ALaterProcessListsFromTheIndexAndReadsOnlyWhatChanged)
{
    const auto firstProcess = listInAnotherProcess(folders);
    ASSERT_TRUE(firstProcess.ran);
    EXPECT_EQ(firstProcess.filesRead, indexedPresetCount);
    ASSERT_TRUE(index().existsAsFile());

    const auto unchanged = listInAnotherProcess(folders);
    EXPECT_EQ(unchanged.filesRead, 0) << "an unchanged library is read again";
    EXPECT_EQ(unchanged.first, firstProcess.final) << "the first list is not the index's";
    EXPECT_EQ(unchanged.final, firstProcess.final);

    const auto setTimes = [](const juce::File& file, std::int64_t modifiedSeconds)
    {
        const timeval times[2] = {{static_cast<time_t>(modifiedSeconds), 0}, {static_cast<time_t>(modifiedSeconds), 0}};
        return ::utimes(file.getFullPathName().toRawUTF8(), times) == 0;
    };
    const auto sameSize = indexedPresetFile(folders.userPresets(), 3);
    const auto sameTime = indexedPresetFile(folders.userPresets(), 4);
    struct stat before;
    ASSERT_EQ(::stat(sameTime.getFullPathName().toRawUTF8(), &before), 0);
    // Same size, new time: WUMP 5 becomes 9.
    preset_library::writeFile(sameSize, preset_library::presetText(9));
    ASSERT_TRUE(setTimes(sameSize, before.st_mtim.tv_sec - 100));
    // Same time, new size: WUMP 4 becomes 100.
    preset_library::writeFile(sameTime, preset_library::presetText(100));
    ASSERT_TRUE(setTimes(sameTime, before.st_mtim.tv_sec));
    ASSERT_TRUE(indexedPresetFile(folders.userPresets(), 6).deleteFile());
    const auto linked = indexedPresetFile(folders.userPresets(), 8);
    ASSERT_TRUE(linked.deleteFile());
    ASSERT_TRUE(indexedPresetFile(folders.userPresets(), 11).createSymbolicLink(linked, true));

    const auto changed = listInAnotherProcess(folders);
    ASSERT_TRUE(changed.ran);
    EXPECT_EQ(changed.filesRead, 3) << "only the changed files and the link are read";
    EXPECT_EQ(changed.final, listingFromTheFiles(folders));
    EXPECT_EQ(changed.final.find("Preset 6="), std::string::npos) << "a gone preset is listed";
    EXPECT_NE(changed.final.find("Preset 3=9"), std::string::npos);
    EXPECT_NE(changed.final.find("Preset 4=100"), std::string::npos);
    EXPECT_NE(changed.final.find("Preset 8=11"), std::string::npos);

    // And the index now holds the library as it is.
    const auto after = listInAnotherProcess(folders);
    EXPECT_EQ(after.filesRead, 0);
    EXPECT_EQ(after.first, changed.final);
}

// A file whose last change lies within the moment of its reading may change again with the same stamp: the next
// process reads it again, whatever the index says. (Its time set ahead stands for a change within that moment.)
TEST_F(PresetLibraryIndexTest, AFileChangedWithinTheMomentOfItsReadingIsReadAgain)
{
    const auto ahead = indexedPresetFile(folders.userPresets(), 7);
    const auto later = static_cast<time_t>(::time(nullptr) + 3600);
    const timeval times[2] = {{later, 0}, {later, 0}};
    ASSERT_EQ(::utimes(ahead.getFullPathName().toRawUTF8(), times), 0);

    ASSERT_TRUE(listInAnotherProcess(folders).ran);
    const auto next = listInAnotherProcess(folders);
    ASSERT_TRUE(next.ran);
    EXPECT_EQ(next.filesRead, 1);
    EXPECT_EQ(next.final, listingFromTheFiles(folders));
}

// Rows the index holds of files that are not there (or not presets) are never listed once the walk is done, and
// a preset the index lacks is listed.
TEST_F(PresetLibraryIndexTest, AnIndexNeverHidesNorInventsAPreset)
{
    ASSERT_TRUE(listInAnotherProcess(folders).ran);
    // A row for a preset file that never was, as good as any other, written as a process writes.
    presets_test::PresetTestProcessor processor;
    const auto key = PresetLibraryIndex::tableKeyOf(PresetParameterTable::idsOf(processor.apvts));
    const auto folder = folders.userPresets().getFullPathName();
    const auto held = PresetLibraryIndex::load(index(), folder, key);
    ASSERT_TRUE(held.found);
    std::optional<PresetLibraryIndex::Row> ghost;
    for (const auto& block : held.blocks)
        PresetLibraryIndex::forEachRow(block,
                                       [&](PresetLibraryIndex::Row&& row, bool)
                                       {
                                           if (row.path == "Even/Preset 0.xml")
                                               ghost = std::move(row);
                                       });
    ASSERT_TRUE(ghost.has_value());
    ghost->path = "Even/Ghost.xml";
    ghost->name = "Ghost";
    ghost->stamp.inode += 100000;
    PresetLibraryIndex::Change change;
    change.folder = folder;
    change.rows.push_back(*ghost);
    ASSERT_TRUE(PresetLibraryIndex::store(index(), key, {change}));
    preset_library::writeFile(folders.userPresets().getChildFile("New.xml"), preset_library::presetText(1));

    const auto next = listInAnotherProcess(folders);
    EXPECT_EQ(next.final, listingFromTheFiles(folders));
    EXPECT_EQ(next.final.find("Ghost"), std::string::npos);
    EXPECT_NE(next.final.find("New=1"), std::string::npos);
}

namespace
{
enum class Spoil
{
    garbage,
    truncated,
    foreignApplication,
    foreignVersion,
    huge,
    folder,
    linkToDevice,
    linkToFile,
    fifo,
    device,
    locked,
    readOnly,
};

struct SpoilCase
{
    const char* name;
    Spoil spoil;
    bool setAside; // moved out of the way (else left as it is and ignored)
};

} // namespace

// Each way an index can be unusable: the library is listed from its files, whole and right; nothing outside the
// index's place is touched or followed; what is set aside is moved out of the way and a good index made anew.
TEST_F(PresetLibraryIndexTest, AnUnusableIndexIsIgnoredOrSetAsideAndTheLibraryReadFromItsFiles)
{
    const SpoilCase cases[] = {
        {"garbage", Spoil::garbage, true},
        {"truncated", Spoil::truncated, true},
        {"foreign application", Spoil::foreignApplication, true},
        {"foreign version", Spoil::foreignVersion, true},
        {"huge", Spoil::huge, true},
        {"folder", Spoil::folder, true},
        {"link to a device", Spoil::linkToDevice, true},
        {"link to a file", Spoil::linkToFile, true},
        {"fifo", Spoil::fifo, true},
        {"device", Spoil::device, true},
        {"locked", Spoil::locked, false},
        {"read-only", Spoil::readOnly, false},
    };
    const auto expected = listingFromTheFiles(folders);
    ASSERT_NE(expected.find("Preset 59="), std::string::npos);
    const auto outside = folders.root.getChildFile("outside.txt");

    int number = 0;
    for (const auto& spoilCase : cases)
    {
        SCOPED_TRACE(spoilCase.name);
        // Folders of the case's own (the library through a link), which this process has not read yet, and an
        // index of their own beside them.
        const auto caseRoot = folders.root.getChildFile("case " + juce::String(++number));
        const auto user = caseRoot.getChildFile("user"), common = caseRoot.getChildFile("common");
        const auto presets = presets_test::TemporaryAppData::presetsBelow(user);
        presets.getParentDirectory().createDirectory();
        ASSERT_TRUE(folders.userPresets().createSymbolicLink(presets, true));
        AppDataFolders::setOverridesForTesting(user, common);
        const auto index = PresetLibraryIndex::location();
        const auto path = index.getFullPathName().toStdString();

        // A good index of this library, to spoil.
        ASSERT_TRUE(listInAnotherProcess(user, common).ran);
        const auto good = caseRoot.getChildFile("good.sqlite");
        ASSERT_TRUE(index.copyFileTo(good));
        for (const auto& entry : std::filesystem::directory_iterator(index.getParentDirectory().getFullPathName().toStdString()))
            std::filesystem::remove_all(entry.path());
        outside.replaceWithText("not the index");

        sqlite3* holder = nullptr;
        bool immutable = false;
        switch (spoilCase.spoil)
        {
            case Spoil::garbage:
                index.replaceWithText(juce::String::repeatedString("not a database ", 1000));
                break;
            case Spoil::truncated:
            {
                juce::MemoryBlock bytes;
                good.loadFileAsData(bytes);
                index.replaceWithData(bytes.getData(), bytes.getSize() / 3);
                break;
            }
            case Spoil::foreignApplication:
            case Spoil::foreignVersion:
            {
                good.copyFileTo(index);
                ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
                sqlite3_exec(holder,
                             spoilCase.spoil == Spoil::foreignVersion ? "PRAGMA user_version=99"
                                                                      : "PRAGMA application_id=1234",
                             nullptr, nullptr, nullptr);
                sqlite3_close(holder);
                holder = nullptr;
                break;
            }
            case Spoil::huge:
                good.copyFileTo(index);
                ASSERT_EQ(::truncate(path.c_str(), PresetLibraryIndex::maxIndexBytes + 4096), 0); // sparse
                break;
            case Spoil::folder:
                index.createDirectory();
                break;
            case Spoil::linkToDevice:
                juce::File("/dev/zero").createSymbolicLink(index, true);
                break;
            case Spoil::linkToFile:
                outside.createSymbolicLink(index, true);
                break;
            case Spoil::fifo:
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
            case Spoil::device:
                if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) // as /dev/zero
                {
                    std::cout << "no device node can be made here: the case is skipped\n";
                    continue;
                }
                break;
            case Spoil::locked:
                good.copyFileTo(index);
                ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
                // An exclusive lock, held: nobody else reads or writes the index meanwhile.
                ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=DELETE; "
                                               "BEGIN EXCLUSIVE; DELETE FROM blocks;",
                                       nullptr, nullptr, nullptr),
                          SQLITE_OK);
                break;
            case Spoil::readOnly:
                good.copyFileTo(index);
                index.setReadOnly(true);
                immutable = test_support::setImmutableFlag(index, true);
                if (!immutable && ::geteuid() == 0)
                {
                    std::cout << "no read-only file can be made here for root: the case is skipped\n";
                    continue;
                }
                break;
        }
        const auto setAsideBefore = PresetLibraryIndex::setAsideSoFar();

        // Listed in this process (its first look at the case's folders), and in another.
        EXPECT_EQ(listHere(), expected);
        const auto other = listInAnotherProcess(user, common);
        EXPECT_EQ(other.final, expected);
        EXPECT_EQ(other.first, expected) << "a list from a spoilt index";

        if (holder != nullptr)
            sqlite3_close(holder);
        if (immutable)
            test_support::setImmutableFlag(index, false);
        if (index.existsAsFile())
            index.setReadOnly(false);

        EXPECT_EQ(outside.loadFileAsString(), "not the index");
        EXPECT_EQ(PresetLibraryIndex::setAsideSoFar() > setAsideBefore, spoilCase.setAside);
        if (spoilCase.setAside)
        {
            // A good index was made in its place: the next process reads nothing.
            EXPECT_TRUE(index.existsAsFile() && !index.isSymbolicLink());
            const auto next = listInAnotherProcess(user, common);
            EXPECT_EQ(next.filesRead, 0);
            EXPECT_EQ(next.final, expected);
        }
        AppDataFolders::setOverridesForTesting(folders.user(), folders.common());
    }
}

// Two processes that read the library for the first time at once both write the index; it ends usable and whole.
TEST_F(PresetLibraryIndexTest, TwoProcessesWritingTheIndexAtOnceLeaveItWhole)
{
    for (int i = 0; i < 200; ++i)
        preset_library::writeFile(folders.userPresets().getChildFile("More " + juce::String(i) + ".xml"),
                                  preset_library::presetText(i % 128));
    const auto expected = listingFromTheFiles(folders);
    for (int round = 0; round < 3; ++round)
    {
        index().getParentDirectory().deleteRecursively();
        ChildReport one, two;
        std::thread first([&] { one = listInAnotherProcess(folders); });
        std::thread second([&] { two = listInAnotherProcess(folders); });
        first.join();
        second.join();
        EXPECT_EQ(one.final, expected);
        EXPECT_EQ(two.final, expected);
        const auto next = listInAnotherProcess(folders);
        EXPECT_EQ(next.filesRead, 0);
        EXPECT_EQ(next.first, expected);
    }
}

// A process killed while it writes the index leaves it as it was before that write: usable, and never a list
// other than the files'.
TEST_F(PresetLibraryIndexTest, AProcessKilledMidWriteLeavesTheIndexUsable)
{
    ASSERT_TRUE(listInAnotherProcess(folders).ran);
    const auto expected = listingFromTheFiles(folders);
    const auto file = index();
    const auto key = PresetLibraryIndex::tableKeyOf({"wump", "buzz", "mix", "in_gain", "bypass", "softClip",
                                                     "auto_gain", "in_hp_slope"});

    for (int round = 0; round < 3; ++round)
    {
        // A fresh process (not a fork of this one, whose other threads may hold the allocator's locks), writing
        // large changes one after another until it is killed in the middle of one.
        const auto pidFile = folders.root.getChildFile("writer.pid");
        pidFile.deleteFile();
        ChildTestProcess writer("DISABLED_PresetLibraryIndexChild.WritesTheIndexUntilKilled",
                                {{"WUMP_CHILD_INDEX", file.getFullPathName().toStdString()},
                                 {"WUMP_CHILD_FOLDER", folders.userPresets().getFullPathName().toStdString()},
                                 {"WUMP_CHILD_KEY", std::to_string(key)},
                                 {"WUMP_CHILD_PID_FILE", pidFile.getFullPathName().toStdString()}});
        ASSERT_TRUE(writer.waitForReport());
        const auto pid = static_cast<pid_t>(pidFile.loadFileAsString().getIntValue());
        ASSERT_GT(pid, 0);
        ::usleep(static_cast<useconds_t>(20000 * round));
        ::kill(pid, SIGKILL);
        writer.wait();

        const auto next = listInAnotherProcess(folders);
        EXPECT_EQ(next.final, expected);
        EXPECT_EQ(next.first, expected) << "rows of files that are not there were listed";
        EXPECT_EQ(next.filesRead, 0) << "the index was lost";
    }
}
