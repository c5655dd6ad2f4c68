#pragma once

#include "plugin/TptAllpassPair.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <limits>

// The dry signal's share of the multiband dynamics' phase: up to four slots, one per active multiband
// module, each an all-pass pair at that module's crossover corners. The matched signal fades in and out
// over 10 ms when the matching is switched.
class DryPhaseMatcher
{
public:
    static constexpr int numSlots = 4;
    static constexpr int maxChannels = 2;

    // A rate of 0 or less counts as 44.1 kHz; the channel count is kept in 1..2. Disables every slot and
    // clears all states; the next process jumps to its enabled state.
    void prepare(double sampleRate, int numChannels) noexcept;

    // Clears every state and disables every slot as prepare does; the next process jumps to its enabled state.
    // The coefficients stay, being those of the same rate.
    void reset() noexcept;

    // Ignored for a slot outside 0..3. An enabled slot takes the corners (the high one at least 1.05 times
    // the low one, both within 10 Hz .. 0.49 x the rate); a disabled one keeps its corners and states, and
    // goes on from them when it is enabled again.
    void setSlot(int slot, bool enabled, float lowHz, float highHz) noexcept;

    // In place on the first min(buffer channels, prepared channels) channels.
    void process(juce::AudioBuffer<float>& buffer, bool enabled) noexcept;

    float getCurrentMix() const noexcept { return currentMix; }
    bool isSlotEnabled(int slot) const noexcept { return slot >= 0 && slot < numSlots && slots[size_t(slot)].enabled; }

private:
    struct Slot
    {
        bool enabled = false;
        std::array<TptAllpassPair, maxChannels> channels;
        // The corners the coefficients were last computed for, at the prepared rate; NaN until then.
        float appliedLow = std::numeric_limits<float>::quiet_NaN();
        float appliedHigh = std::numeric_limits<float>::quiet_NaN();
    };

    template <typename Advance>
    float processPair(float* left, float* right, int numSamples, Advance&& advance) noexcept;

    std::array<Slot, numSlots> slots;
    double sampleRate = 44100.0;
    int numChannels = 2;
    float currentMix = 0.0f;
    float mixStep = 1.0f;
    bool snap = true;
};
