#pragma once

#include <juce_core/juce_core.h>

// The host-parameter IDs that a state chunk saves, in chunk order. Built once per process.
// Every host parameter but "auto_gain", which presets leave alone (the chunk stores it beside this list);
// "dry_gain" appears twice (as the dry twin of "in_gain").
const juce::StringArray& getStateParameterIds();

juce::StringArray buildStateParameterIds();
