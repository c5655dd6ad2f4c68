#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace cmz::test
{
// Runs a buffer through a module in consecutive pieces of at most `piece` samples, as a host's blocks would.
template <typename Module> void processInPieces(Module& module, juce::AudioBuffer<float>& buffer, int piece)
{
    for (int start = 0; start < buffer.getNumSamples(); start += piece)
    {
        const int n = std::min(piece, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        module.process(view);
    }
}
} // namespace cmz::test
