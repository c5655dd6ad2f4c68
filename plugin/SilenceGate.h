#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Fades the input out after a quarter second of near silence, so that the effects' noise and tails do
// not hum on under a silent track, and back in within a millisecond when the signal returns.
class SilenceGate
{
public:
    SilenceGate() { prepare(48000.0); }

    // A rate of 0 or less counts as 48 kHz. Leaves the gate closed-pending: it starts at full gain and
    // fades out unless the first block is louder than the opening level.
    void prepare(double newSampleRate) noexcept;

    // Back to the state prepare leaves, at the same rate.
    void reset() noexcept;

    void process(juce::AudioBuffer<float>& buffer) noexcept;

    float getGain() const noexcept { return gain; }

    static constexpr float openAboveDb = -75.0f;
    static constexpr float closeAtOrBelowDb = -81.0f;

private:
    double sampleRate = 48000.0;
    float gain = 1.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    int holdLength = 0;
    int holdCounter = 0;
};
