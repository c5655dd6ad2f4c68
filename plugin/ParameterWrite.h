#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Sets a parameter of a tree by ID, in the parameter's own units: clamped and snapped by its range,
// listeners and host notified. An unknown ID or a value that is not a finite number changes nothing.
// Takes no lock: the macro mappings call it on the audio thread.
void setParameterValue(juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value);

// The same write through a parameter already looked up (the audio thread never searches by ID).
void setParameterValue(juce::RangedAudioParameter* parameter, float value);
