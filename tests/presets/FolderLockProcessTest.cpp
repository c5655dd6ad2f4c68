// The folder lock between processes, each of them a host of its own: a lock file left by a holder that died, found by
// several takers at once, and holders whose file systems grant flock beside holders whose do not. Each holder
// counts itself in and out of a counter the processes share: two inside at once is two holders of one lock, a
// lock said to be unavailable is a write without one, and a holder's lock file found gone or another's while it
// holds it was moved away by a taker (even one that put it back).
#include "presets/FolderLock.h"
#include "support/ChildTestProcess.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace WUMP_UNIT_ID
{
namespace
{
using Clock = std::chrono::steady_clock;

// What the processes share: a page of a file each of them maps.
struct Arena
{
    std::atomic<int> inside;
    std::atomic<int> doubleHolders;
    std::atomic<int> withoutLock;
    std::atomic<int> waitedOut;
    // Looks, while holding, that found the lock file gone or naming another: a holder's file moved away by a taker.
    std::atomic<int> displaced;
    std::atomic<int> taken;
    // The round the parent has let start, and how many processes have finished theirs.
    std::atomic<int> go;
    std::atomic<int> done;
    std::atomic<int> stop;
};
static_assert(std::atomic<int>::is_always_lock_free);

class SharedArena
{
public:
    SharedArena(const std::string& path, bool make)
    {
        const auto fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (make ? O_CREAT | O_TRUNC : 0), 0600);
        if (fd < 0)
            return;
        if (!make || ::ftruncate(fd, 4096) == 0)
        {
            auto* mapped = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (mapped != MAP_FAILED)
                arena = static_cast<Arena*>(mapped);
        }
        ::close(fd);
    }
    ~SharedArena()
    {
        if (arena != nullptr)
            ::munmap(arena, 4096);
    }
    Arena* operator->() const { return arena; }
    bool isValid() const { return arena != nullptr; }

    SharedArena(const SharedArena&) = delete;
    SharedArena& operator=(const SharedArena&) = delete;

private:
    Arena* arena = nullptr;
};

// Waits, asleep, until `value` has reached `atLeast`, or `stop` is set; false when `limit` passed first.
bool waitUntil(std::atomic<int>& value, int atLeast, const std::atomic<int>& stop, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;)
    {
        const auto now = value.load();
        if (now >= atLeast || stop.load() != 0)
            return true;
        if (Clock::now() >= deadline)
            return false;
        const timespec tenth{0, 100000000};
        ::syscall(SYS_futex, reinterpret_cast<int*>(&value), FUTEX_WAIT, now, &tenth, nullptr, 0);
    }
}

void wake(std::atomic<int>& value)
{
    ::syscall(SYS_futex, reinterpret_cast<int*>(&value), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Whether the folder's lock file names this process, as every version of it names its holder: first.
bool lockFileNamesThisProcess(const std::string& path)
{
    char text[32] = {};
    const auto fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    return got > 0 && std::atoll(text) == (long long)::getpid();
}

// As long as any holder waits for another, in any round: beyond it a taker stalls.
constexpr int takeWaitMilliseconds = 60000;

// What a lock file says of a holder on this machine that is gone: this process's id, with a start it never had.
std::string deadHoldersText()
{
    char host[256] = {};
    ::gethostname(host, sizeof(host) - 1);
    return std::to_string((long long)::getpid()) + " 1 " + host + "\n";
}

class FolderLockProcessTest : public ::testing::Test
{
protected:
    juce::File lockFolder() const { return folders.user(); }
    std::string arenaPath() const { return folders.root.getChildFile("arena").getFullPathName().toStdString(); }

    // Starts one process per entry of `flockErrors` (0: its file system grants flock), each taking the lock
    // `takesEachRound` times in each of `rounds` rounds; waits until every one has mapped the arena.
    void startTakers(const std::vector<int>& flockErrors, int rounds, int takesEachRound)
    {
        for (const auto error : flockErrors)
        {
            children.push_back(std::make_unique<ChildTestProcess>(
                "DISABLED_FolderLockChild.TakesTheLockInRounds",
                std::map<std::string, std::string>{
                    {"WUMP_LOCK_FOLDER", lockFolder().getFullPathName().toStdString()},
                    {"WUMP_LOCK_ARENA", arenaPath()},
                    {"WUMP_LOCK_ROUNDS", std::to_string(rounds)},
                    {"WUMP_LOCK_TAKES", std::to_string(takesEachRound)},
                    {"WUMP_CHILD_FLOCK_ERROR", std::to_string(error)}}));
            ASSERT_TRUE(children.back()->isRunning());
        }
        for (auto& child : children)
            ASSERT_TRUE(child->waitForReport());
    }

    // Lets round `round` start and waits until every taker has finished it.
    bool runRound(int round)
    {
        arena->go = round + 1;
        wake(arena->go);
        return waitUntil(arena->done, (int)children.size() * (round + 1), arena->stop, std::chrono::minutes(5));
    }

    void endTakers()
    {
        arena->stop = 1;
        wake(arena->go);
        for (size_t p = 0; p < children.size(); ++p)
            EXPECT_TRUE(children[p]->wait()) << "taker " << p;
        children.clear();
    }

    // Nothing of the lock is left behind: no lock file, no breaker lock, no holder's own file.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> left;
        for (const auto& entry : juce::RangedDirectoryIterator(lockFolder(), false, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
            if (entry.getFile().getFileName().startsWith(FolderLock::lockFileName))
                left.push_back(entry.getFile().getFileName().toStdString());
        return left;
    }

    TemporaryAppData folders;
    SharedArena arena{arenaPath(), true};
    std::vector<std::unique_ptr<ChildTestProcess>> children;
};

// One taker, a host process of its own: in each round the parent lets start, takes the folder's lock
// WUMP_LOCK_TAKES times, each time counting itself in and out of the shared arena while it holds it. With
// WUMP_CHILD_FLOCK_ERROR set, its file system refuses flock with that error, as NFS or SMB without a lock daemon
// does.
TEST(DISABLED_FolderLockChild, TakesTheLockInRounds)
{
    std::optional<FolderLock::ScopedFailureForTesting> noFlock;
    if (const auto error = std::atoi(ChildTestProcess::variable("WUMP_CHILD_FLOCK_ERROR").c_str()); error != 0)
        noFlock.emplace(error);
    const juce::File folder(ChildTestProcess::variable("WUMP_LOCK_FOLDER"));
    SharedArena arena(ChildTestProcess::variable("WUMP_LOCK_ARENA"), false);
    ASSERT_TRUE(arena.isValid());
    const auto rounds = std::atoi(ChildTestProcess::variable("WUMP_LOCK_ROUNDS").c_str());
    const auto takes = std::atoi(ChildTestProcess::variable("WUMP_LOCK_TAKES").c_str());
    const auto lockFile = folder.getChildFile(FolderLock::lockFileName).getFullPathName().toStdString();
    ChildTestProcess::reportToParent();

    for (int round = 0; round < rounds && arena->stop == 0; ++round)
    {
        ASSERT_TRUE(waitUntil(arena->go, round + 1, arena->stop, std::chrono::minutes(10)));
        for (int take = 0; take < takes && arena->stop == 0; ++take)
        {
            const FolderLock lock(folder, takeWaitMilliseconds);
            if (lock.getState() == FolderLock::State::unavailable)
                ++arena->withoutLock;
            else if (lock.getState() == FolderLock::State::heldByAnother)
                ++arena->waitedOut;
            if (!lock.isHeld())
            {
                // A failed round stops every taker: the next would only wait as long again.
                arena->stop = 1;
                wake(arena->go);
                wake(arena->done);
                break;
            }
            if (arena->inside.fetch_add(1) != 0)
                ++arena->doubleHolders;
            ++arena->taken;
            // A holder's read and write of a small file: long enough for the others to try meanwhile. All along,
            // the lock file stays this holder's.
            for (int look = 0; look < 4; ++look)
            {
                if (!lockFileNamesThisProcess(lockFile))
                    ++arena->displaced;
                const timespec work{0, 50000};
                ::nanosleep(&work, nullptr);
            }
            arena->inside.fetch_sub(1);
        }
        ++arena->done;
        wake(arena->done);
    }
}

// Four processes on a file system without flock find, at once, a lock file whose holder died; many times over.
// Exactly one takes it over at a time, nobody is told there is no lock, and nobody stalls.
TEST_F(FolderLockProcessTest, AStaleLockFileFoundByFourProcessesAtOnceHasOneHolderAtATime)
{
    ASSERT_TRUE(arena.isValid());
    constexpr int processes = 4;
    constexpr int rounds = 200;
    startTakers(std::vector<int>(processes, ENOLCK), rounds, 1);

    const auto lockFile = lockFolder().getChildFile(FolderLock::lockFileName);
    const auto madeAside = lockFolder().getChildFile("stale-lock-being-made");
    const auto started = Clock::now();
    int roundsRun = 0;
    for (int round = 0; round < rounds && arena->stop == 0; ++round)
    {
        // Made whole aside and moved into place: the takers find it complete.
        ASSERT_TRUE(madeAside.replaceWithText(deadHoldersText()));
        ASSERT_TRUE(madeAside.moveFileTo(lockFile));
        ASSERT_TRUE(runRound(round)) << "round " << round << " did not end";
        ++roundsRun;
        // Every taker has let go: nothing of the lock may be left, least of all a lock file naming a live taker.
        const auto left = leftovers();
        if (!left.empty())
        {
            ADD_FAILURE() << "round " << round << " left " << left.front();
            break;
        }
    }
    endTakers();
    std::printf("[ measure  ] %d rounds of %d processes taking over a stale lock file in %.0f ms\n", roundsRun,
                processes, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    EXPECT_EQ(roundsRun, rounds);
    EXPECT_EQ(arena->doubleHolders.load(), 0);
    EXPECT_EQ(arena->withoutLock.load(), 0);
    EXPECT_EQ(arena->waitedOut.load(), 0);
    EXPECT_EQ(arena->displaced.load(), 0);
    EXPECT_EQ(arena->taken.load(), processes * rounds);
}

// Hosts on one home whose file systems grant flock and hosts whose do not (a network home mounted two ways) shut
// each other out: one holder at a time among all of them.
TEST_F(FolderLockProcessTest, HoldersWithAndWithoutFlockShutEachOtherOut)
{
    ASSERT_TRUE(arena.isValid());
    constexpr int takesEach = 150;
    const std::vector<int> flockErrors = {0, ENOLCK, 0, EBADF};
    startTakers(flockErrors, 1, takesEach);
    const auto started = Clock::now();
    EXPECT_TRUE(runRound(0));
    endTakers();
    std::printf("[ measure  ] %d processes (2 with flock) x %d takes in %.0f ms\n", (int)flockErrors.size(), takesEach,
                std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    EXPECT_EQ(arena->doubleHolders.load(), 0);
    EXPECT_EQ(arena->withoutLock.load(), 0);
    EXPECT_EQ(arena->waitedOut.load(), 0);
    EXPECT_EQ(arena->displaced.load(), 0);
    EXPECT_EQ(arena->taken.load(), (int)flockErrors.size() * takesEach);
    EXPECT_TRUE(leftovers().empty());
}
} // namespace
} // namespace WUMP_UNIT_ID
