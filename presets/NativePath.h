#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>

// A file's path as the standard library takes it: the UTF-8 bytes of its full path name.
std::filesystem::path nativePathOf(const juce::File& file);
