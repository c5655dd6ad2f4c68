/*
 * Builds a standard library path from a file's full path name.
 */
#include "presets/NativePath.h"

std::filesystem::path nativePathOf(const juce::File& file)
{
    return std::filesystem::path(file.getFullPathName().toStdString());
}
