#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The fixed sound design of the processor's own modules in "ChainParams": the outer multiband dynamics,
// the outer EQ and the FUZZ EQ. Values are in parameter units (bools 0/1, choices as their index).
namespace OuterModuleDefaults
{
void applyOuterMbd(juce::AudioProcessorValueTreeState& chainParams);
void applyOuterEq(juce::AudioProcessorValueTreeState& chainParams);
void applyBuzzEq(juce::AudioProcessorValueTreeState& chainParams);

struct Entry
{
    juce::String id;
    float value;
};

// The same tables, in write order, for tests and tools.
const std::vector<Entry>& outerMbdEntries();
const std::vector<Entry>& outerEqEntries();
const std::vector<Entry>& buzzEqEntries();
} // namespace OuterModuleDefaults
