#include "presets/ReplaceFileSafely.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The file a save replaces: the target itself, or, when the target is a symbolic link, the file it points at (all
// links followed). Empty when the target is a link to nothing, is or points at what is no plain file, or cannot be
// looked at.
std::optional<std::string> fileToReplace(const std::string& target)
{
    struct stat status
    {
    };
    if (::lstat(target.c_str(), &status) != 0)
        return errno == ENOENT ? std::optional<std::string>(target) : std::nullopt;
    // Only a plain file is ever replaced: a device, a named pipe or a folder stays what and where it is.
    if (!S_ISLNK(status.st_mode))
        return S_ISREG(status.st_mode) ? std::optional<std::string>(target) : std::nullopt;

    char* resolved = ::realpath(target.c_str(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    std::string path(resolved);
    std::free(resolved);
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return path;
}

// Hands every byte to the file. The system may take fewer bytes than asked at a time (a disk or quota filling up
// takes what still fits); the rest goes in further writes, and a write that fails or takes nothing ends the save.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Writes the body into the new temporary, with the mode of the file it replaces; true only when all of it is on
// the disk.
bool writeTemporary(int fd, const juce::MemoryOutputStream& body, std::optional<mode_t> keptMode)
{
    struct stat status
    {
    };
    return (!keptMode.has_value() || ::fchmod(fd, *keptMode) == 0) &&
           writeAll(fd, static_cast<const char*>(body.getData()), body.getDataSize()) && ::fsync(fd) == 0 &&
           ::fstat(fd, &status) == 0 && static_cast<size_t>(status.st_size) == body.getDataSize();
}

// The name this writer gives its temporaries: a dot, 32 lower-case hexadecimal digits, ".tmp".
bool isTemporaryName(const char* name)
{
    const std::string text(name);
    if (text.size() != 37 || text.front() != '.' || text.compare(33, 4, ".tmp") != 0)
        return false;
    for (size_t i = 1; i < 33; ++i)
        if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f')))
            return false;
    return true;
}

// Temporaries that a save killed part way left in the folder. A save under way writes its temporary within
// moments, so one untouched for a minute has no writer any more. Nothing but plain files of this user with the
// writer's own name pattern is ever removed; a folder that cannot be listed keeps what it has.
void removeLeftOverTemporaries(const std::string& folder)
{
    auto* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return;
    const auto now = std::time(nullptr);
    while (const auto* entry = ::readdir(listing))
    {
        if (!isTemporaryName(entry->d_name))
            continue;
        struct stat status
        {
        };
        if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || now - status.st_mtime < 60)
            continue;
        ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

void syncFolder(const std::string& folder)
{
    // The rename is done by now; a folder that cannot be synced (some file systems refuse) only leaves the
    // moment it reaches the disk to the system.
    const auto fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

std::optional<juce::File> fileReplacedBy(const juce::File& target)
{
    if (target.getFullPathName().isEmpty())
        return std::nullopt;
    const auto replaced = fileToReplace(target.getFullPathName().toStdString());
    if (!replaced.has_value())
        return std::nullopt;
    return juce::File(juce::String::fromUTF8(replaced->c_str()));
}

bool replaceFileSafely(const juce::File& target, const std::function<bool(juce::OutputStream&)>& writeContents,
                       int* error)
{
    int ignored = 0;
    auto& why = error != nullptr ? *error : ignored;
    why = 0;
    if (target.getFullPathName().isEmpty() || writeContents == nullptr)
        return false;

    const auto replaced = fileToReplace(target.getFullPathName().toStdString());
    if (!replaced.has_value())
        return false;

    const juce::File file(juce::String::fromUTF8(replaced->c_str()));
    const auto folder = file.getParentDirectory();
    if (file.isDirectory() || !folder.isDirectory())
        return false;

    // The whole body first, so that what reaches the disk can be checked against it.
    juce::MemoryOutputStream body;
    if (!writeContents(body))
        return false;

    removeLeftOverTemporaries(folder.getFullPathName().toStdString());

    std::optional<mode_t> keptMode;
    struct stat status
    {
    };
    if (::stat(replaced->c_str(), &status) == 0)
        keptMode = status.st_mode & 07777;

    // Named without the target's name, so that its name is short whatever the target's: a target whose name
    // nearly fills the 255 bytes a file name may hold must still have room for its temporary.
    const auto temporary = folder.getChildFile("." + juce::Uuid().toString() + ".tmp").getFullPathName().toStdString();
    const auto fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        why = errno;
        return false;
    }

    const bool complete = writeTemporary(fd, body, keptMode);
    if (!complete)
        why = errno;
    const bool closed = ::close(fd) == 0;

    // A plain rename: it replaces the file in one step or not at all. (juce::File's move falls back to copying
    // over the target, which can leave it half-written.)
    if (!complete || !closed || ::rename(temporary.c_str(), replaced->c_str()) != 0)
    {
        if (complete && closed)
            why = errno;
        ::unlink(temporary.c_str());
        return false;
    }

    syncFolder(folder.getFullPathName().toStdString());
    return true;
}
