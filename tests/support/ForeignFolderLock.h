#pragma once

// Another holder of a folder's lock, as the program's own lock takes it (an exclusive flock on the folder), held
// from construction until release(): a child process standing for a second host that hangs while it holds it, or
// a second open file of the folder in this process, which the system treats as another holder just the same.
#include "support/ForkedHolder.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/file.h>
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

        held = holder.start(
            [&path]
            {
                const auto fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            },
            [] {});
    }

    ~ForeignFolderLock() { release(); }

    bool isHeld() const { return held; }

    void release()
    {
        held = false;
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
        holder.release();
    }

    ForeignFolderLock(const ForeignFolderLock&) = delete;
    ForeignFolderLock& operator=(const ForeignFolderLock&) = delete;

private:
    bool held = false;
    int descriptor = -1;
    ForkedHolder holder;
};
