#pragma once

// A child process that takes something another program would hold (a folder's lock, a save under way), tells the
// parent whether it took it, and keeps it until the parent lets go; then it finishes what it was doing and ends.
// It stands for a second host in the tests that need one holding on.
#include <sys/wait.h>
#include <unistd.h>

class ForkedHolder
{
public:
    ForkedHolder() = default;
    ~ForkedHolder() { release(); }

    // Forks; in the child, `take()` runs and says whether it took hold, and once the parent lets go `finish()` runs
    // and the child ends. Both run in the child of a process with threads: only calls that are safe there, no
    // allocation. True once the child has taken hold.
    template <typename Take, typename Finish> bool start(Take&& take, Finish&& finish)
    {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return false;
        child = ::fork();
        if (child == 0)
        {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            // Descriptors inherited from the parent's threads (a lock the parent's writer held at the fork) are
            // not this process's: a lock on one of them would be the parent's lock, held here too.
            for (int fd = 3; fd < 4096; ++fd)
                if (fd != toChild[0] && fd != fromChild[1])
                    ::close(fd);
            const char took = take() ? '1' : '0';
            (void)!::write(fromChild[1], &took, 1);
            char ignored;
            (void)!::read(toChild[0], &ignored, 1); // until the parent lets go, or ends
            finish();
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        releaseChild = toChild[1];
        char took = '0';
        const bool held = child > 0 && ::read(fromChild[0], &took, 1) == 1 && took == '1';
        ::close(fromChild[0]);
        return held;
    }

    // Lets the child finish and waits until it has ended.
    void release()
    {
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

    ForkedHolder(const ForkedHolder&) = delete;
    ForkedHolder& operator=(const ForkedHolder&) = delete;

private:
    pid_t child = -1;
    int releaseChild = -1;
};
