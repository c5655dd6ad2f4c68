#include "presets/FolderLock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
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

// The numbers of this process's holds of a lock file, from before its file is linked to the lock file's name until
// after it is gone again (0: a free slot). A lock file that names this process and a number not here is one no
// holder of this process has: a leftover, taken over like a dead process's.
constexpr int maxHolds = 256;
std::atomic<std::uint64_t> holds[maxHolds] = {};

// What this process has watched of lock files that only time can tell to be left behind: which file (a hash of its
// name), as it was, and since when it has stayed so. Guarded by a flag, never a mutex: a child forked while another
// thread held it starts with it free.
struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    long long modified = 0;
    long long changed = 0;
    off_t size = 0;

    bool operator==(const Identity& o) const
    {
        return device == o.device && inode == o.inode && modified == o.modified && changed == o.changed &&
               size == o.size;
    }
};

struct Watch
{
    std::uint64_t name = 0;
    Identity seen;
    Clock::time_point since;
};
constexpr int maxWatches = 16;
Watch watches[maxWatches];
int nextWatch = 0;
std::atomic_flag watchesBusy = ATOMIC_FLAG_INIT;

void inForkedChild()
{
    for (auto& slot : heldDescriptors)
        if (const auto fd = slot.exchange(0); fd > 0)
            ::close(fd - 1);
    for (auto& slot : holds)
        slot = 0;
    watchesBusy.clear();
}

void handleForks()
{
    static const bool handled = ::pthread_atfork(nullptr, nullptr, &inForkedChild) == 0;
    (void)handled;
}

void noteHeld(int fd)
{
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

bool noteHold(std::uint64_t number)
{
    for (auto& slot : holds)
    {
        std::uint64_t free = 0;
        if (slot.compare_exchange_strong(free, number))
            return true;
    }
    return false;
}

void forgetHold(std::uint64_t number)
{
    for (auto& slot : holds)
    {
        auto held = number;
        if (slot.compare_exchange_strong(held, 0))
            return;
    }
}

bool isHold(std::uint64_t number)
{
    for (const auto& slot : holds)
        if (slot.load() == number)
            return true;
    return false;
}

// A number no other hold of this process has, and unlikely in any other.
std::uint64_t newHoldNumber()
{
    static std::atomic<std::uint64_t> next{0};
    std::uint64_t base = 0;
    if (::getrandom(&base, sizeof(base), GRND_NONBLOCK) != (ssize_t)sizeof(base))
        base = (std::uint64_t)Clock::now().time_since_epoch().count();
    const auto number = (base & 0xffffffff00000000ULL) | ((next.fetch_add(1) + 1) & 0xffffffffULL);
    return number != 0 ? number : 1;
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

// What /proc says of a process: its state letter, and when it started, in the system's clock ticks since boot
// (with the process id, that names a process that ran on this machine, whose id may since have been given to
// another). Nothing when it cannot be read.
struct ProcessStatus
{
    char state = 0;
    unsigned long long start = 0;
};

bool statusOf(pid_t pid, ProcessStatus& status)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", (int)pid);
    const auto fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const auto got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text[got] = 0;
    // The program's name may hold spaces and parentheses: the fields are counted from the last ')'.
    const char* field = std::strrchr(text, ')');
    if (field == nullptr || field[1] != ' ')
        return false;
    status.state = field[2];
    // The start time is the 22nd field; the state, the one after the name, is the 3rd.
    for (int n = 2; n < 22 && field != nullptr; ++n)
        field = std::strchr(field + 1, ' ');
    status.start = field != nullptr ? std::strtoull(field + 1, nullptr, 10) : 0;
    return true;
}

unsigned long long startOf(pid_t pid)
{
    ProcessStatus status;
    return statusOf(pid, status) ? status.start : 0;
}

// Whether a process of this machine that held a lock file is gone: no process has its id, it has ended and only
// waits to be reaped (a zombie holds nothing), or the one that has its id now started at another time.
bool processIsGone(pid_t pid, unsigned long long start)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    ProcessStatus status;
    if (!statusOf(pid, status))
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    if (status.state == 'Z' || status.state == 'X' || status.state == 'x')
        return true;
    return start != 0 && status.start != 0 && status.start != start;
}

std::string firstWordOfFile(const char* path)
{
    char text[128] = {};
    const auto fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "-";
    const auto got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (got <= 0)
        return "-";
    text[got] = 0;
    text[std::strcspn(text, " \t\r\n")] = 0;
    return text[0] != 0 ? text : "-";
}

// Where a process id means this process's, or one of its neighbours': the machine's name, its boot (a machine
// restarted since has none of its processes left, but may also be another machine of the same name), and the
// space of process ids (a container on the same machine has one of its own).
struct Machine
{
    std::string host, boot, processes;
};

Machine thisMachine()
{
    Machine machine;
    char name[256] = {};
    machine.host = ::gethostname(name, sizeof(name) - 1) == 0 && name[0] != 0 ? name : "-";
    // Read each time, never kept in a static: a writer's last write at the process's end comes after the statics
    // made later than it are gone.
    machine.boot = firstWordOfFile("/proc/sys/kernel/random/boot_id");
    char link[128] = {};
    const auto got = ::readlink("/proc/self/ns/pid", link, sizeof(link) - 1);
    machine.processes = got > 0 ? std::string(link, (size_t)got) : "-";
    for (auto& c : machine.processes)
        if (c == ' ')
            c = '_';
    return machine;
}

// What a lock file says of its holder: "<process id> <start> <host> <boot> <process ids> <hold number>". Files of
// earlier versions say only the first three.
std::string holderText(std::uint64_t holdNumber)
{
    const auto machine = thisMachine();
    char number[32];
    std::snprintf(number, sizeof(number), "%016llx", (unsigned long long)holdNumber);
    return std::to_string((long long)::getpid()) + " " + std::to_string(startOf(::getpid())) + " " + machine.host +
           " " + machine.boot + " " + machine.processes + " " + number + "\n";
}

// A lock file (or a holder's own file, or a breaker lock) as read now.
struct Seen
{
    bool exists = false;
    bool plainFile = false;
    Identity identity;
    std::string text;
};

Identity identityOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino,
            (long long)status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec,
            (long long)status.st_ctim.tv_sec * 1000000000LL + status.st_ctim.tv_nsec, status.st_size};
}

Seen readLockFile(const std::string& path)
{
    Seen seen;
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0)
        return seen;
    seen.exists = true;
    // What is no plain file is no lock file, and is never opened: a device may answer an open.
    if (!S_ISREG(status.st_mode))
        return seen;
    const auto fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        seen.exists = errno != ENOENT;
        return seen;
    }
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
    {
        seen.plainFile = true;
        seen.identity = identityOf(status);
        char text[512];
        const auto got = ::read(fd, text, sizeof(text) - 1);
        if (got > 0)
            seen.text.assign(text, (size_t)got);
    }
    ::close(fd);
    return seen;
}

std::uint64_t hashOf(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const auto c : text)
        hash = (hash ^ (unsigned char)c) * 1099511628211ULL;
    return hash | 1;
}

// Whether this process has watched the file at `path` stay as it is for `milliseconds`; the first look starts the
// watch.
bool unchangedFor(const std::string& path, const Identity& now, int milliseconds)
{
    const auto name = hashOf(path);
    while (watchesBusy.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    bool unchanged = false;
    Watch* found = nullptr;
    for (auto& watch : watches)
        if (watch.name == name)
            found = &watch;
    if (found != nullptr && found->seen == now)
        unchanged = Clock::now() - found->since >= std::chrono::milliseconds(milliseconds);
    else
    {
        if (found == nullptr)
        {
            found = &watches[nextWatch];
            nextWatch = (nextWatch + 1) % maxWatches;
        }
        *found = {name, now, Clock::now()};
    }
    watchesBusy.clear(std::memory_order_release);
    return unchanged;
}

long long millisecondsSinceModified(const Identity& identity)
{
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    return ((long long)now.tv_sec * 1000000000LL + now.tv_nsec - identity.modified) / 1000000LL;
}

// Whether the holder named by a lock file (or a breaker lock) is gone, so that the file is left behind.
bool holderIsGone(const std::string& path, const Seen& seen)
{
    long long pid = 0;
    unsigned long long start = 0;
    unsigned long long holdNumber = 0;
    char host[256] = {}, boot[64] = {}, processes[64] = {};
    const auto fields = std::sscanf(seen.text.c_str(), "%lld %llu %255s %63s %63s %llx", &pid, &start, host, boot,
                                    processes, &holdNumber);
    if (fields >= 3 && pid > 0)
    {
        const auto machine = thisMachine();
        const bool thisOne = machine.host == host && (fields < 4 || machine.boot == boot) &&
                             (fields < 5 || machine.processes == processes);
        if (thisOne)
        {
            // This process: a file of an earlier process that had its id, or of no hold this process has now.
            if (pid == ::getpid())
                return start != startOf(::getpid()) || fields < 6 || !isHold(holdNumber);
            return processIsGone((pid_t)pid, start);
        }
        // A holder on another machine, or on this one before it restarted: gone once the file has stayed as it is
        // for far longer than any hold lasts, as this process sees it.
        return unchangedFor(path, seen.identity, FolderLock::lockFileStaleMilliseconds);
    }
    // A file that names nobody: made in place by a holder that was stopped before it named itself, on a file
    // system without links, or by another program. Its holder would have named itself at once.
    return millisecondsSinceModified(seen.identity) >= FolderLock::halfMadeStaleMilliseconds ||
           unchangedFor(path, seen.identity, FolderLock::halfMadeStaleMilliseconds);
}

// Whether a holder's own file (never a lock file: its name is its holder's alone) is certainly left behind: its
// process of this machine is gone, or it names nobody and has for long.
bool ownFileIsLeft(const Seen& seen)
{
    long long pid = 0;
    unsigned long long start = 0;
    char host[256] = {}, boot[64] = {}, processes[64] = {};
    const auto fields =
        std::sscanf(seen.text.c_str(), "%lld %llu %255s %63s %63s", &pid, &start, host, boot, processes);
    if (fields == 5 && pid > 0)
    {
        const auto machine = thisMachine();
        if (machine.host != host || machine.boot != boot || machine.processes != processes || pid == ::getpid())
            return false;
        return processIsGone((pid_t)pid, start);
    }
    return millisecondsSinceModified(seen.identity) >= FolderLock::lockFileStaleMilliseconds;
}

// Removes the own files of holders that died between making them and letting them go. Once per process, and after
// every takeover: only a process that died in the middle leaves one.
void sweepLeftOwnFiles(const std::string& lockFilePath)
{
    const auto slash = lockFilePath.rfind('/');
    if (slash == std::string::npos)
        return;
    const auto folder = lockFilePath.substr(0, slash);
    const auto prefix = lockFilePath.substr(slash + 1) + "-";
    // A folder that cannot be listed keeps them.
    auto* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return;
    while (const auto* entry = ::readdir(listing))
    {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const auto path = folder + "/" + entry->d_name;
        const auto seen = readLockFile(path);
        if (seen.plainFile && ownFileIsLeft(seen))
            ::unlink(path.c_str());
    }
    ::closedir(listing);
}

std::atomic<bool> sweptOnce{false};

// A file or link that cannot be made for want of rights, a read-only file system, no folder or no room on the disk:
// no lock file can be had here now. Anything else (no descriptor left, no memory) is for the moment.
bool cannotEverMake(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR ||
           error == ENAMETOOLONG || error == ELOOP || error == EISDIR || error == ENOSPC || error == EDQUOT ||
           error == EFBIG;
}

constexpr int maxBreakDepth = 4;
} // namespace

FolderLock::ScopedFailureForTesting::ScopedFailureForTesting(int error) : previous(failureForTesting.exchange(error)) {}

FolderLock::ScopedFailureForTesting::~ScopedFailureForTesting()
{
    failureForTesting = previous;
}

FolderLock::Take FolderLock::makeOwnFile()
{
    if (holdNumber == 0)
    {
        // Known as this process's before any file names it, so that no thread here takes it for a leftover.
        holdNumber = newHoldNumber();
        if (!noteHold(holdNumber))
        {
            holdNumber = 0;
            return Take::notNow;
        }
        ownText = holderText(holdNumber);
    }
    if (withoutLinks)
        return Take::held;

    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "-%016llx", (unsigned long long)holdNumber);
    ownFilePath = lockFilePath + suffix;
    const auto fd = ::open(ownFilePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
    if (fd < 0)
    {
        const auto error = errno;
        ownFilePath.clear();
        return cannotEverMake(error) ? Take::cannotMake : Take::notNow;
    }
    // Whole before it is linked: a lock file always names its holder.
    const bool written = ::write(fd, ownText.data(), ownText.size()) == (ssize_t)ownText.size();
    struct stat status
    {
    };
    const bool known = ::fstat(fd, &status) == 0;
    ::close(fd);
    ownInode = status.st_ino;
    if (!written || !known)
    {
        forgetOwnFile();
        // A disk that will not take a hundred bytes now (full, a quota, a limit on file sizes) holds no lock file:
        // the flock alone, where there is one. A write of the settings would fail as well.
        return written ? Take::notNow : Take::cannotMake;
    }
    return Take::held;
}

void FolderLock::forgetOwnFile()
{
    // Its name is this hold's alone: no one else ever has a file of that name.
    if (!ownFilePath.empty())
        ::unlink(ownFilePath.c_str());
    ownFilePath.clear();
}

FolderLock::Take FolderLock::linkOwnFileTo(const std::string& name, ino_t& inode)
{
    if (withoutLinks)
    {
        // Made in place: a taker that finds it before it names its holder waits halfMadeStaleMilliseconds.
        const auto fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
        if (fd < 0)
            return errno == EEXIST ? Take::heldByAnother : cannotEverMake(errno) ? Take::cannotMake : Take::notNow;
        const bool written = ::write(fd, ownText.data(), ownText.size()) == (ssize_t)ownText.size();
        struct stat status
        {
        };
        const bool known = ::fstat(fd, &status) == 0;
        ::close(fd);
        inode = status.st_ino;
        if (known && written)
            return Take::held;
        if (known)
            letGoOf(name, inode);
        return written ? Take::notNow : Take::cannotMake;
    }

    if (ownFilePath.empty())
        if (const auto made = makeOwnFile(); made != Take::held)
            return made;
    if (::link(ownFilePath.c_str(), name.c_str()) == 0)
    {
        inode = ownInode;
        return Take::held;
    }
    const auto error = errno;
    // Over NFS a link that was made may still be reported as failed (its answer lost, the retry refused): the
    // name is this holder's when it is this holder's file.
    struct stat status
    {
    };
    if (::lstat(name.c_str(), &status) == 0 && status.st_ino == ownInode && S_ISREG(status.st_mode))
    {
        const auto seen = readLockFile(name);
        if (seen.plainFile && seen.text == ownText)
        {
            inode = ownInode;
            return Take::held;
        }
    }
    if (error == EEXIST)
        return Take::heldByAnother;
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK)
    {
        // A file system without links (some SMB mounts, FAT): lock files are made in place from now on.
        forgetOwnFile();
        withoutLinks = true;
        return linkOwnFileTo(name, inode);
    }
    // This holder's own file gone (the folder went, or a sweep took it for a dead holder's): made anew next time,
    // which tells whether the folder can still hold one.
    forgetOwnFile();
    return error != ENOENT && cannotEverMake(error) ? Take::cannotMake : Take::notNow;
}

void FolderLock::letGoOf(const std::string& name, ino_t inode) const
{
    // Only while it is still the file this holder made.
    const auto seen = readLockFile(name);
    if (seen.plainFile && seen.identity.inode == inode && seen.text == ownText)
        ::unlink(name.c_str());
}

// Takes away the file at `name` when its holder is gone. Only the holder of the breaker lock may remove it, and
// only after reading it again and finding it the very file judged gone: a file that took its place meanwhile
// belongs to a live holder. True when it may be worth taking the name again now.
bool FolderLock::breakStale(const std::string& name, int depth)
{
    const auto judged = readLockFile(name);
    if (!judged.exists)
        return true;
    if (!judged.plainFile || !holderIsGone(name, judged) || depth >= maxBreakDepth)
        return false;

    const auto breaker = name + ".break";
    ino_t breakerInode = 0;
    auto took = linkOwnFileTo(breaker, breakerInode);
    // A breaker that died holding the breaker lock leaves it behind, taken over the same way.
    if (took == Take::heldByAnother && breakStale(breaker, depth + 1))
        took = linkOwnFileTo(breaker, breakerInode);
    if (took != Take::held)
        return false;

    // No other taker may remove or replace the file now, and its holder is gone: it stays as judged until it goes.
    const auto now = readLockFile(name);
    const bool same = now.plainFile && now.identity == judged.identity && now.text == judged.text;
    if (same)
        ::unlink(name.c_str());
    letGoOf(breaker, breakerInode);
    if (same)
        sweepLeftOwnFiles(name);
    return true;
}

FolderLock::Take FolderLock::tryLockFile()
{
    for (int round = 0; round < 2; ++round)
    {
        const auto took = linkOwnFileTo(lockFilePath, lockFileInode);
        if (took == Take::held)
        {
            lockFileHeld = true;
            // The lock file is the same file; the own name is needed no longer.
            forgetOwnFile();
            if (!sweptOnce.exchange(true))
                sweepLeftOwnFiles(lockFilePath);
            return took;
        }
        if (took != Take::heldByAnother)
            return took;
        // What is no plain file under the lock file's name is none of ours, and never removed.
        const auto seen = readLockFile(lockFilePath);
        if (seen.exists && !seen.plainFile)
            return Take::cannotMake;
        if (round == 0 && !breakStale(lockFilePath, 0))
            break;
    }
    return Take::heldByAnother;
}

FolderLock::FolderLock(const juce::File& folder, int maxWaitMilliseconds)
{
    if (folder == juce::File())
        return;
    handleForks();
    taker = ::getpid();
    lockFilePath = folder.getChildFile(lockFileName).getFullPathName().toStdString();

    // A folder that cannot be opened for a flock (one its user may write but not list) still takes the lock file.
    const auto fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool flockRefused = fd < 0;
    bool flockHeld = false;

    // A short sleep between tries, growing a little while the wait goes on; never past the deadline.
    const auto deadline = Clock::now() + std::chrono::milliseconds(juce::jmax(0, maxWaitMilliseconds));
    int interruptions = 0;
    for (int pause = 1;; pause = juce::jmin(pause * 2, 8))
    {
        if (!flockRefused && !flockHeld)
        {
            if (tryToLock(fd) == 0)
            {
                flockHeld = true;
                noteHeld(fd);
            }
            else if (errno == EINTR && ++interruptions < 3)
                continue;
            // Any refusal but another holder's lock means this file system grants none (NFS without a lock
            // daemon, some SMB mounts): the lock file alone stands for the lock.
            else
                flockRefused = errno != EWOULDBLOCK;
        }
        if (flockHeld || flockRefused)
        {
            // Every holder takes the lock file, with or without the flock: holders on the same home whose file
            // systems grant flock and those whose do not shut each other out through it. The flock is kept
            // meanwhile, so that of this machine's holders one at a time comes this far.
            const auto took = tryLockFile();
            if (took == Take::held)
            {
                state = State::held;
                break;
            }
            if (took == Take::cannotMake)
            {
                // No lock file can be had here: the flock alone, where there is one.
                state = flockHeld ? State::held : State::unavailable;
                break;
            }
        }
        state = State::heldByAnother;
        // The last sleep is rounded up: the wait is never cut short of what was asked.
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            break;
        juce::Thread::sleep(juce::jmin(pause, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count())));
    }

    if (state == State::held && flockHeld)
        descriptor = fd;
    else
    {
        if (flockHeld)
            noteLetGo(fd);
        if (fd >= 0)
            ::close(fd);
    }
    if (!lockFileHeld)
    {
        forgetOwnFile();
        if (holdNumber != 0)
            forgetHold(holdNumber);
        holdNumber = 0;
    }
}

FolderLock::~FolderLock()
{
    // A forked child's copy of a holder holds nothing: its parent still does.
    if (taker != ::getpid())
        return;
    // Closing the last descriptor of the open file description drops the lock.
    if (descriptor >= 0)
    {
        noteLetGo(descriptor);
        ::close(descriptor);
    }
    if (lockFileHeld)
        letGoOf(lockFilePath, lockFileInode);
    forgetOwnFile();
    // Only once the lock file is gone: until then, no thread here may take it for a leftover.
    if (holdNumber != 0)
        forgetHold(holdNumber);
}
