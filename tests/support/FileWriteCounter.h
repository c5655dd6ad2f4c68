/*
 * Watches the file's parent folder with inotify for files closed after writing and files renamed
 * into it, and counts the events whose name equals the file's. Each count() drains the events
 * queued since the last call into a running total.
 */
#pragma once

// Counts, as the system reports them, the times a file is written in place or replaced by a rename onto its name.
#include <juce_core/juce_core.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <vector>

class FileWriteCounter
{
public:
    explicit FileWriteCounter(const juce::File& file) : name(file.getFileName().toStdString())
    {
        // Non-blocking, so count() stops once the queue is empty instead of waiting for the next
        // event.
        descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor >= 0)
            watching = ::inotify_add_watch(descriptor, file.getParentDirectory().getFullPathName().toRawUTF8(),
                                           IN_MOVED_TO | IN_CLOSE_WRITE) >= 0;
    }

    ~FileWriteCounter()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }

    bool isWatching() const { return watching; }

    // The writes so far.
    int count()
    {
        std::vector<char> buffer(64 * 1024);
        for (;;)
        {
            const auto got = ::read(descriptor, buffer.data(), buffer.size());
            // Ends on an empty queue, and on a failed init, which leaves the count at zero.
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                // Events for other files in the folder are passed over.
                if (event->len > 0 && name == event->name)
                    ++writes;
                // Each record is the fixed header followed by len bytes of padded name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return writes;
    }

    FileWriteCounter(const FileWriteCounter&) = delete;
    FileWriteCounter& operator=(const FileWriteCounter&) = delete;

private:
    std::string name;
    int descriptor = -1;
    bool watching = false;
    int writes = 0;
};
