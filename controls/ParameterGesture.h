#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A click, a reset or a typed value is one change for the host: a single notifying write inside its own
// gesture, so automation records it as one step. The value is normalised and clamped; no parameter, no write.
inline void writeAsOneGesture(juce::AudioProcessorParameter* parameter, float normalised)
{
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, normalised));
    parameter->endChangeGesture();
}

// Flips a switch parameter (off below one half) as one gesture.
inline void toggleAsOneGesture(juce::AudioProcessorParameter* parameter)
{
    if (parameter != nullptr)
        writeAsOneGesture(parameter, parameter->getValue() > 0.5f ? 0.0f : 1.0f);
}
