#include "presets/FolderLock.h"

#include "support/ForeignFolderLock.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace
{
class FolderLockTest : public ::testing::Test
{
protected:
    TemporaryAppData folders;
};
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
