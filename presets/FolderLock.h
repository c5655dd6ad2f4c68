#pragma once

#include <juce_core/juce_core.h>

// An exclusive lock on a folder, held for the life of the object, that shuts out every other FolderLock on the
// same folder: in other processes, on other threads, and other holders on the same thread alike (each lock is an
// open file description of its own, which is what the system locks). Used to let one holder at a time read,
// change and write the files of a folder. Only cooperating holders are shut out; nothing else is stopped.
//
// It waits for the lock while another holder has it, for at most a generous bound, so that a holder that hangs
// can never hang the program; isHeld() says whether the lock was had. The system drops the lock of a process that
// ends, however it ends.
class FolderLock
{
public:
    explicit FolderLock(const juce::File& folder);
    ~FolderLock();

    bool isHeld() const noexcept { return descriptor >= 0; }

    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // How long a holder waits for another to let go before it gives up.
    static constexpr int maxWaitMilliseconds = 30000;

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

private:
    int descriptor = -1;
};
