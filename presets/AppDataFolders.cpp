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
} // namespace

bool AppDataFolders::isAvailable(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    return path.isNotEmpty() && juce::File::isAbsolutePath(path);
}

juce::File AppDataFolders::getUserAppDataFolder()
{
    {
        auto& overrides = getOverrides();
        const std::lock_guard<std::mutex> guard(overrides.lock);
        if (overrides.user.has_value())
            return usableOrNone(*overrides.user);
    }
    return usableOrNone(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory));
}

juce::File AppDataFolders::getCommonAppDataFolder()
{
    {
        auto& overrides = getOverrides();
        const std::lock_guard<std::mutex> guard(overrides.lock);
        if (overrides.common.has_value())
            return usableOrNone(*overrides.common);
    }
    return usableOrNone(juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory));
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
