#pragma once

#include "dsp/parameters/ParameterWatchRoutes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Sets a parameter of a tree by ID, in the parameter's own units: clamped and snapped by its range,
// listeners and host notified. An unknown ID or a value that is not a finite number changes nothing.
// Notifying goes through the parameter's listener lock: for the message thread and the host's threads.
void setParameterValue(juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value);

// The same write through a parameter already looked up.
void setParameterValue(juce::RangedAudioParameter* parameter, float value);

// A parameter looked up once, for writers that also run on the audio thread: a write never searches by ID.
// On a tree that no host sees (its owner keeps ParameterWatchRoutes) a write takes no lock at all: it stores the
// value where the tree keeps it and touches the watches of that parameter directly, as the tree's listeners would
// have been told. Its listeners proper are not called and the tree's ValueTree catches up only at the tree's
// next write from elsewhere; nothing reads either on such a tree. On any other tree a write notifies as above.
struct ParameterWriteTarget
{
    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* raw = nullptr;                              // the tree's value in the parameter's units
    const cmz::dsp::ParameterWatchRoutes::Route* watches = nullptr; // null: written with notification

    // Looks the parameter up; an unknown ID gives a target whose writes do nothing. Message thread, while binding.
    static ParameterWriteTarget find(juce::AudioProcessorValueTreeState& tree, const juce::String& id);
};

void setParameterValue(const ParameterWriteTarget& target, float value) noexcept;
