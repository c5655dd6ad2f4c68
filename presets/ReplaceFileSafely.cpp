#include "presets/ReplaceFileSafely.h"

#include "presets/NativePath.h"

#include <filesystem>
#include <system_error>

namespace
{
bool writeTemporary(const juce::File& temporary, const std::function<bool(juce::OutputStream&)>& writeContents)
{
    juce::FileOutputStream out(temporary);
    if (!out.openedOk())
        return false;

    if (!writeContents(out))
        return false;

    // flush() syncs to disk on POSIX; a full disk shows up in the stream's status by now at the latest.
    out.flush();
    return out.getStatus().wasOk();
}
} // namespace

bool replaceFileSafely(const juce::File& target, const std::function<bool(juce::OutputStream&)>& writeContents)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory() || writeContents == nullptr)
        return false;

    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
        return false;

    // Named without the target's name, so that its name is short whatever the target's: a target whose name
    // nearly fills the 255 bytes a file name may hold must still have room for its temporary.
    const auto temporary = folder.getChildFile("." + juce::Uuid().toString() + ".tmp");

    if (!writeTemporary(temporary, writeContents))
    {
        temporary.deleteFile();
        return false;
    }

    // A plain rename: it replaces the target in one step or not at all. (juce::File's move falls back to
    // copying over the target, which can leave it half-written.)
    std::error_code error;
    std::filesystem::rename(nativePathOf(temporary), nativePathOf(target), error);

    if (error)
    {
        temporary.deleteFile();
        return false;
    }

    return true;
}
