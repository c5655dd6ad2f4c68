#include "support/ForkedExit.h"

#include "support/MessageWaits.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
namespace
{
// Set in a forked child: its leak check at exit would take what the parent's other threads hold (they are not
// copied into the child) for leaks.
std::atomic<bool> inAForkedChild{false};
} // namespace

// LeakSanitizer asks at the exit whether to check.
extern "C" int __lsan_is_turned_off()
{
    return inAForkedChild ? 1 : 0;
}
#endif

namespace test_support
{
void markAsForkedChild()
{
#if defined(__SANITIZE_ADDRESS__)
    inAForkedChild = true;
#endif
}

ForkedChildEnd forkAndExit(const std::function<void()>& beforeTheEnd)
{
    using Clock = std::chrono::steady_clock;
    const auto millisecondsSince = [](Clock::time_point start)
    { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };

    // Only the child holds the write end of `running`: the parent sees it close when the child's process ends.
    int go[2], running[2];
    if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(running, O_CLOEXEC) != 0)
        return {};
    const auto child = ::fork();
    if (child == 0)
    {
#if defined(__SANITIZE_ADDRESS__)
        inAForkedChild = true;
#endif
        ::close(go[1]);
        ::close(running[0]);
        // Past the fork's own work in the child: what it lets go of, it has let go of by now.
        (void)!::write(running[1], "1", 1);
        char ignored;
        (void)!::read(go[0], &ignored, 1);
        std::exit(0);
    }
    ::close(go[0]);
    ::close(running[1]);
    char ignored;
    (void)!::read(running[0], &ignored, 1);
    beforeTheEnd();
    const auto ending = Clock::now();
    ::close(go[1]);
    ForkedChildEnd end;
    pollfd gone{running[0], POLLIN, 0};
    for (;;)
    {
        const auto left = messages::generousLimitMs - static_cast<int>(millisecondsSince(ending));
        const auto ready = ::poll(&gone, 1, std::max(0, left));
        if (ready < 0 && errno == EINTR)
            continue;
        // Nothing more is written: ready means the write end has closed, with the child's process.
        end.ended = ready > 0 && ::read(running[0], &ignored, 1) == 0;
        break;
    }
    if (!end.ended)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    end.milliseconds = millisecondsSince(ending);
    ::close(running[0]);
    return end;
}
} // namespace test_support
