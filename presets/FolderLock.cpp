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

FolderLock::FolderLock(const juce::File& folder, int maxWaitMilliseconds)
{
    if (folder == juce::File())
        return;

    const auto fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;

    // A short sleep between tries, growing a little while the wait goes on; never past the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(juce::jmax(0, maxWaitMilliseconds));
    int interruptions = 0;
    for (int pause = 1;; pause = juce::jmin(pause * 2, 8))
    {
        if (tryToLock(fd) == 0)
        {
            descriptor = fd;
            state = State::held;
            return;
        }
        if (errno == EINTR && ++interruptions < 3)
            continue;
        // Only another holder's lock is worth waiting for; any other refusal means this file system has none.
        if (errno != EWOULDBLOCK)
        {
            state = State::unavailable;
            break;
        }
        state = State::heldByAnother;
        // The last sleep is rounded up: the wait is never cut short of what was asked.
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        juce::Thread::sleep(juce::jmin(pause, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count())));
    }
    ::close(fd);
}

FolderLock::~FolderLock()
{
    // Closing the last descriptor of the open file description drops the lock.
    if (descriptor >= 0)
        ::close(descriptor);
}
