#include "presets/FolderLock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
std::atomic<int> failureForTesting{0};

int tryToLock(int fd)
{
    if (const auto error = failureForTesting.load(); error != 0)
    {
        errno = error;
        return -1;
    }
    return ::flock(fd, LOCK_EX | LOCK_NB);
}
} // namespace

FolderLock::ScopedFailureForTesting::ScopedFailureForTesting(int error) : previous(failureForTesting.exchange(error)) {}

FolderLock::ScopedFailureForTesting::~ScopedFailureForTesting()
{
    failureForTesting = previous;
}

FolderLock::FolderLock(const juce::File& folder)
{
    if (folder == juce::File())
        return;

    const auto fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;

    // Holders keep the lock for one read and write of a small file, so a short sleep between tries is enough;
    // it grows a little while the wait goes on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMilliseconds);
    for (int pause = 1;; pause = juce::jmin(pause * 2, 16))
    {
        if (tryToLock(fd) == 0)
        {
            descriptor = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        juce::Thread::sleep(pause);
    }
    ::close(fd);
}

FolderLock::~FolderLock()
{
    // Closing the last descriptor of the open file description drops the lock.
    if (descriptor >= 0)
        ::close(descriptor);
}
