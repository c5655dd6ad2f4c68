#pragma once

#include "dsp/filters/TptCoefficients.h"

// One channel of one phase-matching slot: two second-order Butterworth all-passes in series, at the low and
// the high corner of a three-band crossover. Passing the dry signal through them gives it the phase
// response that the crossover's summed bands have, so dry and wet stay aligned when they are mixed.
class TptAllpassPair
{
public:
    // Corners are kept in 10 Hz .. 0.49 x the rate; a rate of 0 or less counts as 44.1 kHz.
    void setCorners(double sampleRate, float lowHz, float highHz) noexcept
    {
        low.setButterworth(sampleRate, lowHz);
        high.setButterworth(sampleRate, highHz);
    }

    void reset() noexcept { lowS1 = lowS2 = highS1 = highS2 = 0.0f; }

    float process(float x) noexcept
    {
        const auto l = low.process(x, lowS1, lowS2);
        const float y = l.low - low.k * l.band + l.high;
        const auto h = high.process(y, highS1, highS2);
        return h.low - high.k * h.band + h.high;
    }

    cmz::dsp::TptCoefficients low;
    cmz::dsp::TptCoefficients high;
    float lowS1 = 0.0f, lowS2 = 0.0f;
    float highS1 = 0.0f, highS2 = 0.0f;
};
