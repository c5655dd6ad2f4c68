#pragma once

// Temporary application-data folders for tests that read or write presets, themes and preferences.
#include "presets/AppDataFolders.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <system_error>

// Creates a fresh per-user and all-users folder under the system temp folder and points the application-data
// folders at them for the life of the object; removes both afterwards.
//
// ctest runs test processes in parallel, so the folder name carries a UUID: a name merely checked to be free
// could be taken by two processes at once, and the first to finish would delete the other's files.
class TemporaryAppData
{
public:
    TemporaryAppData()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("wump_test_" + juce::Uuid().toString()))
    {
        user().createDirectory();
        common().createDirectory();
        AppDataFolders::setOverridesForTesting(user(), common());
    }

    ~TemporaryAppData()
    {
        AppDataFolders::clearOverridesForTesting();
        // Not File::deleteRecursively: some tests leave file names that are not UTF-8, which JUCE's directory
        // iterator cannot list without overrunning a buffer. Links are removed, never followed.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(root.getFullPathName().toStdString()), error);
    }

    TemporaryAppData(const TemporaryAppData&) = delete;
    TemporaryAppData& operator=(const TemporaryAppData&) = delete;

    juce::File user() const { return root.getChildFile("user"); }
    juce::File common() const { return root.getChildFile("common"); }
    juce::File userPresets() const { return presetsBelow(user()); }
    juce::File factoryPresets() const { return presetsBelow(common()); }
    juce::File themes() const { return user().getChildFile("CopperMoss").getChildFile("WUMP").getChildFile("Themes"); }

    static juce::File presetsBelow(const juce::File& base)
    {
        return base.getChildFile("Audio").getChildFile("Presets").getChildFile("CopperMoss").getChildFile("WUMP");
    }

    const juce::File root;
};
