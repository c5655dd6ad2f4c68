// Processes that open the same preset folders at once share one walk of them: one walks, the others take what it
// found from the index. A walk begun before a process asked never answers it; a walker that dies or stands still
// never holds the others up; a reading that waits for another process's walk stops as soon as nobody wants it.
//
// A "process" here is a child of the test runner (ChildTestProcess) that lists the library through an instance as a
// plug-in process does and writes the walks it made and the list it ended with into a report file. A child told
// to hold its walk stands still as it is about to open the second subfolder of the user folder, the first one
// walked whole (its path written beside the report), until the test lets it go on (a byte through a FIFO).
#include "presets/AppDataFolders.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetLibraryIndex.h"
#include "presets/PresetManager.h"
#include "presets/PresetWalkLease.h"
#include "support/ChildTestProcess.h"
#include "support/PresetLibrary.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

namespace WUMP_UNIT_ID
{
namespace
{
constexpr int presetCount = 40;
// What a test waits for a child's word or end: a process listing a small library, on a busy machine under the
// sanitizers.
constexpr int childLimitMs = presets_test::readingLimitMs;
// Long enough that a waiting child never gives up on a walker that stands still while a test runs.
constexpr int neverGiveUpMs = 20 * 60 * 1000;

// The names an instance lists, in order, and whether it says the list is whole.
std::string listingOf(const PresetManager& manager)
{
    std::string text = manager.isListComplete() ? "whole\n" : "cut\n";
    for (const auto& entry : manager.getPresets())
        text += entry.name.toStdString() + "\n";
    return text;
}

struct ChildReport
{
    bool ran = false;
    long walks = -1;
    long images = -1;  // first lists taken from an image of another process's walk
    std::string first; // its first list
    std::string final; // the list of the reading its construction asked for
};

// Where a child writes its first list, beside its report.
juce::File firstListOf(const juce::File& report)
{
    return report.getSiblingFile(report.getFileName() + ".first");
}

// A child listing the library of the test's folders. Reports 'f' once it has a first list, and, where told to hold
// its walk, 'w' once the walk stands still.
class ListingChild
{
public:
    struct Options
    {
        bool holdWalk = false;
        int hungAfterMs = 0; // 0: as the program has it
        // Holds the walk as it is about to look at the folders (made ready), instead of mid-walk.
        bool holdBeforeLooking = false;
    };

    ListingChild(const TemporaryAppData& folders, Options options)
        : report(folders.root.getChildFile("report-" + juce::Uuid().toString())),
          walked(report.getSiblingFile(report.getFileName() + ".walked")),
          fifo(report.getSiblingFile(report.getFileName() + ".fifo"))
    {
        if (options.holdWalk || options.holdBeforeLooking)
            ::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600);
        child = std::make_unique<ChildTestProcess>(
            "DISABLED_PresetWalkLeaseChild.ListsTheLibrary",
            std::map<std::string, std::string>{
                {"WUMP_CHILD_USER", folders.user().getFullPathName().toStdString()},
                {"WUMP_CHILD_COMMON", folders.common().getFullPathName().toStdString()},
                {"WUMP_CHILD_REPORT", report.getFullPathName().toStdString()},
                {"WUMP_CHILD_HOLD", options.holdWalk ? fifo.getFullPathName().toStdString() : ""},
                {"WUMP_CHILD_HOLD_READY", options.holdBeforeLooking ? fifo.getFullPathName().toStdString() : ""},
                {"WUMP_CHILD_WALKED", walked.getFullPathName().toStdString()},
                {"WUMP_CHILD_HUNG_AFTER", std::to_string(options.hungAfterMs)}});
    }

    ~ListingChild()
    {
        signal(SIGKILL);
        child->wait();
    }

    bool hasFirstList() { return child->waitForReport('f', childLimitMs); }
    bool isHoldingItsWalk() { return child->waitForReport('w', childLimitMs); }
    bool isHoldingItsWalkReady() { return child->waitForReport('r', childLimitMs); }
    // The subfolder the held walk has walked whole.
    juce::File walkedFolder() const { return juce::File(walked.loadFileAsString()); }
    void letTheWalkGoOn() const
    {
        const int end = ::open(fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        if (end >= 0)
        {
            (void)!::write(end, "1", 1);
            ::close(end);
        }
    }
    // Sends the child a signal; false when it has ended and been waited for already.
    bool signal(int number) const { return child->processId() > 0 && ::kill(child->processId(), number) == 0; }

    ChildReport end()
    {
        ChildReport result;
        result.ran = child->waitWithin(childLimitMs);
        const auto lines = juce::StringArray::fromLines(report.loadFileAsString());
        if (!result.ran || lines.isEmpty())
            return result;
        result.walks = lines[0].getLargeIntValue();
        result.images = lines[1].getLargeIntValue();
        for (int i = 2; i < lines.size(); ++i)
            if (lines[i].isNotEmpty())
                result.final += lines[i].toStdString() + "\n";
        for (const auto& line : juce::StringArray::fromLines(firstListOf(report).loadFileAsString()))
            if (line.isNotEmpty())
                result.first += line.toStdString() + "\n";
        return result;
    }

private:
    const juce::File report, walked, fifo;
    std::unique_ptr<ChildTestProcess> child;
};

ChildReport listInAnotherProcess(const TemporaryAppData& folders)
{
    ListingChild child(folders, {});
    return child.end();
}

class PresetWalkLeaseTest : public ::testing::Test
{
protected:
    PresetWalkLeaseTest()
    {
        for (const auto* sub : {"Even", "Odd"})
            folders.userPresets().getChildFile(sub).createDirectory();
        for (int i = 0; i < presetCount; ++i)
            preset_library::writeFile(folders.userPresets()
                                          .getChildFile(i % 2 == 0 ? "Even" : "Odd")
                                          .getChildFile("Preset " + juce::String(i) + ".xml"),
                                      preset_library::presetText(i % 128));
    }

    // A first process writes the index of the library, as the processes before any of a test's have.
    void SetUp() override
    {
        const auto first = listInAnotherProcess(folders);
        ASSERT_TRUE(first.ran);
        ASSERT_EQ(first.walks, 1);
        ASSERT_TRUE(PresetLibraryIndex::location().existsAsFile());
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    TemporaryAppData folders;
};
} // namespace

TEST(DISABLED_PresetWalkLeaseChild, ListsTheLibrary)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File user(ChildTestProcess::variable("WUMP_CHILD_USER"));
    AppDataFolders::setOverridesForTesting(user, juce::File(ChildTestProcess::variable("WUMP_CHILD_COMMON")));
    // The files were written just before: the index's rows of them are trusted all the same.
    const PresetLibraryIndex::ScopedSameMomentForTesting moment(0);
    std::optional<PresetWalkLease::ScopedHungAfterForTesting> patience;
    if (const auto ms = std::stoi(ChildTestProcess::variable("WUMP_CHILD_HUNG_AFTER")); ms > 0)
        patience.emplace(ms);

    std::optional<PresetLibrary::ScopedWalkWatchForTesting> hold;
    const auto fifo = ChildTestProcess::variable("WUMP_CHILD_HOLD");
    const auto readyFifo = ChildTestProcess::variable("WUMP_CHILD_HOLD_READY");
    const auto waitForTheWord = [](const std::string& path)
    {
        const int end = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char byte = 0;
        (void)!::read(end, &byte, 1);
        ::close(end);
    };
    if (!readyFifo.empty())
        hold.emplace(nullptr,
                     [&]
                     {
                         ChildTestProcess::reportToParent('r');
                         waitForTheWord(readyFifo);
                     });
    const auto userPresets = TemporaryAppData::presetsBelow(user).getFullPathName();
    juce::File firstSubfolder;
    if (!fifo.empty())
        hold.emplace(
            [&](const juce::File& folder)
            {
                if (folder.getParentDirectory().getFullPathName() != userPresets)
                    return;
                if (firstSubfolder == juce::File())
                {
                    firstSubfolder = folder;
                    return;
                }
                juce::File(ChildTestProcess::variable("WUMP_CHILD_WALKED"))
                    .replaceWithText(firstSubfolder.getFullPathName());
                ChildTestProcess::reportToParent('w');
                waitForTheWord(fifo);
            });

    std::string first, final;
    long images = 0;
    {
        presets_test::PresetTestProcessor processor;
        PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
        bool hadList = false;
        ASSERT_TRUE(messages::runUntil(
            [&]
            {
                manager.takePublishedList();
                if (!hadList && manager.hasList())
                {
                    hadList = true;
                    first = listingOf(manager);
                    images = PresetLibrary::imagesTakenSoFar();
                    ChildTestProcess::reportToParent('f');
                }
                return manager.hasList() && !manager.isRefreshingInBackground();
            },
            presets_test::readingLimitMs));
        manager.takePublishedList();
        final = listingOf(manager);
    }
    const juce::File report(ChildTestProcess::variable("WUMP_CHILD_REPORT"));
    ASSERT_TRUE(firstListOf(report).replaceWithText(first));
    ASSERT_TRUE(
        report.replaceWithText(juce::String(PresetLibrary::walksSoFar()) + "\n" + juce::String(images) + "\n" + final));
}

// Two processes that ask while a third walks (a walk begun before they asked, which answers neither) wait for it
// to end, and then one walks for both: the other takes what that walk found, from the index where its own first
// list (the index's when it asked) lacks a preset added since.
TEST_F(PresetWalkLeaseTest, ProcessesAskingAtOnceWalkOnceBetweenThem)
{
    ListingChild walker(folders, {true, neverGiveUpMs});
    ASSERT_TRUE(walker.isHoldingItsWalk());
    ListingChild one(folders, {false, neverGiveUpMs}), two(folders, {false, neverGiveUpMs});
    ASSERT_TRUE(one.hasFirstList());
    ASSERT_TRUE(two.hasFirstList());
    preset_library::writeFile(folders.userPresets().getChildFile("Added.xml"), preset_library::presetText(7));
    walker.letTheWalkGoOn();

    const auto walked = walker.end(), first = one.end(), second = two.end();
    ASSERT_TRUE(walked.ran && first.ran && second.ran);
    EXPECT_EQ(walked.walks, 1);
    EXPECT_EQ(first.walks + second.walks, 1) << "each walked the folders";
    const auto truth = listInAnotherProcess(folders);
    EXPECT_EQ(first.final, truth.final);
    EXPECT_EQ(second.final, truth.final);
    EXPECT_NE(truth.final.find("Preset 39\n"), std::string::npos);
    EXPECT_NE(truth.final.find("Added\n"), std::string::npos);
}

// A walk begun before a process asked may have passed a change made meanwhile: the process never takes its list,
// and lists the change.
TEST_F(PresetWalkLeaseTest, AProcessWhoseAskCameAfterAWalkBeganDoesNotTakeItsList)
{
    ListingChild walker(folders, {true, neverGiveUpMs});
    ASSERT_TRUE(walker.isHoldingItsWalk());
    // Behind the walk: a folder it has walked whole.
    preset_library::writeFile(walker.walkedFolder().getChildFile("Late.xml"), preset_library::presetText(3));
    ListingChild later(folders, {false, neverGiveUpMs});
    ASSERT_TRUE(later.hasFirstList());
    walker.letTheWalkGoOn();

    const auto walked = walker.end(), asked = later.end();
    ASSERT_TRUE(walked.ran && asked.ran);
    ASSERT_EQ(walked.final.find("Late\n"), std::string::npos) << "the walk did not pass the change";
    EXPECT_NE(asked.final.find("Late\n"), std::string::npos) << "the earlier walk's list answered a later ask";
    EXPECT_EQ(asked.walks, 1);
    EXPECT_EQ(asked.final, listInAnotherProcess(folders).final);
}

// A walker killed mid-walk lets go of its turn with its life: the process waiting for it walks at once (it would
// not give up on a walker that merely stood still while the test runs).
TEST_F(PresetWalkLeaseTest, AWalkerKilledMidWalkDoesNotHoldUpTheOthers)
{
    ListingChild walker(folders, {true, neverGiveUpMs});
    ASSERT_TRUE(walker.isHoldingItsWalk());
    ListingChild waiting(folders, {false, neverGiveUpMs});
    ASSERT_TRUE(waiting.hasFirstList());
    ASSERT_TRUE(walker.signal(SIGKILL));

    const auto report = waiting.end();
    ASSERT_TRUE(report.ran) << "the waiting process was held up by a dead walker";
    EXPECT_EQ(report.walks, 1);
    EXPECT_EQ(report.final, listInAnotherProcess(folders).final);
}

// A walker that stands still (stopped, its heartbeat with it) is given up on after a moment: the process waiting
// for it walks alone.
TEST_F(PresetWalkLeaseTest, AWalkerThatStandsStillIsGivenUpOn)
{
    ListingChild walker(folders, {true, 0});
    ASSERT_TRUE(walker.isHoldingItsWalk());
    ASSERT_TRUE(walker.signal(SIGSTOP));
    ListingChild waiting(folders, {});

    const auto report = waiting.end();
    walker.signal(SIGKILL);
    ASSERT_TRUE(report.ran) << "the waiting process was held up by a walker that stood still";
    EXPECT_EQ(report.walks, 1);
    EXPECT_EQ(report.final, listInAnotherProcess(folders).final);
}

// A reading here that waits for another process's walk stops as soon as the last instance of its folders goes:
// the library's thread is free at once for the readings of other folders.
TEST_F(PresetWalkLeaseTest, AReadingWaitingForAnotherProcessStopsWhenItsInstanceGoes)
{
    const PresetLibraryIndex::ScopedSameMomentForTesting moment(0);
    const PresetWalkLease::ScopedHungAfterForTesting patience(neverGiveUpMs);
    ListingChild walker(folders, {true, neverGiveUpMs});
    ASSERT_TRUE(walker.isHoldingItsWalk());
    {
        presets_test::PresetTestProcessor processor;
        PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
        // Its first list is the index's; its reading then waits for the walker.
        ASSERT_TRUE(messages::runUntil(
            [&]
            {
                manager.takePublishedList();
                return manager.hasList();
            },
            presets_test::readingLimitMs));
        EXPECT_TRUE(manager.isRefreshingInBackground());
    }

    // Other folders, read by this process's library while the walker still stands still.
    const auto otherUser = folders.root.getChildFile("other user");
    TemporaryAppData::presetsBelow(otherUser).createDirectory();
    preset_library::writeFile(TemporaryAppData::presetsBelow(otherUser).getChildFile("Other.xml"),
                              preset_library::presetText(1));
    AppDataFolders::setOverridesForTesting(otherUser, folders.common());
    {
        presets_test::PresetTestProcessor processor;
        PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
        EXPECT_TRUE(presets_test::listTakenIn(manager)) << "the library's thread still waits for the walker";
        EXPECT_EQ(listingOf(manager), "whole\nOther\n");
    }
    AppDataFolders::setOverridesForTesting(folders.user(), folders.common());
    walker.letTheWalkGoOn();
    EXPECT_TRUE(walker.end().ran);
}

// A process's first list is the image of the last walk of its folders, made by another process, as it was when that
// walk ended; the process's reading then lists the disk (a preset added since), and keeps that list as the image for
// the next process.
TEST_F(PresetWalkLeaseTest, TheFirstListIsTheImageOfTheLastWalkAndTheReadingListsWhatChangedSince)
{
    const auto before = listInAnotherProcess(folders);
    ASSERT_TRUE(before.ran);
    EXPECT_EQ(before.images, 1);
    EXPECT_EQ(before.first, before.final);

    preset_library::writeFile(folders.userPresets().getChildFile("Added.xml"), preset_library::presetText(7));
    const auto after = listInAnotherProcess(folders);
    ASSERT_TRUE(after.ran);
    EXPECT_EQ(after.images, 1);
    EXPECT_EQ(after.first, before.final) << "the first list was not the last walk's";
    EXPECT_EQ(after.walks, 1);
    EXPECT_NE(after.final.find("Added\n"), std::string::npos);

    const auto next = listInAnotherProcess(folders);
    ASSERT_TRUE(next.ran);
    EXPECT_EQ(next.first, after.final) << "the walk that found a change did not keep its list as the image";
}

// Processes that start while the walker makes ready (before it looks at the folders) ask before its walk looks:
// they take its list, and nobody walks twice. (A process that asks once the walk looks does not: see above.)
TEST_F(PresetWalkLeaseTest, ProcessesStartedWhileTheWalkerMakesReadyTakeItsWalk)
{
    ListingChild walker(folders, {false, neverGiveUpMs, true});
    ASSERT_TRUE(walker.isHoldingItsWalkReady());
    ListingChild one(folders, {false, neverGiveUpMs}), two(folders, {false, neverGiveUpMs});
    ASSERT_TRUE(one.hasFirstList());
    ASSERT_TRUE(two.hasFirstList());
    walker.letTheWalkGoOn();

    const auto walked = walker.end(), first = one.end(), second = two.end();
    ASSERT_TRUE(walked.ran && first.ran && second.ran);
    EXPECT_EQ(walked.walks, 1);
    EXPECT_EQ(first.walks + second.walks, 0) << "a process that asked before the walk looked walked again";
    EXPECT_EQ(first.final, walked.final);
    EXPECT_EQ(second.final, walked.final);
}
} // namespace WUMP_UNIT_ID
