#pragma once

// Another holder of a folder's lock, as the program's own lock takes it (an exclusive flock on the folder), held
// from construction until release(): a child process standing for a second host that hangs while it holds it, or
// a second open file of the folder in this process, which the system treats as another holder just the same.
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

class ForeignFolderLock
{
public:
    enum class Where
    {
        childProcess,
        thisProcess
    };

    ForeignFolderLock(const juce::File& folder, Where where)
    {
        const auto path = folder.getFullPathName().toStdString();
        if (where == Where::thisProcess)
        {
            descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            held = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
            return;
        }

        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        child = ::fork();
        if (child == 0)
        {
            // Only calls that are safe in the child of a process with threads.
            ::close(toChild[1]);
            ::close(fromChild[0]);
            // Descriptors inherited from the parent's threads (a lock the parent's writer held at the fork) are
            // not this process's: a lock on one of them would be the parent's lock, held here too.
            for (int fd = 3; fd < 4096; ++fd)
                if (fd != toChild[0] && fd != fromChild[1])
                    ::close(fd);
            const auto fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const char locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            (void)!::write(fromChild[1], &locked, 1);
            char ignored;
            (void)!::read(toChild[0], &ignored, 1); // until the parent lets go, or ends
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        releaseChild = toChild[1];
        char locked = '0';
        held = child > 0 && ::read(fromChild[0], &locked, 1) == 1 && locked == '1';
        ::close(fromChild[0]);
    }

    ~ForeignFolderLock() { release(); }

    bool isHeld() const { return held; }

    void release()
    {
        held = false;
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
        if (releaseChild >= 0)
            ::close(releaseChild);
        releaseChild = -1;
        if (child > 0)
        {
            int status = 0;
            ::waitpid(child, &status, 0);
        }
        child = -1;
    }

    ForeignFolderLock(const ForeignFolderLock&) = delete;
    ForeignFolderLock& operator=(const ForeignFolderLock&) = delete;

private:
    bool held = false;
    int descriptor = -1;
    pid_t child = -1;
    int releaseChild = -1;
};
