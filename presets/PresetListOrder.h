#pragma once

#include "presets/PresetEntry.h"

#include <vector>

// The order of the preset list, total and the same in every instance: a preset named "INIT" (ignoring case)
// first, factory presets before user presets, then the names ignoring case, then, for presets of one name, their
// folder, then their file name. Any thread.
class PresetListOrder
{
public:
    // True when `first` comes before `second`.
    static bool comesBefore(const PresetEntry& first, const PresetEntry& second);
    // Puts the list in that order.
    static void sort(std::vector<PresetEntry>& list);
};
