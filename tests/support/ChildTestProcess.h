#pragma once

// A second process of the test runner itself, standing for another host (or a host's plug-in process): started
// fresh (spawned, not merely forked, so that it has threads and static objects of its own and ends as a process
// does), running one disabled test case that does the child's part, told what to do through its environment.
// The child may tell the parent that it has reached a point by writing a byte to the descriptor named in
// WUMP_CHILD_REPORT_FD (see reportToParent).
#include "support/SpawnedProcess.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class ChildTestProcess
{
public:
    // Runs the case `test` (a "DISABLED_" suite's case, which the runner never runs by itself) in a new process
    // of this runner, with `variables` added to this process's environment.
    ChildTestProcess(const std::string& test, const std::map<std::string, std::string>& variables)
    {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return;
        reportFd = report[0];

        std::vector<std::string> added;
        for (const auto& [name, value] : variables)
            added.push_back(name + "=" + value);
        added.push_back("WUMP_CHILD_REPORT_FD=" + std::to_string(childReportFd));

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, report[1], childReportFd);
        pid = test_support::spawnProcess("/proc/self/exe",
                                         {"wump_tests", "--gtest_also_run_disabled_tests", "--gtest_filter=" + test},
                                         added, {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(report[1]);
    }

    ~ChildTestProcess()
    {
        wait();
        if (reportFd >= 0)
            ::close(reportFd);
    }

    bool isRunning() const { return pid > 0; }
    // The child's process id while it has not been waited for (to stop or kill it); -1 after.
    pid_t processId() const { return pid; }

    // Waits for the child's next report: what it said, or nothing when it ended without a word.
    std::optional<char> nextReport()
    {
        char byte = 0;
        if (reportFd >= 0 && ::read(reportFd, &byte, 1) == 1)
            return byte;
        return std::nullopt;
    }
    bool waitForReport() { return nextReport().has_value(); }
    // The same, giving up after `limitMs`.
    std::optional<char> nextReportWithin(int limitMs)
    {
        pollfd readable{reportFd, POLLIN, 0};
        if (reportFd < 0 || ::poll(&readable, 1, limitMs) != 1)
            return std::nullopt;
        return nextReport();
    }
    // Waits for the report `what`, passing over others; false if the child ends or `limitMs` passes first.
    bool waitForReport(char what, int limitMs)
    {
        for (;;)
        {
            const auto report = nextReportWithin(limitMs);
            if (!report.has_value())
                return false;
            if (*report == what)
                return true;
        }
    }

    // Waits for the child to end; true when its case passed.
    bool wait()
    {
        if (pid > 0)
        {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            pid = -1;
        }
        return passed;
    }

    // Waits at most `limitMs` for the child to end; one that has not by then is killed. True when its case passed
    // in time.
    bool waitWithin(int limitMs)
    {
        if (pid <= 0)
            return passed;
        const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        pollfd readable{ended, POLLIN, 0};
        const bool inTime = ended >= 0 && ::poll(&readable, 1, limitMs) == 1;
        if (ended >= 0)
            ::close(ended);
        if (!inTime)
            ::kill(pid, SIGKILL);
        return wait() && inTime;
    }

    // In the child: the parent's next waitForReport returns.
    static void reportToParent(char what = '1')
    {
        if (const auto* fd = std::getenv("WUMP_CHILD_REPORT_FD"))
        {
            (void)!::write(std::atoi(fd), &what, 1);
        }
    }

    // In the child: the value of one of the variables the parent gave.
    static std::string variable(const char* name)
    {
        const auto* value = std::getenv(name);
        return value != nullptr ? value : "";
    }

    ChildTestProcess(const ChildTestProcess&) = delete;
    ChildTestProcess& operator=(const ChildTestProcess&) = delete;

private:
    static constexpr int childReportFd = 3;
    pid_t pid = -1;
    int reportFd = -1;
    bool passed = false;
};
