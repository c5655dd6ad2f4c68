#pragma once

#include "presets/PresetValues.h"

#include <juce_core/juce_core.h>

#include <memory>

// One preset of the list: the file name without its extension; what a load and a preset-value query read of
// the file (shared with every instance that lists the file; a load builds the tree from it); whether it came
// from the factory folder; the file it came from, which a save under its name replaces; and the folder that file
// lies in below its preset folder, as its names joined by "/" (empty at the top).
struct PresetEntry
{
    juce::String name;
    std::shared_ptr<const PresetValues> values;
    bool isFactory = false;
    juce::File file;
    juce::String folder;
};
