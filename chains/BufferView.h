#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A view of the first `channels` channels and `numSamples` samples of a work buffer. It refers to the buffer's
// memory and allocates nothing for up to 32 channels, so chains can hand branch buffers to modules on the audio
// thread.
inline juce::AudioBuffer<float> bufferView(juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    return juce::AudioBuffer<float>(buffer.getArrayOfWritePointers(), channels, numSamples);
}
