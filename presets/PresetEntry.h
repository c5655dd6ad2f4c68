#pragma once

#include <juce_data_structures/juce_data_structures.h>

// One preset of the list: the file name without its extension, the tree read from the file (of which only
// what a load reads is kept: the root's type and the first child naming each parameter, with its id and value;
// a load works on a deep copy), whether it came from the factory folder, and the subfolder it lies in: its path
// below the preset folder it was found in, the folder names joined by '/', empty for a preset at the top.
struct PresetEntry
{
    juce::String name;
    juce::ValueTree state;
    bool isFactory = false;
    juce::String folder;
};
