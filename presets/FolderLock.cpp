#include "presets/FolderLock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<int> failureForTesting{0};

using Clock = std::chrono::steady_clock;

// The descriptors of the locks this process holds now, plus one (0: a free slot): a child a host forks from a
// thread-holding process gets copies of them, and through them would keep its parent's locks, on the parent's
// behalf, for as long as it lives. The child lets go of its copies at once; the parent keeps its locks.
constexpr int maxHeldLocks = 64;
std::atomic<int> heldDescriptors[maxHeldLocks] = {};

void closeCopiesOfParentsLocks()
{
    for (auto& slot : heldDescriptors)
        if (const auto fd = slot.exchange(0); fd > 0)
            ::close(fd - 1);
}

void noteHeld(int fd)
{
    static const bool forkHandled = ::pthread_atfork(nullptr, nullptr, &closeCopiesOfParentsLocks) == 0;
    (void)forkHandled;
    for (auto& slot : heldDescriptors)
    {
        int free = 0;
        if (slot.compare_exchange_strong(free, fd + 1))
            return;
    }
}

void noteLetGo(int fd)
{
    for (auto& slot : heldDescriptors)
    {
        int held = fd + 1;
        if (slot.compare_exchange_strong(held, 0))
            return;
    }
}

int tryToLock(int fd)
{
    if (const auto error = failureForTesting.load(); error != 0)
    {
        errno = error;
        return -1;
    }
    return ::flock(fd, LOCK_EX | LOCK_NB);
}

// When this process started, in the system's clock ticks since boot: with the process id, it names a process
// that ran on this machine, whose id may since have been given to another.
unsigned long long startOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", (int)pid);
    const auto fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[1024];
    const auto got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    text[got] = 0;
    // The program's name may hold spaces and parentheses: the fields are counted from the last ')'.
    const char* field = std::strrchr(text, ')');
    if (field == nullptr)
        return 0;
    // The start time is the 22nd field; the one after the name is the 3rd.
    for (int n = 2; n < 22 && field != nullptr; ++n)
        field = std::strchr(field + 1, ' ');
    return field != nullptr ? std::strtoull(field + 1, nullptr, 10) : 0;
}

std::string thisHost()
{
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return name;
}

// What a lock file says of its holder: "<process id> <start> <host>".
std::string holderText()
{
    return std::to_string((long long)::getpid()) + " " + std::to_string(startOf(::getpid())) + " " + thisHost() + "\n";
}

struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    long long modified = 0;
    off_t size = 0;

    bool operator==(const Identity& o) const
    {
        return device == o.device && inode == o.inode && modified == o.modified && size == o.size;
    }
};

std::optional<Identity> identityOf(const std::string& path)
{
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return Identity{status.st_dev, status.st_ino,
                    (long long)status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec, status.st_size};
}

// The lock file this process has watched stay the same, and since when: one that stays the same for long belongs to
// a holder that is gone (its holders keep it for one read and write of a small file).
std::mutex watchedLock;
std::string watchedPath;
Identity watched;
Clock::time_point watchedSince;

bool unchangedForLong(const std::string& path, const Identity& now)
{
    const std::lock_guard<std::mutex> guard(watchedLock);
    if (watchedPath != path || !(watched == now))
    {
        watchedPath = path;
        watched = now;
        watchedSince = Clock::now();
        return false;
    }
    return Clock::now() - watchedSince >= std::chrono::milliseconds(FolderLock::lockFileStaleMilliseconds);
}

// Whether the holder that left the lock file at `path` is gone.
bool holderIsGone(const std::string& path, const Identity& identity)
{
    char text[512] = {};
    const auto fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0)
    {
        (void)!::read(fd, text, sizeof(text) - 1);
        ::close(fd);
    }
    long long pid = 0;
    unsigned long long start = 0;
    char host[256] = {};
    if (std::sscanf(text, "%lld %llu %255s", &pid, &start, host) == 3 && host == thisHost() && pid > 0)
    {
        // A holder on this machine is gone when no process has its id, or the one that has it started later.
        if (pid == ::getpid())
            return false;
        if (::kill((pid_t)pid, 0) != 0 && errno == ESRCH)
            return true;
        const auto now = startOf((pid_t)pid);
        return now != 0 && start != 0 && now != start;
    }
    // A holder on another machine, or one that has not written its name yet: gone once the file has stayed as it
    // is for far longer than any hold lasts, as this process sees it (no clocks of two machines compared).
    return unchangedForLong(path, identity);
}

// Takes away a lock file left by a holder that is gone, unless it was replaced meanwhile.
void breakLockFile(const std::string& path, const Identity& judged)
{
    const auto aside = path + ".gone-" + std::to_string((long long)::getpid()) + "-" +
                       juce::Uuid().toString().substring(0, 8).toStdString();
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return;
    const auto moved = identityOf(aside);
    // Another taker broke it first and a new holder made a new one meanwhile: that one goes back.
    if (moved.has_value() && (moved->device != judged.device || moved->inode != judged.inode))
        (void)!::link(aside.c_str(), path.c_str());
    ::unlink(aside.c_str());
}
} // namespace

FolderLock::ScopedFailureForTesting::ScopedFailureForTesting(int error) : previous(failureForTesting.exchange(error)) {}

FolderLock::ScopedFailureForTesting::~ScopedFailureForTesting()
{
    failureForTesting = previous;
}

FolderLock::State FolderLock::tryLockFile()
{
    const auto fd = ::open(lockFilePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0)
    {
        const auto text = holderText();
        const bool named = ::write(fd, text.data(), text.size()) == (ssize_t)text.size();
        ::close(fd);
        const auto identity = identityOf(lockFilePath);
        if (!named || !identity.has_value())
        {
            ::unlink(lockFilePath.c_str());
            return State::unavailable;
        }
        lockFileInode = identity->inode;
        return State::held;
    }
    if (errno != EEXIST)
        return State::unavailable;

    const auto identity = identityOf(lockFilePath);
    if (identity.has_value() && holderIsGone(lockFilePath, *identity))
        breakLockFile(lockFilePath, *identity);
    return State::heldByAnother;
}

FolderLock::FolderLock(const juce::File& folder, int maxWaitMilliseconds)
{
    if (folder == juce::File())
        return;

    // A folder that cannot be opened for a lock (one its user may write but not list) may still take a lock file.
    const auto fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool flockRefused = fd < 0;

    // A short sleep between tries, growing a little while the wait goes on; never past the deadline.
    const auto deadline = Clock::now() + std::chrono::milliseconds(juce::jmax(0, maxWaitMilliseconds));
    int interruptions = 0;
    for (int pause = 1;; pause = juce::jmin(pause * 2, 8))
    {
        if (!flockRefused)
        {
            if (tryToLock(fd) == 0)
            {
                descriptor = fd;
                state = State::held;
                noteHeld(fd);
                return;
            }
            if (errno == EINTR && ++interruptions < 3)
                continue;
            // Any refusal but another holder's lock means this file system grants none (NFS without a lock
            // daemon, some SMB mounts): a lock file created exclusively, which they honour, stands in for it.
            flockRefused = errno != EWOULDBLOCK;
            if (flockRefused)
                lockFilePath = folder.getChildFile(lockFileName).getFullPathName().toStdString();
            else
                state = State::heldByAnother;
        }
        if (flockRefused)
        {
            state = tryLockFile();
            if (state != State::heldByAnother)
                break;
        }
        // The last sleep is rounded up: the wait is never cut short of what was asked.
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            break;
        juce::Thread::sleep(juce::jmin(pause, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count())));
    }
    if (fd >= 0)
        ::close(fd);
    if (state != State::held)
        lockFilePath.clear();
}

FolderLock::~FolderLock()
{
    // Closing the last descriptor of the open file description drops the lock.
    if (descriptor >= 0)
    {
        noteLetGo(descriptor);
        ::close(descriptor);
    }
    // A lock file goes only while it is still the one this holder made.
    if (!lockFilePath.empty())
    {
        const auto identity = identityOf(lockFilePath);
        if (identity.has_value() && identity->inode == lockFileInode)
            ::unlink(lockFilePath.c_str());
    }
}
