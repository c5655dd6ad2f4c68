#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace cmz
{
// The one interface every effect module implements. Owners hold modules by value,
// prepare them, reset them and run them in place once per block.
class Processor
{
public:
    virtual ~Processor() = default;

    virtual void prepare(const juce::dsp::ProcessSpec& spec) = 0;
    virtual void reset() = 0;

    // Only the multiband dynamics listens to a side-chain; everything else just processes.
    virtual void processWithSidechain(juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain)
    {
        juce::ignoreUnused(sidechain);
        process(buffer);
    }

    virtual void process(juce::AudioBuffer<float>& buffer) = 0;

    virtual int getLatencySamples() const { return 0; }

    // While set, the owner skips process(). The transient shaper also reads it: called anyway, it leaves the buffer
    // as it is and seeds its detector afresh once the flag is cleared.
    bool bypassed = false;
};
} // namespace cmz
