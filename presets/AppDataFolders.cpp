#include "presets/AppDataFolders.h"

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
        if ((overrides.*overrideFolder).has_value())
            return usableOrNone(*(overrides.*overrideFolder));
    }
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

juce::File AppDataFolders::getCommonAppDataFolder()
{
    return overriddenOrSystemFolder(&FolderOverrides::common, juce::File::commonApplicationDataDirectory);
}

void AppDataFolders::setOverridesForTesting(const juce::File& userFolder, const juce::File& commonFolder)
{
    auto& overrides = getOverrides();
    const std::lock_guard<std::mutex> guard(overrides.lock);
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
