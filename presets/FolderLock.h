#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>

// An exclusive lock on a folder, held for the life of the object, that shuts out every other FolderLock on the
// same folder: in other processes, on other threads, and other holders on the same thread alike (each lock is an
// open file description of its own, which is what the system locks). Used to let one holder at a time read,
// change and write the files of a folder. Only cooperating holders are shut out; nothing else is stopped.
//
// While another holder has the lock it waits for it no longer than it is told, so that a holder that hangs (a host
// stopped in a debugger) never hangs the program: the caller hears that the lock is held by another and decides
// what to do. The system drops the lock of a process that ends, however it ends.
//
// A file system that grants no lock (NFS without a lock daemon, some SMB mounts: flock refused with ENOLCK, EBADF
// or EOPNOTSUPP), or a folder that cannot be opened for one (its user may write it but not list it), takes a lock
// file instead: lockFileName in the folder, created exclusively, which such file systems honour, naming its holder
// and removed when the holder lets go. One left by a holder that is gone (the process ended without letting go) is
// taken away by the next: on this machine, when no process has the holder's id, or another process has it now; a
// holder on another machine, when the file has stayed as it is for lockFileStaleMilliseconds of watching, far
// longer than any hold lasts. Only where neither can be had is there no lock: the caller goes on without one.
//
// A child that a host forks from this process lets go at once of its copies of the descriptors that hold locks:
// the parent's threads hold them, not the child.
class FolderLock
{
public:
    enum class State
    {
        held,
        heldByAnother,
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

    // While one lives, every attempt to take a lock fails with `error` as the system would report it: EWOULDBLOCK
    // for a lock another holder has, ENOLCK, EBADF or EOPNOTSUPP for a file system that grants none. Tests only.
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

private:
    State tryLockFile();

    int descriptor = -1;
    State state = State::unavailable;
    // The lock file taken instead of flock, and which one it is.
    std::string lockFilePath;
    ino_t lockFileInode = 0;
};
