#pragma once

// A limit on the size of any file this process writes, as a full disk or a quota sets one: a write past it is cut
// short, and the next one fails. Lifted again when the object goes, so the rest of the test process is unharmed.
#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Past the limit the kernel would otherwise end the process; ignored, the write fails with EFBIG.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        auto limited = saved;
        limited.rlim_cur = saved.rlim_max == RLIM_INFINITY || bytes < saved.rlim_max ? bytes : saved.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
};
