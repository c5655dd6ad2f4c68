#pragma once

// Another process saving a preferences file as a careful program does: it takes the folder's lock (the same
// exclusive flock on the folder that the program takes), reads the file, and keeps the lock while its save is
// under way, until release(); only then it writes what it read with one key of its own added, through a
// temporary renamed over the file, and lets go. A change another holder wrote into the file meanwhile without the
// lock is lost under that write, as it would be under any other program's.
#include "support/ForkedHolder.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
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

        // What the other process read of the file while it holds the lock: no allocation in the child.
        static char read[1 << 16];
        static ssize_t size = 0;
        held = holder.start(
            [&folder, &path]
            {
                const auto fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
                size = 0;
                if (const auto in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); in >= 0)
                {
                    for (ssize_t got; size < (ssize_t)sizeof(read) &&
                                      (got = ::read(in, read + size, sizeof(read) - (size_t)size)) > 0;)
                        size += got;
                    ::close(in);
                }
                return locked;
            },
            [&path, &temporary]
            {
                // Its key goes in before the file's closing tag; a file it found none in is written anew.
                static const char added[] = "  <VALUE name=\"otherProcess\" val=\"1\"/>\n";
                static const char opening[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
                static const char closing[] = "</PROPERTIES>";
                const auto* at = static_cast<const char*>(::memmem(read, (size_t)size, closing, sizeof(closing) - 1));
                const auto out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                const auto put = [out](const char* bytes, size_t count) { (void)!::write(out, bytes, count); };
                if (at != nullptr)
                {
                    put(read, (size_t)(at - read));
                    put(added, sizeof(added) - 1);
                    put(at, (size_t)(read + size - at));
                }
                else
                {
                    put(opening, sizeof(opening) - 1);
                    put(added, sizeof(added) - 1);
                    put(closing, sizeof(closing) - 1);
                    put("\n", 1);
                }
                ::fsync(out);
                ::close(out);
                ::rename(temporary.c_str(), path.c_str());
            });
    }

    ~ForeignPreferencesSave() { release(); }

    // True once the other process holds the lock and has read the file.
    bool isUnderWay() const { return held; }

    // Lets the save finish: the file is written and the lock let go by the time this returns.
    void release()
    {
        held = false;
        holder.release();
    }

    ForeignPreferencesSave(const ForeignPreferencesSave&) = delete;
    ForeignPreferencesSave& operator=(const ForeignPreferencesSave&) = delete;

private:
    bool held = false;
    ForkedHolder holder;
};
