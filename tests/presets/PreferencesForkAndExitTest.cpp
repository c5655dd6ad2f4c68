// A host forks while one of its threads changes settings, and the child touches them too; a host calls exit()
// while its threads still take, change and let go of settings holders. Each run is a child process of the test,
// watched with a generous limit: it must end by itself, and end well.
#include "presets/AppDataFolders.h"
#include "presets/PreferencesWriter.h"
#include "presets/WumpPrefs.h"
#include "support/ChildTestProcess.h"
#include "support/ForkedExit.h"
#include "support/MessageWaits.h"
#include "support/SpawnedProcess.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace WUMP_UNIT_ID
{
namespace
{
using Clock = std::chrono::steady_clock;

void changeSetting(const juce::String& key, const juce::var& value)
{
    juce::SharedResourcePointer<WumpPrefs> prefs;
    prefs->properties->setValue(key, value);
}

struct Runs
{
    int hangs = 0;
    int failures = 0; // a crash, or an exit status other than 0
};

// Forks; the child runs `child` and ends with exit(0) (its static objects destroyed as a process's are). The
// child must end within the generous limit; one that does not is killed and counts as hung.
void waitForTheEnd(pid_t pid, Runs& runs);

void forkOnce(const std::function<void()>& child, Runs& runs, const std::function<void()>& afterTheFork = [] {})
{
    const auto pid = ::fork();
    if (pid == 0)
    {
        test_support::markAsForkedChild();
        child();
        std::exit(0);
    }
    ASSERT_GT(pid, 0);
    afterTheFork();
    waitForTheEnd(pid, runs);
}

// Waits for the child's end, within the generous limit; one that does not end is killed and counts as hung.
void waitForTheEnd(pid_t pid, Runs& runs)
{
    const auto limit = Clock::now() + std::chrono::milliseconds(messages::generousLimitMs);
    int status = 0;
    for (;;)
    {
        const auto done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (Clock::now() > limit)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ++runs.hangs;
            return;
        }
        // Waiting for the child's end, polled: it has no other way to say it has ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        if (runs.failures++ == 0)
            std::printf("[ child    ] %s %d\n", WIFEXITED(status) ? "exit status" : "signal",
                        WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    }
}

class PreferencesForkAndExitTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(WumpPrefs::getPreferencesFile().getParentDirectory().createDirectory()); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A forked sanitized process costs far more to start and end; the runs still cross every window many times.
constexpr int runsOfEach = 40;
#else
constexpr int runsOfEach = 100;
#endif
} // namespace

TEST_F(PreferencesForkAndExitTest, AChildForkedWhileAThreadChangesSettingsTouchesThemAndEnds)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's own allocator (this compiler's) takes no lock around a fork: a child forked while another
    // thread of the parent was inside it waits for that lock for ever at its first allocation, whatever the program
    // does. The C library's allocator, which the plug-in ships with, is made whole in the child.
    GTEST_SKIP() << "AddressSanitizer's allocator is not safe across a fork";
#endif
    std::atomic<bool> stop{false}, paused{false};
    std::atomic<int> rounds{0};
    // The host's thread: takes the shared preferences, changes a setting, lets go, again and again, so that the
    // fork lands in the shared pointer's lock, the key table's lock, a read or a hand-over. Once the child is
    // forked it pauses, so that the parent's writes, back to back, leave the child's end the folder's lock.
    std::thread changer(
        [&]
        {
            for (int i = 0; !stop; ++i)
            {
                if (paused)
                {
                    std::this_thread::yield();
                    continue;
                }
                changeSetting("fromTheParent", i);
                ++rounds;
            }
        });

    Runs runs;
    const auto started = Clock::now();
    for (int run = 0; run < runsOfEach; ++run)
    {
        const auto roundsBefore = rounds.load();
        ASSERT_TRUE(messages::runUntil([&] { return rounds > roundsBefore + 3; }));
        forkOnce(
            [run]
            {
                changeSetting("fromAChild", run);
                juce::SharedResourcePointer<WumpPrefs> prefs;
                (void)prefs->properties->getValue("fromTheParent");
            },
            runs, [&] { paused = true; });
        paused = false;
    }
    stop = true;
    changer.join();
    std::printf("[ measure  ] %d forks while a thread changes settings: %.0f ms\n", runsOfEach,
                std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    EXPECT_EQ(runs.hangs, 0) << "of " << runsOfEach;
    EXPECT_EQ(runs.failures, 0) << "of " << runsOfEach;
}

// A host process of its own, fresh (spawned, not forked, so that its static objects are made in the order a host's
// are: the writer with the first holder, JUCE's string pool with the first file read): its threads go on taking,
// reading, changing and letting go of holders while the main thread ends the process with exit(). They are never
// joined, as a host's are not.
TEST(DISABLED_PreferencesExitChild, EndsWithExitWhileHostThreadsHoldSettings)
{
    AppDataFolders::setOverridesForTesting(juce::File(ChildTestProcess::variable("WUMP_CHILD_USER")),
                                           juce::File(ChildTestProcess::variable("WUMP_CHILD_COMMON")));
    static std::atomic<int> rounds{0};
    for (int t = 0; t < 6; ++t)
        std::thread(
            [t]
            {
                for (int i = 0;; ++i)
                {
                    {
                        juce::SharedResourcePointer<WumpPrefs> prefs;
                        prefs->properties->setValue("thread" + juce::String(t), i);
                        (void)prefs->properties->getValue(WumpPrefs::themeNameKey);
                    }
                    ++rounds;
                    std::this_thread::yield();
                }
            })
            .detach();
    const auto limit = Clock::now() + std::chrono::milliseconds(messages::generousLimitMs);
    while (rounds < 60 && Clock::now() < limit)
        std::this_thread::yield();
    std::exit(0);
}

TEST_F(PreferencesForkAndExitTest, ExitWhileHostThreadsTakeAndLetGoOfSettingsNeverCrashes)
{
    Runs runs;
    const auto started = Clock::now();
    for (int run = 0; run < runsOfEach; ++run)
    {
        const auto pid = test_support::spawnProcess(
            "/proc/self/exe", {"wump_tests", "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_PreferencesExitChild.*"},
            {"WUMP_CHILD_USER=" + folders.user().getFullPathName().toStdString(),
             "WUMP_CHILD_COMMON=" + folders.common().getFullPathName().toStdString()});
        ASSERT_GT(pid, 0);
        waitForTheEnd(pid, runs);
    }
    std::printf("[ measure  ] %d exits with host threads holding settings: %.0f ms\n", runsOfEach,
                std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    EXPECT_EQ(runs.hangs, 0) << "of " << runsOfEach;
    EXPECT_EQ(runs.failures, 0) << "of " << runsOfEach;
}
} // namespace WUMP_UNIT_ID
