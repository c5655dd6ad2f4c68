#pragma once

#include <juce_core/juce_core.h>

// The host-parameter IDs that a state chunk saves, in chunk order. Built once per process.
// Every host parameter but "auto_gain" (the chunk stores it beside this list); "dry_gain" appears twice (as the
// dry twin of "in_gain"). The list also says which changes mark the current preset as modified: a preset stores
// the whole tree, AUTO GAIN included, and loading one sets it, but switching AUTO GAIN does not mark the preset
// as changed.
const juce::StringArray& getStateParameterIds();

juce::StringArray buildStateParameterIds();
