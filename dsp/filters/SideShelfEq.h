#pragma once

#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace cmz::dsp
{
// Shelving EQ on the side signal only: a fourth-order Butterworth shelf (two halves) at a movable
// frequency plus fixed shelves at 110 Hz and 1200 Hz. The mid signal passes untouched. It switches
// itself off while all three gains are 0 dB and starts again from cleared filters.
class SideShelfEq
{
public:
    // Allocates the scratch buffer; the only call that does.
    void prepare(double sampleRate, int blockSize);

    void reset() noexcept;

    // Gains in dB; the whole shelf is shelfDb (each half takes half of it). Channels 0 and 1 only;
    // buffers with fewer than two channels are left alone.
    void process(juce::AudioBuffer<float>& buffer, float shelfHz, float shelfDb, float lowDb, float highDb) noexcept;

    StateVariableFilter shelfA;
    StateVariableFilter shelfB;
    StateVariableFilter lowShelf110;
    StateVariableFilter highShelf1200;
    juce::AudioBuffer<float> scratch;
    int blockSize = 1;
    bool active = false;

private:
    // The settings last handed to the filters: the same ones again would only work the same coefficients out
    // again. Cleared by reset, which is also where prepare starts from.
    std::array<float, 4> applied{};
    bool appliedValid = false;
};
} // namespace cmz::dsp
