#include "presets/FileProtection.h"

#include "presets/NativePath.h"

#include <filesystem>
#include <system_error>

bool FileProtection::isMarkedReadOnly(const juce::File& file)
{
    if (file == juce::File())
        return false;

    std::error_code error;
    const auto status = std::filesystem::status(nativePathOf(file), error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return false;

    return (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none ||
           !file.hasWriteAccess();
}
