/*
 * Builds a FileStamp from stat data, with the two times turned into signed 64-bit nanosecond
 * counts.
 */
#include "presets/FileStamp.h"

#include <sys/stat.h>

FileStamp FileStamp::of(const struct stat& info)
{
    const auto nanoseconds = [](const timespec& time)
    { return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + static_cast<std::int64_t>(time.tv_nsec); };

    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modifiedNs = nanoseconds(info.st_mtim);
    stamp.changedNs = nanoseconds(info.st_ctim);
    return stamp;
}

std::optional<FileStamp> FileStamp::ofPath(const char* path)
{
    struct stat info;
    // A null path or a failed stat gives nothing rather than a zeroed stamp.
    if (path == nullptr || ::stat(path, &info) != 0)
        return std::nullopt;
    return of(info);
}
