#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Where presets lie on disk and how a name becomes a file. Presets are XML files holding the whole parameter
// tree. User presets live in the per-user application-data folder under "Audio/Presets/CopperMoss/WUMP" (created
// on demand), factory presets under the same path in the all-users folder (read only). Every query asks the file
// system, never a list, which a walk's bound may have cut short. Any thread.
class PresetFiles
{
public:
    enum class NameClash
    {
        none = 0,
        userPreset = 1,
        factoryPreset = 2,
        // The file a save under that name would replace is read-only: the save leaves it as it is.
        readOnlyPreset = 3,
    };

    // The longest name a preset can have: its file is the name and ".xml", and a file name holds at most 255
    // bytes. (A sanitized name is ASCII, one byte to a character.)
    static constexpr int maxNameLength = 255 - 4;

    // A folder that is unavailable is returned as juce::File().
    static juce::File userFolder();
    static juce::File factoryFolder();
    static juce::File folderOf(bool isFactory);

    // The file a stored path names (the default preset's, from the preferences), when the path is whole, in the
    // form juce::File gives it (no "." or ".." part), and names an XML file below the user or the factory preset
    // folder; else juce::File(). The path is outside input, which never leads a reader out of the preset folders;
    // whether the file holds a preset is for the reader to find.
    static juce::File fileAtStoredPath(const juce::String& path);

    // The name with every character a preset's name may not hold removed, trimmed.
    static juce::String sanitizeName(const juce::String& name);

    // The file a save of a new preset under a sanitized name writes: a file of that name (ignoring case, in
    // whichever subfolder of the user folder) where there is one, of several the one loading the name takes, else
    // a new file directly in the user folder; none when the name is empty or the folder unavailable.
    static juce::File fileFor(const juce::String& cleanName);
    // The same, of the files of that name (ignoring case) below the user folder that the caller found already.
    static juce::File fileAmong(const juce::String& cleanName, const juce::Array<juce::File>& named);
    // Whether the folder holds a file that a save under the name would write, or write into instead.
    static bool exists(const juce::String& name, const juce::File& folder);

    // What a save under a sanitized name would meet: a user preset of that name (read-only where `saveTarget`,
    // the file the save would write, is marked so), else a factory preset of that name.
    static NameClash clashOf(const juce::String& cleanName, const juce::File& saveTarget);
    // The same for the file a save of a new preset would write.
    static NameClash nameClash(const juce::String& name);

    // Writes the tree as a preset's XML into `target`, replacing the file whole or not at all.
    static bool writeTree(const juce::File& target, const juce::ValueTree& state);
    // Writes the tree as the user preset of that name, where fileFor finds it.
    static bool writeFile(const juce::String& name, const juce::ValueTree& state);
};
