#pragma once

#include "dsp/primitives/EnvelopeFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// TIGHT: pulls the decay tails of the processed signal down. A fast and a slow peak follower watch the
// input (the detector); when the fast level drops 14 dB under the slow one the note is decaying and the
// gate closes towards -72 dB at a speed set by the amount; when it rises within 8 dB it reopens in 2 ms.
// A sound that sustains for a second while closed (its level no longer falling) reopens the gate and
// restarts the slow follower, so held notes are not choked.
class TightGate
{
public:
    TightGate() { prepare(44100.0); }

    // A rate of 0 or less counts as 44.1 kHz. Ends with reset.
    void prepare(double sampleRate) noexcept;

    void reset() noexcept;

    // Multiplies every channel of wet by the gate gain. The detector is read on channels 0 and 1 (channel 0
    // twice unless both buffers have two channels); samples past its end count as silence. amount is 0..1
    // (clamped; NaN counts as 0); the amount glides over 50 ms, so a gate whose amount went to 0 keeps
    // processing until isRampingAmount() turns false.
    void process(juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& detector, float amount) noexcept;

    bool isRampingAmount() const noexcept { return amountRamp.isSmoothing(); }
    bool isOpen() const noexcept { return open; }
    float getGainDb() const noexcept { return gainDb; }

    static constexpr int historySize = 100;
    static constexpr float floorDb = -72.0f;

private:
    static float toDb(float level) noexcept;

    cmz::dsp::EnvelopeFollower fast;
    cmz::dsp::EnvelopeFollower slow;
    std::array<float, historySize> history{};
    int newest = 0;
    int stepCounter = 0;
    int stepLength = 441;
    float sustainThresholdDb = 3.0f;
    bool open = true;
    int holdCounter = 0;
    int holdLength = 44100;
    float gainDb = 0.0f;
    float closingRate = 0.0f;
    float openingRate = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountRamp;
    float sampleRate = 44100.0f;
};
