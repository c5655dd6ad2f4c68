/*
 * Picks the per-user, shared and cache base folders, either from the system or from process-wide
 * overrides that tests set. The overrides sit in one lazily made struct guarded by a mutex, and
 * every getter reads them under that lock before any system lookup. A folder is handed out only
 * when it has a non-empty absolute path; otherwise the result is juce::File().
 */
#include "presets/AppDataFolders.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace
{
struct FolderOverrides
{
    std::mutex lock;
    std::optional<juce::File> user;
    std::optional<juce::File> common;
};

FolderOverrides& getOverrides()
{
    // A function-local static is made once on first call, and the language makes that start-up
    // thread-safe.
    static FolderOverrides overrides;
    return overrides;
}

juce::File usableOrNone(const juce::File& folder)
{
    return AppDataFolders::isAvailable(folder) ? folder : juce::File();
}

// The overriding folder when one is set, else the system's; either only when usable.
juce::File overriddenOrSystemFolder(std::optional<juce::File> FolderOverrides::*overrideFolder,
                                    juce::File::SpecialLocationType systemFolder)
{
    {
        auto& overrides = getOverrides();
        const std::lock_guard<std::mutex> guard(overrides.lock);
        // An override holding juce::File() still has a value, so it yields juce::File() and never
        // falls back to the system folder.
        if ((overrides.*overrideFolder).has_value())
            return usableOrNone(*(overrides.*overrideFolder));
    }
    // Reached after the guard's scope has closed, so the system lookup runs without the lock.
    return usableOrNone(juce::File::getSpecialLocation(systemFolder));
}
} // namespace

bool AppDataFolders::isAvailable(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    return path.isNotEmpty() && juce::File::isAbsolutePath(path);
}

juce::File AppDataFolders::getUserAppDataFolder()
{
    return overriddenOrSystemFolder(&FolderOverrides::user, juce::File::userApplicationDataDirectory);
}

juce::File AppDataFolders::getUserCacheFolder()
{
    {
        auto& overrides = getOverrides();
        const std::lock_guard<std::mutex> guard(overrides.lock);
        if (overrides.user.has_value())
            return isAvailable(*overrides.user) ? overrides.user->getSiblingFile("cache") : juce::File();
    }
    // As the XDG base directory rules say: a relative $XDG_CACHE_HOME is ignored.
    if (const auto* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        return juce::File(juce::String::fromUTF8(cache));
    // HOME is used only when it is absolute, giving HOME/.cache; with neither variable usable the
    // result is juce::File().
    if (const auto* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return juce::File(juce::String::fromUTF8(home)).getChildFile(".cache");
    return {};
}

juce::File AppDataFolders::getCommonAppDataFolder()
{
    return overriddenOrSystemFolder(&FolderOverrides::common, juce::File::commonApplicationDataDirectory);
}

void AppDataFolders::setOverridesForTesting(const juce::File& userFolder, const juce::File& commonFolder)
{
    auto& overrides = getOverrides();
    const std::lock_guard<std::mutex> guard(overrides.lock);
    // Both are set under one lock, so a reader never sees one folder changed and the other not.
    overrides.user = userFolder;
    overrides.common = commonFolder;
}

void AppDataFolders::clearOverridesForTesting()
{
    auto& overrides = getOverrides();
    const std::lock_guard<std::mutex> guard(overrides.lock);
    overrides.user.reset();
    overrides.common.reset();
}
