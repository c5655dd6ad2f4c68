// Settings changes made the program's own way (take the shared preferences, set one value, let go) while other
// processes and threads do the same: every change reaches the file, none waits on another process, and no let-go
// costs another thread a wait or the process a crash.
#include "plugin/GainAudioProcessor.h"
#include "presets/AppDataFolders.h"
#include "presets/FolderLock.h"
#include "presets/PreferencesFile.h"
#include "presets/PreferencesFileFormat.h"
#include "presets/PreferencesWriter.h"
#include "presets/WumpPrefs.h"
#include "support/ChildTestProcess.h"
#include "support/FileSizeLimit.h"
#include "support/ForkedExit.h"
#include "support/ForeignFolderLock.h"
#include "support/ForeignPreferencesSave.h"
#include "support/MessageWaits.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What the editor, the settings menu and the grip do for every change.
void changeSetting(const juce::String& key, const juce::var& value)
{
    juce::SharedResourcePointer<WumpPrefs> prefs;
    prefs->properties->setValue(key, value);
}

class PreferencesWriterTest : public ::testing::Test
{
protected:
    static juce::File settingsFile() { return WumpPrefs::getPreferencesFile(); }

    // The keys and values the file on disk holds now.
    static juce::StringPairArray stored() { return presets_test::storedPreferences(settingsFile()); }

    // The variables a child process needs to reach the same preferences file.
    std::map<std::string, std::string> childFolders() const
    {
        return {{"WUMP_CHILD_USER", folders.user().getFullPathName().toStdString()},
                {"WUMP_CHILD_COMMON", folders.common().getFullPathName().toStdString()}};
    }

    void SetUp() override { ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory()); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
};

// The child's side: the same folders as the parent.
struct ChildFolders
{
    ChildFolders()
    {
        AppDataFolders::setOverridesForTesting(juce::File(ChildTestProcess::variable("WUMP_CHILD_USER")),
                                               juce::File(ChildTestProcess::variable("WUMP_CHILD_COMMON")));
    }
    ~ChildFolders() { AppDataFolders::clearOverridesForTesting(); }
};
} // namespace

// A host process of its own: makes WUMP_CHILD_CHANGES settings changes the editor's way, keys named
// WUMP_CHILD_PREFIX and a number, with a pause of up to WUMP_CHILD_PAUSE_MS between them, reports, and ends. With
// WUMP_CHILD_FLOCK_ERROR set, its file system refuses flock with that error, as NFS or SMB without a lock daemon
// does.
TEST(DISABLED_PreferencesWriterChild, MakesSettingsChangesAndEnds)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const ChildFolders folders;
    // Made before the writer, so it outlasts the writer's end at the process's end.
    static std::optional<FolderLock::ScopedFailureForTesting> noFlock;
    if (const auto error = std::atoi(ChildTestProcess::variable("WUMP_CHILD_FLOCK_ERROR").c_str()); error != 0)
        noFlock.emplace(error);
    const auto prefix = juce::String(ChildTestProcess::variable("WUMP_CHILD_PREFIX"));
    const auto changes = std::atoi(ChildTestProcess::variable("WUMP_CHILD_CHANGES").c_str());
    const auto pause = std::atoi(ChildTestProcess::variable("WUMP_CHILD_PAUSE_MS").c_str());
    std::minstd_rand random((unsigned)::getpid());
    for (int i = 0; i < changes; ++i)
    {
        changeSetting(prefix + juce::String(i), i);
        // A user's pace, not a wait for anything.
        if (pause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % (unsigned)(pause + 1)));
    }
    ChildTestProcess::reportToParent();
}

TEST_F(PreferencesWriterTest, ThreeProcessesMakingSettingsChangesAtOnceLoseNone)
{
    constexpr int processes = 3;
#if defined(__SANITIZE_THREAD__)
    // Every change reads the whole file once more, which under ThreadSanitizer costs a tenth of a second: fewer
    // changes there, where what is shown is that the threads of each process meet safely.
    constexpr int changesEach = 50;
#elif defined(__SANITIZE_ADDRESS__)
    // A change costs several times as much here: a hundred from each process still keep the three writing at the
    // same time for over a second, which is what the checks of memory need; the Release pass keeps the full count.
    constexpr int changesEach = 100;
#else
    constexpr int changesEach = 300;
#endif
    const struct
    {
        const char* what;
        int pauseMs;
        // Another process holds the folder's lock from before the first change until every process has ended, so
        // each ends while the lock is held longer than its end may last.
        bool lockHeldThroughTheEnds;
        // The file system refuses flock with this error (0: it grants it).
        int flockError;
    } cases[] = {{"back to back", 0, false, 0},
                 {"with short pauses", 3, false, 0},
                 {"each ending while another holds the lock", 0, true, 0},
                 {"flock refused with ENOLCK", 0, false, ENOLCK},
                 {"flock refused with EBADF", 0, false, EBADF}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        settingsFile().deleteFile();
        changeSetting("before", "1");
        ASSERT_TRUE(presets_test::preferencesWritten());
        const auto bytesBefore = presets_test::fileBytes(settingsFile());

        std::optional<ForeignFolderLock> other;
        if (c.lockHeldThroughTheEnds)
        {
            other.emplace(settingsFile().getParentDirectory(), ForeignFolderLock::Where::thisProcess);
            ASSERT_TRUE(other->isHeld());
        }

        const auto started = Clock::now();
        std::vector<std::unique_ptr<ChildTestProcess>> children;
        for (int p = 0; p < processes; ++p)
        {
            auto variables = childFolders();
            variables["WUMP_CHILD_PREFIX"] = "p" + std::to_string(p) + "_";
            variables["WUMP_CHILD_CHANGES"] = std::to_string(changesEach);
            variables["WUMP_CHILD_PAUSE_MS"] = std::to_string(c.pauseMs);
            variables["WUMP_CHILD_FLOCK_ERROR"] = std::to_string(c.flockError);
            children.push_back(std::make_unique<ChildTestProcess>(
                "DISABLED_PreferencesWriterChild.MakesSettingsChangesAndEnds", variables));
            ASSERT_TRUE(children.back()->isRunning());
        }
        // How long each end lasts, from the child's last change to its exit, each watched on a thread of its own.
        std::vector<double> ends(processes, 0.0);
        std::vector<int> passed(processes, 0);
        {
            std::vector<std::thread> watchers;
            for (int p = 0; p < processes; ++p)
                watchers.emplace_back(
                    [&, p]
                    {
                        const bool reported = children[(size_t)p]->waitForReport();
                        const auto ending = Clock::now();
                        passed[(size_t)p] = children[(size_t)p]->wait() && reported ? 1 : 0;
                        ends[(size_t)p] = millisecondsSince(ending);
                    });
            for (auto& watcher : watchers)
                watcher.join();
        }
        const auto slowestEnd = *std::max_element(ends.begin(), ends.end());
        std::printf("[ measure  ] %s: %d processes x %d changes in %.0f ms, slowest end %.0f ms\n", c.what,
                    processes, changesEach, millisecondsSince(started), slowestEnd);
        for (int p = 0; p < processes; ++p)
            EXPECT_TRUE(passed[(size_t)p]) << "process " << p;
        // Bounded: the wait for the lock at the end, and room for a sanitized process to end on busy cores. An end
        // that waited for the lock without bound would not come before the lock is let go below.
        EXPECT_LT(slowestEnd, PreferencesWriter::endLockWaitMilliseconds + 4000.0);

        if (other.has_value())
        {
            // Nobody wrote the file without the lock.
            EXPECT_EQ(presets_test::fileBytes(settingsFile()), bytesBefore);
            other->release();
        }

        const auto missingFrom = [&](const juce::StringPairArray& values)
        {
            int missing = 0;
            for (int p = 0; p < processes; ++p)
                for (int i = 0; i < changesEach; ++i)
                    missing += values["p" + juce::String(p) + "_" + juce::String(i)] == juce::String(i) ? 0 : 1;
            return missing;
        };
        // A new holder sees every change at once, whether it is in the file yet or kept for the next writer.
        {
            const juce::SharedResourcePointer<WumpPrefs> prefs;
            EXPECT_EQ(missingFrom(prefs->properties->getAllProperties()), 0) << "of " << processes * changesEach;
        }
        // The next write under the lock takes them all into the file, and leaves nothing else beside it.
        changeSetting("after", "1");
        ASSERT_TRUE(presets_test::preferencesWritten());
        const auto values = stored();
        EXPECT_EQ(missingFrom(values), 0) << "of " << processes * changesEach;
        EXPECT_EQ(values["before"], "1");
        EXPECT_EQ(values["after"], "1");
        EXPECT_EQ(settingsFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "ui.settings?*"), 0);
    }
}

TEST_F(PreferencesWriterTest, ANewHolderSeesTheLatestValueWhileTheWriterWritesIt)
{
    // Each change is let go of and at once read by the next holder, as the writer writes it meanwhile: the value is
    // in the file, or still on its way, never in neither.
    constexpr int rounds = 3000;
    int missed = 0;
    for (int round = 0; round < rounds; ++round)
    {
        changeSetting("seen", round);
        const juce::SharedResourcePointer<WumpPrefs> next;
        missed += next->properties->getValue("seen") == juce::String(round) ? 0 : 1;
    }
    EXPECT_EQ(missed, 0) << "of " << rounds;
}

// A file from an older build (or JUCE's) holds a value with no stamp of when it was changed: it counts as changed
// when its file was written. A setting changes and is let go of; a new holder has read those bytes when the writer
// replaces the file with its change, and only then looks at when its file was written (a reader put aside on a
// busy machine). The date is the read file's, never the new one's: the change, still on its way, is newer.
TEST_F(PreferencesWriterTest, ANewHolderThatReadTheFileJustBeforeTheWriterReplacedItSeesTheChange)
{
    using WriteHold = PreferencesWriter::ScopedWriteHoldForTesting;
    using ReadHold = PreferencesFileFormat::ScopedReadHoldForTesting;
    std::optional<WriteHold> beforeWriting, beforeReporting;
    std::optional<ReadHold> reading;
    juce::String seen;
    std::thread newHolder;
    // However the test ends, the holds go and the new holder is done before the file's folder is.
    const juce::ScopeGuard<std::function<void()>> done{[&]
                                                       {
                                                           reading.reset();
                                                           beforeWriting.reset();
                                                           beforeReporting.reset();
                                                           if (newHolder.joinable())
                                                               newHolder.join();
                                                       }};

    // The writer has nothing else to write: the one try held below is this change's.
    ASSERT_TRUE(settingsFile().replaceWithText("<PROPERTIES><VALUE name=\"vfxHz\" val=\"7\"/></PROPERTIES>"));
    ASSERT_TRUE(presets_test::preferencesWritten());
    beforeWriting.emplace(WriteHold::Stage::afterReading);
    changeSetting(WumpPrefs::vfxHzKey, 30);
    const auto changed = std::chrono::system_clock::now();
    ASSERT_TRUE(messages::runUntil([] { return WriteHold::isHoldingAWrite(); }));

    reading.emplace();
    newHolder = std::thread(
        [&seen] { seen = juce::SharedResourcePointer<WumpPrefs>()->properties->getValue(WumpPrefs::vfxHzKey); });
    ASSERT_TRUE(messages::runUntil([] { return ReadHold::isHoldingARead(); }));

    // The new file's date is later than the change: the system dates files by a clock that may lag a moment.
    ASSERT_TRUE(messages::runUntil(
        [changed]
        {
            timespec coarse{};
            ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
            const auto since = std::chrono::seconds(coarse.tv_sec) + std::chrono::nanoseconds(coarse.tv_nsec);
            return std::chrono::system_clock::time_point(
                       std::chrono::duration_cast<std::chrono::system_clock::duration>(since)) > changed;
        }));
    // The writer replaces the file, and is put aside before it tells the change is in it.
    beforeReporting.emplace(WriteHold::Stage::beforeReporting);
    beforeWriting.reset();
    ASSERT_TRUE(
        messages::runUntil([] { return stored()[WumpPrefs::vfxHzKey] == "30" && WriteHold::isHoldingAWrite(); }));

    reading.reset();
    newHolder.join();
    beforeReporting.reset();
    EXPECT_EQ(seen.toStdString(), "30");
    ASSERT_TRUE(presets_test::preferencesWritten());
    EXPECT_EQ(stored()[WumpPrefs::vfxHzKey], "30");
}

TEST_F(PreferencesWriterTest, ChangesMadeWhileAnotherProcessSavesReturnAtOnceAndAllReachTheFile)
{
    changeSetting(WumpPrefs::themeNameKey, "MOSS");
    ASSERT_TRUE(presets_test::preferencesWritten());

    // The other process has read the file and holds the lock while its save is under way; the user goes on
    // changing settings, a change every tenth of a second.
    ForeignPreferencesSave other(settingsFile());
    ASSERT_TRUE(other.isUnderWay());
    constexpr int changes = 20;
    double slowest = 0;
    for (int i = 0; i < changes; ++i)
    {
        const auto started = Clock::now();
        changeSetting("change" + juce::String(i), i);
        slowest = std::max(slowest, millisecondsSince(started));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    }
    std::printf("[ measure  ] slowest of %d changes while another process saves: %.1f ms\n", changes, slowest);
    // A fraction of a millisecond on a quiet machine. A change that waited for the lock would not return before the
    // other process lets go below; the bound leaves room for two busy cores and sanitizers.
    EXPECT_LT(slowest, 1000.0);

    // Its save lands, over whatever the file held then; every change made meanwhile is laid over it after.
    other.release();
    const auto allThere = []
    {
        const auto values = stored();
        for (int i = 0; i < changes; ++i)
            if (values["change" + juce::String(i)] != juce::String(i))
                return false;
        return values[ForeignPreferencesSave::key] == "1" && values[WumpPrefs::themeNameKey] == "MOSS";
    };
    EXPECT_TRUE(messages::runUntil(allThere)) << stored().getDescription();
}

TEST_F(PreferencesWriterTest, ALetGoWhileReadsFailForAMomentStillReachesTheFile)
{
    changeSetting(WumpPrefs::themeNameKey, "MOSS");
    ASSERT_TRUE(presets_test::preferencesWritten());

    for (const int error : {EMFILE, ENFILE, EIO})
    {
        SCOPED_TRACE(error);
        const auto value = juce::String(error);
        {
            const PreferencesFile::ScopedReadFailureForTesting failing(error);
            changeSetting(WumpPrefs::vfxHzKey, value);
        }
        EXPECT_TRUE(messages::runUntil([&] { return stored()[WumpPrefs::vfxHzKey] == value; }));
        EXPECT_EQ(stored()[WumpPrefs::themeNameKey], "MOSS");
    }
}

TEST_F(PreferencesWriterTest, TheLastHolderLettingGoOnAWorkerThreadWhileAnotherProcessHoldsTheLockIsSafe)
{
    // Hosts build and destroy instances on threads of their own while the message thread runs its loop; the
    // other process keeps the lock all along, so every change waits for it.
    constexpr int rounds = 3000;
    ASSERT_TRUE(presets_test::preferencesWritten());
    ForeignFolderLock other(settingsFile().getParentDirectory(), ForeignFolderLock::Where::childProcess);
    ASSERT_TRUE(other.isHeld());

    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            for (int round = 0; round < rounds; ++round)
                changeSetting("worker", round);
            done = true;
        });
    int onMessageThread = 0;
    const auto started = Clock::now();
    while (!done)
    {
        changeSetting("message", ++onMessageThread);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    worker.join();
    std::printf("[ measure  ] %d rounds on a worker thread in %.0f ms\n", rounds, millisecondsSince(started));

    other.release();
    EXPECT_TRUE(messages::runUntil(
        [&]
        {
            const auto values = stored();
            return values["worker"] == juce::String(rounds - 1) && values["message"] == juce::String(onMessageThread);
        }))
        << stored().getDescription();
}

TEST_F(PreferencesWriterTest, TakingThePreferencesNeverWaitsOnAWriteEvenAStalledOne)
{
    changeSetting(WumpPrefs::themeNameKey, "MOSS");
    ASSERT_TRUE(presets_test::preferencesWritten());

    // A disk, or a network home, that stalls: the write of the next change holds until the takes below are done.
    // The stall has a thread of its own, which lets the write go after a minute at most, so that a take that
    // waited on the write fails the test rather than hanging it: whether a take waits is told by the event, not
    // by how fast the machine is.
    std::mutex stallLock;
    std::condition_variable stallEnd;
    bool takesDone = false;
    std::atomic<bool> holdMade{false}, stallRanOut{false};
    std::thread stall(
        [&]
        {
            const PreferencesWriter::ScopedWriteHoldForTesting hold;
            holdMade = true;
            std::unique_lock<std::mutex> guard(stallLock);
            if (!stallEnd.wait_for(guard, std::chrono::seconds(60), [&] { return takesDone; }))
                stallRanOut = true;
        });
    const auto endStall = [&]
    {
        {
            const std::lock_guard<std::mutex> guard(stallLock);
            takesDone = true;
        }
        stallEnd.notify_all();
        stall.join();
    };
    EXPECT_TRUE(messages::runUntil([&] { return holdMade.load(); }));
    changeSetting("stalled", 1);
    EXPECT_TRUE(messages::runUntil([] { return PreferencesWriter::ScopedWriteHoldForTesting::isHoldingAWrite(); }));
    const auto stallStarted = Clock::now();

    // Meanwhile a host's thread makes settings changes and lets go, round after round, and this one takes the
    // preferences as a new instance does.
    std::atomic<bool> stop{false};
    std::atomic<int> lettingGo{0};
    std::thread other(
        [&]
        {
            while (!stop)
            {
                changeSetting("letGo", lettingGo.load() + 1);
                ++lettingGo;
            }
        });
    // For as long as a slow disk stalls, a second and a half, and at least until the other thread has let go
    // many times over.
    int takes = 0;
    double slowest = 0;
    while (millisecondsSince(stallStarted) < 1500.0 || lettingGo < 100)
    {
        const auto started = Clock::now();
        {
            const juce::SharedResourcePointer<WumpPrefs> prefs;
            EXPECT_EQ(prefs->properties->getValue(WumpPrefs::themeNameKey), "MOSS");
        }
        slowest = std::max(slowest, millisecondsSince(started));
        ++takes;
    }
    stop = true;
    other.join();
    // Every take and let-go returned while the write still stalled: none waited on it.
    const bool stalledThroughout = PreferencesWriter::ScopedWriteHoldForTesting::isHoldingAWrite() && !stallRanOut;
    std::printf("[ measure  ] slowest of %d takes (and %d let-gos on another thread) during a stalled write of %.0f "
                "ms: %.2f ms\n",
                takes, lettingGo.load(), millisecondsSince(stallStarted), slowest);
    endStall();
    EXPECT_TRUE(stalledThroughout) << "a take or a let-go waited on the stalled write";

    EXPECT_TRUE(messages::runUntil(
        [&]
        {
            const auto values = stored();
            return values["stalled"] == "1" && values["letGo"] == juce::String(lettingGo.load());
        }))
        << stored().getDescription();
}

// A host process of its own: makes one settings change while another process holds the lock, reports, and ends
// with the change still waiting.
TEST(DISABLED_PreferencesWriterChild, ChangesOneSettingAndEnds)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const ChildFolders folders;
    changeSetting("atTheEnd", "kept");
    ChildTestProcess::reportToParent();
}

TEST_F(PreferencesWriterTest, TheProcessEndingWithAChangeWaitingForAHeldLockKeepsItForTheNextWriterWithinTheBound)
{
    changeSetting(WumpPrefs::themeNameKey, "MOSS");
    ASSERT_TRUE(presets_test::preferencesWritten());
    const auto bytesBefore = presets_test::fileBytes(settingsFile());

    // This process keeps the lock, as a host stopped in a debugger would, for longer than the other ends in.
    std::optional<ForeignFolderLock> hung;
    hung.emplace(settingsFile().getParentDirectory(), ForeignFolderLock::Where::thisProcess);
    ASSERT_TRUE(hung->isHeld());
    ChildTestProcess child("DISABLED_PreferencesWriterChild.ChangesOneSettingAndEnds", childFolders());
    ASSERT_TRUE(child.isRunning());
    ASSERT_TRUE(child.waitForReport());
    const auto ending = Clock::now();
    EXPECT_TRUE(child.wait());
    const auto took = millisecondsSince(ending);
    std::printf("[ measure  ] a process ending with a change waiting for a held lock: %.0f ms\n", took);

    // A couple of seconds of waiting for the lock, then the change is kept for the next writer. This process
    // holds the lock until the other has ended, so an end that waited for it without bound would never come; the
    // margin above the two seconds is for a sanitized process's own end on two busy cores.
    EXPECT_LT(took, PreferencesWriter::endLockWaitMilliseconds + 4000.0);
    // The file was not written without the lock, and a holder sees the change all the same.
    EXPECT_EQ(presets_test::fileBytes(settingsFile()), bytesBefore);
    {
        const juce::SharedResourcePointer<WumpPrefs> prefs;
        EXPECT_EQ(prefs->properties->getValue("atTheEnd"), "kept");
    }

    // The next write under the lock takes it into the file.
    hung.reset();
    changeSetting(WumpPrefs::vfxHzKey, 30);
    ASSERT_TRUE(presets_test::preferencesWritten());
    const auto values = stored();
    EXPECT_EQ(values["atTheEnd"], "kept");
    EXPECT_EQ(values[WumpPrefs::themeNameKey], "MOSS");
    EXPECT_EQ(values[WumpPrefs::vfxHzKey], "30");
}

// A host process of its own whose settings cannot be read or written from its one change to its end, as on a network
// home gone for a moment (WUMP_CHILD_FAILURE "read") or a disk at its quota ("write": no file may grow past
// WUMP_CHILD_LIMIT bytes): makes the change, reports, and ends.
TEST(DISABLED_PreferencesWriterChild, ChangesOneSettingWhileTheFileCannotBeWrittenAndEnds)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const ChildFolders folders;
    // Made before the writer, so they outlast the writer's end at the process's end.
    static std::optional<PreferencesFile::ScopedReadFailureForTesting> failingReads;
    static std::optional<FileSizeLimit> atItsQuota;
    if (ChildTestProcess::variable("WUMP_CHILD_FAILURE") == "read")
        failingReads.emplace(EIO);
    else
        atItsQuota.emplace((rlim_t)std::atoi(ChildTestProcess::variable("WUMP_CHILD_LIMIT").c_str()));
    changeSetting("atTheEnd", "kept");
    ChildTestProcess::reportToParent();
}

TEST_F(PreferencesWriterTest, TheProcessEndingWhileItsFileCannotBeWrittenKeepsItsChangeForTheNextWriter)
{
    // The file is larger than the quota lets a file be; a file of one change is far smaller.
    constexpr int quota = 4000;
    const std::string padding(2 * quota, 'x');
    for (const char* failure : {"read", "write"})
    {
        SCOPED_TRACE(failure);
        for (const auto& kept : settingsFile().getParentDirectory().findChildFiles(juce::File::findFiles, false,
                                                                                  "ui.settings.pending-*"))
            kept.deleteFile();
        changeSetting("atTheEnd", "none yet");
        changeSetting("padding", juce::String(padding));
        ASSERT_TRUE(presets_test::preferencesWritten());
        const auto bytesBefore = presets_test::fileBytes(settingsFile());
        ASSERT_GT(bytesBefore.size(), (size_t)quota);

        auto variables = childFolders();
        variables["WUMP_CHILD_FAILURE"] = failure;
        variables["WUMP_CHILD_LIMIT"] = std::to_string(quota);
        ChildTestProcess child("DISABLED_PreferencesWriterChild.ChangesOneSettingWhileTheFileCannotBeWrittenAndEnds",
                               variables);
        ASSERT_TRUE(child.isRunning());
        EXPECT_TRUE(child.waitForReport());
        EXPECT_TRUE(child.wait());

        // Its file as it was, and its change seen by a holder all the same.
        EXPECT_EQ(presets_test::fileBytes(settingsFile()), bytesBefore);
        {
            const juce::SharedResourcePointer<WumpPrefs> prefs;
            EXPECT_EQ(prefs->properties->getValue("atTheEnd"), "kept");
        }
        // The next write takes it into the file, and leaves nothing beside it.
        changeSetting("after", failure);
        ASSERT_TRUE(presets_test::preferencesWritten());
        EXPECT_EQ(stored()["atTheEnd"], "kept");
        EXPECT_EQ(stored()["after"], failure);
        EXPECT_EQ(settingsFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "ui.settings?*"), 0);
    }
}

// A host process of its own on a file system that refuses flock: takes the settings folder's lock, says so, and
// dies holding it, as a crashed host would.
TEST(DISABLED_PreferencesWriterChild, TakesTheLockWithoutFlockAndDies)
{
    const ChildFolders folders;
    const FolderLock::ScopedFailureForTesting noFlock(ENOLCK);
    const FolderLock held(WumpPrefs::getPreferencesFile().getParentDirectory(), 0);
    ChildTestProcess::reportToParent(held.isHeld() ? '1' : '0');
    ::_exit(0);
}

TEST_F(PreferencesWriterTest, WithoutFlockALockLeftByAProcessThatDiedIsTakenOver)
{
    changeSetting(WumpPrefs::themeNameKey, "MOSS");
    ASSERT_TRUE(presets_test::preferencesWritten());
    const FolderLock::ScopedFailureForTesting noFlock(ENOLCK);
    {
        ChildTestProcess child("DISABLED_PreferencesWriterChild.TakesTheLockWithoutFlockAndDies", childFolders());
        ASSERT_TRUE(child.isRunning());
        EXPECT_EQ(child.nextReport(), std::optional<char>('1'));
        child.wait();
    }
    const auto lockFile = settingsFile().getSiblingFile(FolderLock::lockFileName);
    ASSERT_TRUE(lockFile.existsAsFile());

    // Its holder is gone: the next writer takes the lock at once, and lets it go after.
    const juce::SharedResourcePointer<WumpPrefs> prefs;
    prefs->properties->setValue(WumpPrefs::vfxHzKey, 30);
    EXPECT_EQ(prefs->properties->waitUntilStored(messages::generousLimitMs), PreferencesWriter::Outcome::stored);
    EXPECT_EQ(stored()[WumpPrefs::vfxHzKey], "30");
    EXPECT_FALSE(lockFile.exists());

    // A live holder's lock file is another matter: it is waited for.
    {
        const FolderLock mine(settingsFile().getParentDirectory(), 0);
        ASSERT_TRUE(mine.isHeld());
        EXPECT_EQ(FolderLock(settingsFile().getParentDirectory(), 0).getState(), FolderLock::State::heldByAnother);
    }
    EXPECT_TRUE(FolderLock(settingsFile().getParentDirectory(), 0).isHeld());
}

TEST_F(PreferencesWriterTest, ALinkToWhatIsNoPlainFileNeverMovesOrReplacesItAndIsNotTriedWithoutEnd)
{
    // The settings file is a link into another folder, to a device node, a named pipe or a folder.
    const auto elsewhere = folders.root.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    const auto target = elsewhere.getChildFile("target");
    const struct
    {
        const char* what;
        std::function<bool()> make;
    } cases[] = {
        {"a device", [&] { return ::mknod(target.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
        {"a named pipe", [&] { return ::mkfifo(target.getFullPathName().toRawUTF8(), 0666) == 0; }},
        {"a folder", [&] { return target.createDirectory().wasOk(); }},
    };
    const auto inodeOf = [](const juce::File& f)
    {
        struct stat status
        {
        };
        return ::lstat(f.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_ino : ino_t(0);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        settingsFile().deleteFile();
        ASSERT_TRUE(presets_test::preferencesWritten());
        if (!c.make())
        {
            // Making a device node takes a privilege the machine may not grant.
            ASSERT_EQ(errno, EPERM);
            continue;
        }
        const auto inodeBefore = inodeOf(target);
        ASSERT_TRUE(target.createSymbolicLink(settingsFile(), true));
        const auto attemptsBefore = PreferencesWriter::getInstance().attemptsFinished(settingsFile());

        {
            const juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue(WumpPrefs::themeNameKey, "HEAT");
            EXPECT_EQ(prefs->properties->waitUntilStored(messages::generousLimitMs), PreferencesWriter::Outcome::notStored);
        }
        // Nothing further is tried: the writer is soon idle, with the change kept for this process's holders.
        EXPECT_TRUE(presets_test::preferencesWritten());
        {
            const juce::SharedResourcePointer<WumpPrefs> prefs;
            EXPECT_EQ(prefs->properties->getValue(WumpPrefs::themeNameKey), "HEAT");
        }
        const auto tries = PreferencesWriter::getInstance().attemptsFinished(settingsFile()) - attemptsBefore;
        EXPECT_GE(tries, 1u);
        EXPECT_LE(tries, 3u);

        // The target is as it was, where it was, with nothing beside it; the link is as it was.
        EXPECT_EQ(inodeOf(target), inodeBefore);
        EXPECT_EQ(elsewhere.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
        EXPECT_EQ(elsewhere.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
        EXPECT_TRUE(settingsFile().isSymbolicLink());
        EXPECT_EQ(settingsFile().getLinkedTarget(), target);

        settingsFile().deleteFile();
        target.deleteRecursively();
        // The change kept in memory reaches a plain file once there is one again.
        changeSetting(WumpPrefs::vfxHzKey, 30);
        ASSERT_TRUE(presets_test::preferencesWritten());
        EXPECT_EQ(stored()[WumpPrefs::themeNameKey], "HEAT");
        EXPECT_EQ(stored()[WumpPrefs::vfxHzKey], "30");
    }
}

// A try finds the settings file to be a link to a folder, and the writer's thread is put aside before it tells
// what it found (a busy machine). Meanwhile the link goes and a setting changes: that change, and the one the try
// found unstorable, reach the plain file, and the earlier one then counts as stored.
TEST_F(PreferencesWriterTest, AChangeMadeWhileATryFoundNoPlainFileReachesTheFileOnceThereIsOne)
{
    ASSERT_TRUE(presets_test::preferencesWritten());
    const auto target = folders.root.getChildFile("aFolder");
    ASSERT_TRUE(target.createDirectory());
    settingsFile().deleteFile();
    ASSERT_TRUE(target.createSymbolicLink(settingsFile(), true));

    using Hold = PreferencesWriter::ScopedWriteHoldForTesting;
    std::optional<Hold> hold(std::in_place, Hold::Stage::beforeReporting);
    std::uint64_t foundUnstorable = 0;
    {
        const juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::themeNameKey, "HEAT");
        foundUnstorable = prefs->properties->lastHandedTicket();
    }
    ASSERT_TRUE(messages::runUntil([] { return Hold::isHoldingAWrite(); }));

    ASSERT_TRUE(settingsFile().deleteFile());
    {
        const juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::vfxHzKey, 30);
        hold.reset();
        // In the file while the holder that made the change still lives: letting go asks for a write of its own.
        EXPECT_EQ(prefs->properties->waitUntilStored(messages::generousLimitMs), PreferencesWriter::Outcome::stored);
        EXPECT_FALSE(settingsFile().isSymbolicLink());
        EXPECT_EQ(stored()[WumpPrefs::themeNameKey], "HEAT");
        EXPECT_EQ(stored()[WumpPrefs::vfxHzKey], "30");
    }
    ASSERT_TRUE(presets_test::preferencesWritten());
    EXPECT_EQ(PreferencesWriter::getInstance().outcomeOf(settingsFile(), foundUnstorable),
              PreferencesWriter::Outcome::stored);
    EXPECT_TRUE(target.isDirectory());
}

TEST_F(PreferencesWriterTest, ALinkToAPlainFileIsWrittenThroughAndStaysALink)
{
    const auto elsewhere = folders.root.getChildFile("dotfiles");
    ASSERT_TRUE(elsewhere.createDirectory());
    const auto target = elsewhere.getChildFile("wump.settings");
    ASSERT_TRUE(target.replaceWithText("<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/></PROPERTIES>"));
    settingsFile().deleteFile();
    ASSERT_TRUE(target.createSymbolicLink(settingsFile(), true));

    changeSetting(WumpPrefs::themeNameKey, "HEAT");
    ASSERT_TRUE(presets_test::preferencesWritten());
    EXPECT_TRUE(settingsFile().isSymbolicLink());
    EXPECT_EQ(settingsFile().getLinkedTarget(), target);
    const auto values = presets_test::storedPreferences(target);
    EXPECT_EQ(values[WumpPrefs::themeNameKey], "HEAT");
    EXPECT_EQ(values[WumpPrefs::vfxHzKey], "30");
}

// A host process of its own in which no thread can be had when the preferences are first taken: an instance is
// built, and a setting changed, with none; once threads can be had again, a later change takes both to the file.
TEST(DISABLED_PreferencesWriterChild, TakesThePreferencesFirstWithNoThreadToBeHad)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const ChildFolders folders;
    {
        const PreferencesWriter::ScopedNoThreadForTesting noThread;
        EXPECT_NO_THROW({ GainAudioProcessor instance; });
        EXPECT_NO_THROW(changeSetting("withoutAThread", "kept"));
    }
    const juce::SharedResourcePointer<WumpPrefs> prefs;
    ASSERT_NE(prefs.getObject().properties, nullptr);
    EXPECT_EQ(prefs->properties->getValue("withoutAThread"), "kept");
    prefs->properties->setValue("later", "written");
    EXPECT_EQ(prefs->properties->waitUntilStored(messages::generousLimitMs), PreferencesWriter::Outcome::stored);
    ChildTestProcess::reportToParent();
}

TEST_F(PreferencesWriterTest, NoThreadForTheWriterAtTheFirstTakeThrowsNothingAndALaterTakeWrites)
{
    ChildTestProcess child("DISABLED_PreferencesWriterChild.TakesThePreferencesFirstWithNoThreadToBeHad",
                           childFolders());
    ASSERT_TRUE(child.isRunning());
    EXPECT_TRUE(child.wait());
    const auto values = stored();
    EXPECT_EQ(values["withoutAThread"], "kept");
    EXPECT_EQ(values["later"], "written");
}

using test_support::forkAndExit;

TEST_F(PreferencesWriterTest, AForkedChildThatEndsWithExitEndsAndHoldsNoLockOfItsParent)
{
    changeSetting(WumpPrefs::themeNameKey, "MOSS");
    ASSERT_TRUE(presets_test::preferencesWritten());

    // The writer waits for work, as it does between changes, when the host forks.
    auto quiet = forkAndExit([] {});
    std::printf("[ measure  ] a forked child ending with exit(): %.0f ms\n", quiet.milliseconds);
    EXPECT_TRUE(quiet.ended);

    // The writer holds the folder's lock in the middle of a write when the host forks: once the parent's write is
    // done, the lock is free though the child lives on.
    std::mutex stallLock;
    std::condition_variable stallChanged;
    bool holdMade = false, holding = true;
    std::thread stall(
        [&]
        {
            const PreferencesWriter::ScopedWriteHoldForTesting hold;
            std::unique_lock<std::mutex> guard(stallLock);
            holdMade = true;
            stallChanged.notify_all();
            stallChanged.wait(guard, [&] { return !holding; });
        });
    const auto endStall = [&]
    {
        {
            const std::lock_guard<std::mutex> guard(stallLock);
            holding = false;
        }
        stallChanged.notify_all();
        if (stall.joinable())
            stall.join();
    };
    const std::unique_ptr<void, std::function<void(void*)>> stallEnds(&holding, [&](void*) { endStall(); });
    {
        std::unique_lock<std::mutex> guard(stallLock);
        ASSERT_TRUE(stallChanged.wait_for(guard, std::chrono::milliseconds(messages::generousLimitMs),
                                          [&] { return holdMade; }));
    }
    changeSetting("duringAFork", 1);
    ASSERT_TRUE(messages::runUntil([] { return PreferencesWriter::ScopedWriteHoldForTesting::isHoldingAWrite(); }));
    bool lockFreeWhileTheChildLives = false;
    auto busy = forkAndExit(
        [&]
        {
            endStall();
            EXPECT_TRUE(presets_test::preferencesWritten());
            lockFreeWhileTheChildLives = FolderLock(settingsFile().getParentDirectory(), 0).isHeld();
        });
    std::printf("[ measure  ] a forked child ending with exit(), forked mid-write: %.0f ms\n", busy.milliseconds);
    EXPECT_TRUE(busy.ended);
    EXPECT_TRUE(lockFreeWhileTheChildLives);
    EXPECT_EQ(stored()["duringAFork"], "1");
}

// A host process of its own that keeps a holder of the preferences in a static object made before the writer, so
// that it lets go of it at the process's end after the writer is gone.
TEST(DISABLED_PreferencesWriterChild, LetsGoOfAHolderAfterTheWriterAtTheEnd)
{
    struct LateHolder
    {
        std::optional<juce::SharedResourcePointer<WumpPrefs>> held;
        ~LateHolder()
        {
            if (held.has_value())
                (*held)->properties->setValue("lettingGoLate", 1);
            held.reset();
        }
    };
    static LateHolder late;
    const ChildFolders folders;
    changeSetting("beforeTheEnd", 1);
    late.held.emplace();
    ChildTestProcess::reportToParent();
}

TEST_F(PreferencesWriterTest, AHolderLetGoAfterTheWriterAtTheProcessEndDoesNoHarm)
{
    ChildTestProcess child("DISABLED_PreferencesWriterChild.LetsGoOfAHolderAfterTheWriterAtTheEnd", childFolders());
    ASSERT_TRUE(child.isRunning());
    EXPECT_TRUE(child.waitForReport());
    EXPECT_TRUE(child.wait());
    EXPECT_EQ(stored()["beforeTheEnd"], "1");
}
