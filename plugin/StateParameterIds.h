#pragma once

#include <juce_core/juce_core.h>

// The host parameters that the state chunk and presets store, and on which a preset change is measured:
// every host parameter but "auto_gain". Built once per process on first use, never changed afterwards.
// "dry_gain" stands in the list twice (once in the fixed part, once as the dry twin of "in_gain").
const juce::StringArray& getStateParameterIds();

// Builds the list afresh; getStateParameterIds keeps the one shared copy.
juce::StringArray buildStateParameterIds();
