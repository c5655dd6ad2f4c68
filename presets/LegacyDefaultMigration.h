#pragma once

#include "presets/PresetParameterTable.h"

#include <juce_core/juce_core.h>

// Turns the legacy "defaultState" preference into a user preset and makes it the default preset. Done under the
// preferences file's lock, so that of instances starting together, in this process or in others, one makes the
// preset and the others find the key gone and the new default set. Any thread.
class LegacyDefaultMigration
{
public:
    // Returns the new preset's name ("My Default", or "My Default 2", ... when that name is taken), or empty when
    // no preset was made. `table` names the parameters the preset keeps.
    static juce::String run(const PresetParameterTable& table);
};
