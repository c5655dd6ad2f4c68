#pragma once

#include <juce_core/juce_core.h>

// The two application-data base folders: the per-user one and the one shared by all users of the machine.
// A folder that the system cannot give is returned as juce::File() and means "unavailable": callers then
// read and write nothing, and never fall back to paths relative to the working directory.
class AppDataFolders
{
public:
    static juce::File getUserAppDataFolder();
    static juce::File getCommonAppDataFolder();

    // The per-user cache folder ($XDG_CACHE_HOME, else ~/.cache): what is kept there can be made again from
    // elsewhere. While tests override the folders above, it is the folder "cache" beside the per-user one.
    static juce::File getUserCacheFolder();

    // True when a folder returned above is usable as a base (a non-empty absolute path).
    static bool isAvailable(const juce::File& folder);

    // Tests point both folders at temporary ones (juce::File() simulates an unavailable folder);
    // clearOverridesForTesting returns to the system folders.
    static void setOverridesForTesting(const juce::File& userFolder, const juce::File& commonFolder);
    static void clearOverridesForTesting();
};
