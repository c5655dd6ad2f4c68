#pragma once

#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The two bell bands of a filter section, for the first two channels. A band at 0 dB is skipped; a band
// cut by 17.95 dB or more becomes a notch at its frequency and Q.
class BellPair
{
public:
    struct Band
    {
        float frequencyHz = 1000.0f;
        float gainDb = 0.0f;
        float q = 0.9f;
    };

    static constexpr int numBands = 2;
    static constexpr int numChannels = 2;
    static constexpr float notchAtOrBelowDb = -17.95f;

    // Prepares the four filters (a rate of 0 or less counts as 44.1 kHz) in bell mode, then resets.
    void prepare(double sampleRate) noexcept;

    // Clears the filter states and both active flags.
    void reset() noexcept;

    // Applies both bands in place to the first two channels. Frequencies are kept within 10 Hz .. 0.49 x
    // the rate.
    void process(juce::AudioBuffer<float>& buffer, const Band& band1, const Band& band2) noexcept;

    bool isBandActive(int band) const noexcept { return band >= 0 && band < numBands && active[size_t(band)]; }

private:
    using Filter = cmz::dsp::StateVariableFilter;

    std::array<std::array<Filter, numChannels>, numBands> filters;
    std::array<bool, numBands> active{};
    double sampleRate = 44100.0;
};
