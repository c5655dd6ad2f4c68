#pragma once

#include <juce_data_structures/juce_data_structures.h>

// One preset of the list: the file name without its extension, the tree read from the file (kept as read;
// a load works on a deep copy) and whether it came from the factory folder.
struct PresetEntry
{
    juce::String name;
    juce::ValueTree state;
    bool isFactory = false;
};
