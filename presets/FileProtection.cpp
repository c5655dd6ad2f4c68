#include "presets/FileProtection.h"

#include "presets/NativePath.h"
#include "presets/ReplaceFileSafely.h"

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
// Immutable or append-only: no rename may replace it, no new name may be made in it, whoever asks.
bool isPinned(const juce::File& path)
{
    // The file system's own answer, where it gives one, opens nothing: a name check asks this at every keystroke,
    // and opening a folder for its flags would look to the system like a walk of it.
    const auto* native = path.getFullPathName().toRawUTF8();
    struct statx status
    {
    };
    constexpr auto pinnedBits = static_cast<decltype(status.stx_attributes)>(STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);
    if (::statx(AT_FDCWD, native, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &status) == 0 &&
        (status.stx_attributes_mask & pinnedBits) == pinnedBits)
        return (status.stx_attributes & pinnedBits) != 0;

    // Opened for nothing but its flags: a device or a pipe is never opened here (the caller asks of plain files
    // and folders), and O_NONBLOCK keeps an odd one from waiting.
    const auto fd = ::open(native, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool pinned = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    ::close(fd);
    return pinned;
}

bool isOnAReadOnlyMount(const juce::File& path)
{
    struct statvfs status
    {
    };
    return ::statvfs(path.getFullPathName().toRawUTF8(), &status) == 0 && (status.f_flag & ST_RDONLY) != 0;
}
} // namespace

bool FileProtection::isMarkedReadOnly(const juce::File& file)
{
    if (file == juce::File())
        return false;

    std::error_code error;
    const auto path = nativePathOf(file);
    const auto status = std::filesystem::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory)
        return false;
    if (std::filesystem::is_directory(status))
        return false;

    // Where the file is a link, what a save replaces is the file it leads to, in that file's folder.
    const auto replaced = fileReplacedBy(file);
    const auto target = replaced.has_value() ? *replaced : file;
    const auto folder = target.getParentDirectory();
    if (folder.isDirectory() && (isOnAReadOnlyMount(folder) || isPinned(folder)))
        return true;
    if (!std::filesystem::exists(status))
        return false;

    return (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none ||
           !file.hasWriteAccess() || (replaced.has_value() && isPinned(target));
}
