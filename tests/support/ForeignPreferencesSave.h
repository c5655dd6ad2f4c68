#pragma once

// Another process saving a preferences file as a careful program does: it takes the folder's lock (the same
// exclusive flock on the folder that the program takes), reads the file, and keeps the lock while its save is
// under way, until release(); only then it writes what it read with one key of its own added, through a
// temporary renamed over the file, and lets go. A change another holder wrote into the file meanwhile without the
// lock is lost under that write, as it would be under any other program's.
#include <juce_core/juce_core.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

class ForeignPreferencesSave
{
public:
    // The key this save adds, with the value "1".
    static constexpr const char* key = "otherProcess";

    explicit ForeignPreferencesSave(const juce::File& file)
    {
        const auto folder = file.getParentDirectory().getFullPathName().toStdString();
        const auto path = file.getFullPathName().toStdString();
        const auto temporary = folder + "/.foreign-save";

        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        child = ::fork();
        if (child == 0)
        {
            // Only calls that are safe in the child of a process with threads: no allocation from here on.
            ::close(toChild[1]);
            ::close(fromChild[0]);
            // Descriptors inherited from the parent's threads (a lock the parent's writer held at the fork) are
            // not this process's: a lock on one of them would be the parent's lock, held here too.
            for (int fd = 3; fd < 4096; ++fd)
                if (fd != toChild[0] && fd != fromChild[1])
                    ::close(fd);
            const auto fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
            static char read[1 << 16];
            ssize_t size = 0;
            if (const auto in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); in >= 0)
            {
                for (ssize_t got; size < (ssize_t)sizeof(read) && (got = ::read(in, read + size, sizeof(read) - (size_t)size)) > 0;)
                    size += got;
                ::close(in);
            }
            (void)!::write(fromChild[1], &locked, 1);
            char ignored;
            (void)!::read(toChild[0], &ignored, 1); // the save is under way until the parent lets go, or ends

            static const char added[] = "  <VALUE name=\"otherProcess\" val=\"1\"/>\n";
            static const char close[] = "</PROPERTIES>";
            static const char whole[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
            ssize_t at = -1;
            for (ssize_t i = 0; i + (ssize_t)std::strlen(close) <= size && at < 0; ++i)
                if (std::memcmp(read + i, close, std::strlen(close)) == 0)
                    at = i;
            const auto out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (at < 0)
            {
                (void)!::write(out, whole, std::strlen(whole));
                at = size = 0;
            }
            else
                (void)!::write(out, read, (size_t)at);
            (void)!::write(out, added, std::strlen(added));
            if (size > 0)
                (void)!::write(out, read + at, (size_t)(size - at));
            else
                (void)!::write(out, "</PROPERTIES>\n", 14);
            ::fsync(out);
            ::close(out);
            ::rename(temporary.c_str(), path.c_str());
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        releaseChild = toChild[1];
        char locked = '0';
        held = child > 0 && ::read(fromChild[0], &locked, 1) == 1 && locked == '1';
        ::close(fromChild[0]);
    }

    ~ForeignPreferencesSave() { release(); }

    // True once the other process holds the lock and has read the file.
    bool isUnderWay() const { return held; }

    // Lets the save finish: the file is written and the lock let go by the time this returns.
    void release()
    {
        held = false;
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

    ForeignPreferencesSave(const ForeignPreferencesSave&) = delete;
    ForeignPreferencesSave& operator=(const ForeignPreferencesSave&) = delete;

private:
    bool held = false;
    pid_t child = -1;
    int releaseChild = -1;
};
