#pragma once

#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The high-pass and low-pass pair of a filter section, for the first two channels. Each side has four
// slope choices: 12 dB/oct (one stage), 24 dB/oct (two stages), a shelf in place of the cut, and
// 48 dB/oct (four stages). The fixed Q values are those of Butterworth cascades; the resonance raises only
// the last, highest-Q stage.
class HpLpFilterBank
{
public:
    enum Slope
    {
        slope12 = 0,
        slope24 = 1,
        shelf = 2,
        slope48 = 3
    };

    static constexpr int numChannels = 2;
    static constexpr int numStages = 4;

    // A slope parameter value (choice index as float) rounded to the nearest type; anything but 1, 2 or 3
    // gives 12 dB/oct.
    static int slopeFromValue(float value) noexcept;

    // Prepares all sixteen filters (a rate of 0 or less counts as 44.1 kHz), puts the high-pass side in
    // high-pass mode and the low-pass side in low-pass mode, then resets.
    void prepare(double sampleRate) noexcept;

    // Clears every filter state and forgets the slopes in use; modes and coefficients stay.
    void reset() noexcept;

    // Filters the first two channels in place. A high-pass at 20 Hz or lower, a low-pass at 20 kHz or higher
    // and a shelf within 0.0001 dB of 0 are skipped. Frequencies are kept within 10 Hz .. 0.49 x the rate.
    void process(juce::AudioBuffer<float>& buffer, float hpHz, float lpHz, int hpSlope, int lpSlope, float hpResonance,
                 float hpShelfDb, float lpResonance, float lpShelfDb) noexcept;

    int getHighPassSlope() const noexcept { return highPassSlope; }
    int getLowPassSlope() const noexcept { return lowPassSlope; }

private:
    using Filter = cmz::dsp::StateVariableFilter;
    using Side = std::array<std::array<Filter, numStages>, numChannels>;

    static void switchSlope(Side& side, int& stored, int slope) noexcept;
    static int setUpSide(Side& side, int channel, float hz, int slope, float resonance, float shelfDb, int cutMode,
                         int shelfMode) noexcept;

    Side highPass;
    Side lowPass;
    int highPassSlope = 0;
    int lowPassSlope = 0;
    double sampleRate = 44100.0;
};
