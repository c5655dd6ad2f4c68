#include "presets/FolderLock.h"

#include "support/ChildTestProcess.h"
#include "support/ForeignFolderLock.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
class FolderLockTest : public ::testing::Test
{
protected:
    juce::File lockFile() const { return folders.user().getChildFile(FolderLock::lockFileName); }

    TemporaryAppData folders;
};

// The state letter /proc gives a process ('Z': ended, not yet reaped), or 0 when it has none.
char processState(int pid)
{
    const auto text = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    const auto end = text.lastIndexOfChar(')');
    return end >= 0 && end + 2 < text.length() ? (char)text[end + 2] : 0;
}
} // namespace

TEST_F(FolderLockTest, OneHolderAtATimeAndTheNextOnceItLetsGo)
{
    {
        const FolderLock first(folders.user(), 0);
        EXPECT_EQ(first.getState(), FolderLock::State::held);
        // Another open file of the folder, even on the same thread, is another holder.
        const FolderLock second(folders.user(), 0);
        EXPECT_EQ(second.getState(), FolderLock::State::heldByAnother);
    }
    EXPECT_TRUE(FolderLock(folders.user(), 0).isHeld());
}

TEST_F(FolderLockTest, AHolderThatKeepsTheLockIsWaitedForNoLongerThanAsked)
{
    for (const auto where : {ForeignFolderLock::Where::childProcess, ForeignFolderLock::Where::thisProcess})
    {
        ForeignFolderLock other(folders.user(), where);
        ASSERT_TRUE(other.isHeld());
        const auto started = std::chrono::steady_clock::now();
        const FolderLock waited(folders.user(), FolderLock::momentMilliseconds);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(waited.getState(), FolderLock::State::heldByAnother);
        // At least the wait asked for, and nowhere near a wait that lasts until the other lets go.
        EXPECT_GE(took, std::chrono::milliseconds(FolderLock::momentMilliseconds));
        EXPECT_LT(took, std::chrono::seconds(2));
        other.release();
        EXPECT_TRUE(FolderLock(folders.user(), 0).isHeld());
    }
}

// A file system that refuses flock for any reason but another holder's lock still gets one holder at a time:
// through the lock file, which goes again with its holder.
TEST_F(FolderLockTest, EveryRefusalButAnotherHoldersLockTakesTheLockFileInstead)
{
    const struct
    {
        int error;
        FolderLock::State state;
    } cases[] = {
        {EWOULDBLOCK, FolderLock::State::heldByAnother}, {ENOLCK, FolderLock::State::held},
        {EBADF, FolderLock::State::held},                {EOPNOTSUPP, FolderLock::State::held},
        {EINVAL, FolderLock::State::held},               {EINTR, FolderLock::State::held},
    };
    const auto lockFile = folders.user().getChildFile(FolderLock::lockFileName);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::strerror(c.error));
        const FolderLock::ScopedFailureForTesting failing(c.error);
        {
            const FolderLock first(folders.user(), 20);
            EXPECT_EQ(first.getState(), c.state);
            if (first.isHeld())
            {
                EXPECT_TRUE(lockFile.existsAsFile());
                EXPECT_EQ(FolderLock(folders.user(), 0).getState(), FolderLock::State::heldByAnother);
            }
        }
        EXPECT_FALSE(lockFile.exists());
    }

    // A folder that is not there, or no folder at all, can hold neither a lock nor a lock file.
    EXPECT_EQ(FolderLock(folders.user().getChildFile("missing"), 20).getState(), FolderLock::State::unavailable);
    EXPECT_EQ(FolderLock(juce::File(), 20).getState(), FolderLock::State::unavailable);
}

// A host process of its own that takes the lock and is killed while it holds it; its parent does not reap it yet.
TEST(DISABLED_FolderLockChild, TakesTheLockAndIsKilled)
{
    std::optional<FolderLock::ScopedFailureForTesting> noFlock;
    if (const auto error = std::atoi(ChildTestProcess::variable("WUMP_CHILD_FLOCK_ERROR").c_str()); error != 0)
        noFlock.emplace(error);
    const FolderLock lock(juce::File(ChildTestProcess::variable("WUMP_LOCK_FOLDER")), 0);
    ChildTestProcess::reportToParent(lock.isHeld() ? '1' : '0');
    ::kill(::getpid(), SIGKILL);
}

// A holder that was killed leaves its lock file behind; until its parent reaps it, it is a zombie, which holds
// nothing: the next taker takes the lock at its first try, with or without flock.
TEST_F(FolderLockTest, AHolderKilledAndNotYetReapedIsTakenForGone)
{
    for (const auto error : {ENOLCK, 0})
    {
        SCOPED_TRACE(std::strerror(error));
        ChildTestProcess holder("DISABLED_FolderLockChild.TakesTheLockAndIsKilled",
                                {{"WUMP_LOCK_FOLDER", folders.user().getFullPathName().toStdString()},
                                 {"WUMP_CHILD_FLOCK_ERROR", std::to_string(error)}});
        ASSERT_TRUE(holder.isRunning());
        ASSERT_EQ(holder.nextReport(), std::optional<char>('1'));
        // Every version of the lock file names its holder's process first.
        const auto pid = lockFile().loadFileAsString().getIntValue();
        ASSERT_GT(pid, 0);
        // Killed, not reaped: wait for the zombie itself.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (processState(pid) != 'Z' && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(processState(pid), 'Z');

        const FolderLock::ScopedFailureForTesting noFlock(ENOLCK);
        {
            const FolderLock next(folders.user(), 0);
            EXPECT_TRUE(next.isHeld());
        }
        EXPECT_FALSE(lockFile().exists());
    }
}

// A lock file that names nobody (a holder stopped between making it and naming itself, on a file system that makes
// lock files in place) stalls no taker for seconds: one that is old is taken at once, one just made within a
// fraction of the time a holder of another machine is given. Holders with flock take the lock file too.
TEST_F(FolderLockTest, AnEmptyLockFileLeftHalfMadeStallsNoTaker)
{
    const struct
    {
        int flockError;
        bool old;
    } cases[] = {{ENOLCK, true}, {ENOLCK, false}, {0, true}, {0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(std::strerror(c.flockError)) + (c.old ? ", old" : ", just made"));
        ASSERT_TRUE(lockFile().replaceWithText({}));
        if (c.old)
            ASSERT_TRUE(lockFile().setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::minutes(1)));
        std::optional<FolderLock::ScopedFailureForTesting> noFlock;
        if (c.flockError != 0)
            noFlock.emplace(c.flockError);
        {
            const FolderLock taken(folders.user(), c.old ? 0 : FolderLock::lockFileStaleMilliseconds / 2);
            EXPECT_TRUE(taken.isHeld());
        }
        EXPECT_FALSE(lockFile().exists());
        lockFile().deleteFile();
    }
}

namespace
{
// Takes the lock of a folder that cannot be listed: '0' held with its lock file, which shuts out another holder and
// goes with it; '1' not held; '2' no other user to take it as; '3' the folder could be listed after all (the case is
// not shown); '4' held without a lock file; '5' another holder not shut out; '6' the lock file left behind. Root
// may list any folder, so a root run gives up root first, for good.
char takeInAnUnlistableFolder(const juce::File& folder, bool giveUpRoot)
{
    if (giveUpRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return '2';
    if (auto* listing = ::opendir(folder.getFullPathName().toRawUTF8()))
    {
        ::closedir(listing);
        return '3';
    }
    const auto lockFile = folder.getChildFile(FolderLock::lockFileName);
    {
        const FolderLock lock(folder, 0);
        if (!lock.isHeld())
            return '1';
        if (!lockFile.existsAsFile())
            return '4';
        if (FolderLock(folder, 0).getState() != FolderLock::State::heldByAnother)
            return '5';
    }
    return lockFile.exists() ? '6' : '0';
}
} // namespace

// Another user's process: reports what takeInAnUnlistableFolder gave.
TEST(DISABLED_FolderLockChild, TakesTheLockAsAnotherUserInAFolderItCannotList)
{
    std::optional<FolderLock::ScopedFailureForTesting> noFlock;
    if (const auto error = std::atoi(ChildTestProcess::variable("WUMP_CHILD_FLOCK_ERROR").c_str()); error != 0)
        noFlock.emplace(error);
    ChildTestProcess::reportToParent(
        takeInAnUnlistableFolder(juce::File(ChildTestProcess::variable("WUMP_LOCK_FOLDER")), true));
}

// A folder its owner may write and enter but not list (mode 0311) cannot be opened for a flock; it still takes the
// lock file, whether the file system grants flock or not.
TEST_F(FolderLockTest, AFolderThatCanBeWrittenButNotListedTakesTheLockFile)
{
    const auto folder = folders.user().getFullPathName().toStdString();
    for (const auto error : {0, ENOLCK})
    {
        SCOPED_TRACE(std::strerror(error));
        char result = 0;
        if (::geteuid() != 0)
        {
            std::filesystem::permissions(folder, std::filesystem::perms(0311));
            std::optional<FolderLock::ScopedFailureForTesting> noFlock;
            if (error != 0)
                noFlock.emplace(error);
            result = takeInAnUnlistableFolder(folders.user(), false);
        }
        else
        {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            std::filesystem::permissions(folder, std::filesystem::perms(0311));
            ChildTestProcess child("DISABLED_FolderLockChild.TakesTheLockAsAnotherUserInAFolderItCannotList",
                                   {{"WUMP_LOCK_FOLDER", folder}, {"WUMP_CHILD_FLOCK_ERROR", std::to_string(error)}});
            ASSERT_TRUE(child.isRunning());
            const auto said = child.nextReport();
            child.wait();
            ASSERT_TRUE(said.has_value());
            result = *said;
        }
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
        if (result == '2' || result == '3')
            GTEST_SKIP() << "no other user to take the lock as, or the folder could be listed";
        EXPECT_EQ(result, '0');
    }
}
