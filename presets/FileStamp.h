#pragma once

#include <cstdint>
#include <optional>

struct stat;

// What tells one state of a file from another without reading it: the file itself (device and inode: a file
// saved by writing a new one and moving it into place is another file), its size and the times of its last
// change of content and of state. A preset read once is read again only when its stamp has changed.
struct FileStamp
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }

    static FileStamp of(const struct stat& info);

    // The stamp of the file a path names, links followed; nothing when there is none or it cannot be asked.
    static std::optional<FileStamp> ofPath(const char* path);
};
