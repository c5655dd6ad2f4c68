// Several hosts change the same settings at once, each the program's own way, at a user's pace or faster; each ends
// while others go on, its last changes made while its writes fail (its network home gone for a moment), so that its
// end keeps them beside the file. Whatever reaches the file first, every key ends at the last change made to it.
#include "presets/AppDataFolders.h"
#include "presets/FolderLock.h"
#include "presets/PreferencesFile.h"
#include "presets/PreferencesWriter.h"
#include "presets/WumpPrefs.h"
#include "support/ChildTestProcess.h"
#include "support/MessageWaits.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace WUMP_UNIT_ID
{
constexpr int sharedKeys = 8;

std::int64_t wallClockMicros()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (std::int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

// One change as its process logged it: the wall clock just before and just after it was made.
struct LoggedChange
{
    std::int64_t before = 0, after = 0;
    std::string key, value;
};

std::vector<LoggedChange> readLog(const juce::File& log)
{
    std::vector<LoggedChange> changes;
    std::ifstream in(log.getFullPathName().toStdString());
    LoggedChange change;
    while (in >> change.before >> change.after >> change.key >> change.value)
        changes.push_back(change);
    return changes;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A change costs several times as much under the sanitizers, and CI runs them on two busy cores.
constexpr int processes = 4;
constexpr int changesEach = 40;
#else
constexpr int processes = 8;
constexpr int changesEach = 200;
#endif
// The last changes of each process are made while its writes fail, and kept at its end.
constexpr int failingAtTheEnd = 5;

// A host of its own: makes WUMP_CHILD_CHANGES changes, each to one of the shared keys or to its own, logging each,
// with pauses of up to 2 ms; its last changes while its reads fail; then ends. With WUMP_CHILD_FLOCK_ERROR, its file
// system refuses flock.
TEST(DISABLED_PreferencesHammerChild, ChangesSharedSettingsAndEndsWhileItsWritesFail)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    AppDataFolders::setOverridesForTesting(juce::File(ChildTestProcess::variable("WUMP_CHILD_USER")),
                                           juce::File(ChildTestProcess::variable("WUMP_CHILD_COMMON")));
    // Made before the writer, so they outlast the writer's end at the process's end.
    static std::optional<FolderLock::ScopedFailureForTesting> noFlock;
    static std::optional<PreferencesFile::ScopedReadFailureForTesting> failing;
    if (const auto error = std::atoi(ChildTestProcess::variable("WUMP_CHILD_FLOCK_ERROR").c_str()); error != 0)
        noFlock.emplace(error);
    PreferencesWriter::getInstance();

    const auto name = ChildTestProcess::variable("WUMP_CHILD_NAME");
    const auto changes = std::atoi(ChildTestProcess::variable("WUMP_CHILD_CHANGES").c_str());
    std::FILE* log = std::fopen(ChildTestProcess::variable("WUMP_CHILD_LOG").c_str(), "w");
    ASSERT_NE(log, nullptr);
    std::minstd_rand random((unsigned)::getpid());
    for (int i = 0; i < changes; ++i)
    {
        if (i == changes - failingAtTheEnd)
            failing.emplace(EIO);
        const auto key = random() % 3 == 0 ? name + "_own" : "shared" + std::to_string(random() % sharedKeys);
        const auto value = name + "-" + std::to_string(i);
        const auto before = wallClockMicros();
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue(juce::String(key), juce::String(value));
        }
        const auto after = wallClockMicros();
        std::fprintf(log, "%lld %lld %s %s\n", (long long)before, (long long)after, key.c_str(), value.c_str());
        std::fflush(log);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    }
    std::fclose(log);
}

class PreferencesHammerTest : public ::testing::Test
{
protected:
    static juce::File settingsFile() { return WumpPrefs::getPreferencesFile(); }
    void SetUp() override { ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory()); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
};

TEST_F(PreferencesHammerTest, ProcessesEndingWhileTheirWritesFailLeaveEveryKeyAtItsLastChange)
{
    const struct
    {
        const char* what;
        int flockError; // -1: every other process without flock, as hosts on one home with and without it
    } cases[] = {{"with locks", 0}, {"without flock (ENOLCK)", ENOLCK}, {"mixed: half without flock", -1}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto folder = settingsFile().getParentDirectory();
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "ui.settings*"))
            f.deleteFile();
        PreferencesWriter::getInstance().waitUntilIdle(messages::generousLimitMs);

        // Each process makes a different number of changes, so that each ends while others go on.
        std::vector<std::unique_ptr<ChildTestProcess>> children;
        std::vector<juce::File> logs;
        for (int p = 0; p < processes; ++p)
        {
            logs.push_back(folders.user().getChildFile("hammer-" + juce::String(p) + ".log"));
            std::map<std::string, std::string> variables{
                {"WUMP_CHILD_USER", folders.user().getFullPathName().toStdString()},
                {"WUMP_CHILD_COMMON", folders.common().getFullPathName().toStdString()},
                {"WUMP_CHILD_NAME", "p" + std::to_string(p)},
                {"WUMP_CHILD_CHANGES", std::to_string(changesEach / 2 + changesEach * (p + 1) / (2 * processes))},
                {"WUMP_CHILD_LOG", logs.back().getFullPathName().toStdString()},
                {"WUMP_CHILD_FLOCK_ERROR", std::to_string(c.flockError >= 0 ? c.flockError : p % 2 != 0 ? ENOLCK : 0)}};
            children.push_back(std::make_unique<ChildTestProcess>(
                "DISABLED_PreferencesHammerChild.ChangesSharedSettingsAndEndsWhileItsWritesFail", variables));
            ASSERT_TRUE(children.back()->isRunning());
        }
        for (auto& child : children)
            EXPECT_TRUE(child->wait());

        // What each key's last change was, and which change made each value.
        std::map<std::string, LoggedChange> last;
        std::map<std::string, LoggedChange> byValue;
        int made = 0;
        for (const auto& log : logs)
            for (const auto& change : readLog(log))
            {
                ++made;
                byValue[change.value] = change;
                auto& latest = last[change.key];
                if (latest.value.empty() || change.before > latest.before)
                    latest = change;
            }
        ASSERT_GT(made, processes * changesEach / 2);

        // Every key is at its last change, or at one made so close to it that the clock cannot tell them apart,
        // first as a new holder sees it (kept changes laid over the file), then in the file once a write took the
        // kept changes in.
        const auto check = [&](const juce::StringPairArray& values, const char* where)
        {
            int lost = 0, olderBack = 0;
            for (const auto& [key, latest] : last)
            {
                const auto value = values[juce::String(key)].toStdString();
                if (value == latest.value)
                    continue;
                const auto found = byValue.find(value);
                // A value older than the last change, by more than the two changes overlapped.
                if (found == byValue.end())
                    ++lost;
                else if (found->second.after < latest.before)
                    ++olderBack;
            }
            std::printf("[ measure  ] %s, %s: %d keys, %d changes, %d lost, %d older values back\n", c.what, where,
                        (int)last.size(), made, lost, olderBack);
            EXPECT_EQ(lost, 0) << where;
            EXPECT_EQ(olderBack, 0) << where;
        };
        {
            const juce::SharedResourcePointer<WumpPrefs> prefs;
            check(prefs->properties->getAllProperties(), "a new holder");
        }
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue("after", c.what);
        }
        ASSERT_TRUE(presets_test::preferencesWritten());
        check(presets_test::storedPreferences(settingsFile()), "the file");
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "ui.settings.pending-*"), 0);
    }
}
} // namespace WUMP_UNIT_ID
