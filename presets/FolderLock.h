#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <sys/types.h>

// An exclusive lock on a folder, held for the life of the object, that shuts out every other FolderLock on the
// same folder: in other processes (on this machine or, through a shared home, on another), on other threads, and
// other holders on the same thread alike. Used to let one holder at a time read, change and write the files of a
// folder. Only cooperating holders are shut out; nothing else is stopped.
//
// While another holder has the lock it waits for it no longer than it is told, so that a holder that hangs (a host
// stopped in a debugger) never hangs the program: the caller hears that the lock is held by another and decides
// what to do.
//
// Two locks make one. Where the file system grants it, an exclusive flock on the folder (each lock is an open file
// description of its own, which is what the system locks; the system drops it when its process ends, however it
// ends). And, by every holder whether or not it has the flock, the lock file: lockFileName in the folder, which
// file systems that grant no flock (NFS without a lock daemon, some SMB mounts) still honour, so that a process
// with working flock and one without on the same home shut each other out. A lock file is made whole in a file of
// the holder's own first, naming it (process, its start, machine, boot, a number of this hold), and then linked to
// lockFileName, which succeeds for one taker only; it goes when its holder lets go. A folder its user may write but
// not list still takes a lock file. Where no lock file can be made (a folder that cannot be written, a full disk)
// the flock alone is the lock; only where neither can be had is there no lock: the caller goes on without one.
//
// A lock file left by a holder that is gone is taken over: one naming a process of this machine that has ended, a
// zombie, or another process with its id; one from another machine once it has stayed as it is for
// lockFileStaleMilliseconds of watching, far longer than any hold lasts; one that names nobody (left half made by
// a file system without links, or an older program) once it is halfMadeStaleMilliseconds old. Several takers may
// find one at once: only the holder of the breaker lock (the same kind of lock file, the lock file's name plus
// ".break", which is taken over the same way) removes it, and only after it has read it again and found it the
// very file it judged. No file is ever put back, and no taker removes a file it did not judge gone.
//
// A child that a host forks from this process lets go at once of its copies of the descriptors that hold locks, and
// never removes a lock file its parent holds: the parent's threads hold them, not the child.
class FolderLock
{
public:
    enum class State
    {
        held,
        // Held by another holder, or not to be had this moment (no file descriptor left): try later.
        heldByAnother,
        // The folder can hold no lock of any kind: a file system without flock where no lock file can be made
        // (a folder that cannot be written, a full disk).
        unavailable
    };

    // Waits at most maxWaitMilliseconds for another holder to let go; 0 tries once.
    FolderLock(const juce::File& folder, int maxWaitMilliseconds);
    ~FolderLock();

    State getState() const noexcept { return state; }
    bool isHeld() const noexcept { return state == State::held; }

    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // A moment: the longest the message thread, or a thread a host builds or destroys an instance on, waits for
    // another holder. Holders keep the lock for one read and write of a small file, a few milliseconds.
    static constexpr int momentMilliseconds = 50;

    // While one lives, every attempt to take a flock fails with `error` as the system would report it:
    // EWOULDBLOCK for a lock another holder has, ENOLCK, EBADF or EOPNOTSUPP for a file system that grants none.
    // Tests only.
    class ScopedFailureForTesting
    {
    public:
        explicit ScopedFailureForTesting(int error);
        ~ScopedFailureForTesting();

        ScopedFailureForTesting(const ScopedFailureForTesting&) = delete;
        ScopedFailureForTesting& operator=(const ScopedFailureForTesting&) = delete;

    private:
        int previous;
    };

    static constexpr const char* lockFileName = ".wump-folder.lock";
    static constexpr int lockFileStaleMilliseconds = 10000;
    static constexpr int halfMadeStaleMilliseconds = 500;

private:
    enum class Take
    {
        held,
        heldByAnother,
        notNow,
        cannotMake
    };

    Take tryLockFile();
    Take makeOwnFile();
    Take linkOwnFileTo(const std::string& name, ino_t& inode);
    bool breakStale(const std::string& name, int depth);
    void letGoOf(const std::string& name, ino_t inode) const;
    void forgetOwnFile();

    int descriptor = -1;
    State state = State::unavailable;
    // The process that took the lock: a forked child lets go of nothing its parent holds.
    pid_t taker = 0;
    // The lock file, this holder's own file that is linked to it, what that file says, and which file the lock file
    // is while held.
    std::string lockFilePath;
    std::string ownFilePath;
    std::string ownText;
    std::uint64_t holdNumber = 0;
    ino_t ownInode = 0;
    ino_t lockFileInode = 0;
    bool lockFileHeld = false;
    // A file system without links: lock files are created exclusively in place instead.
    bool withoutLinks = false;
};
