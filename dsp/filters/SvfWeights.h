#pragma once

#include "dsp/filters/StateVariableFilter.h"

namespace cmz::dsp::svf
{
// The output of a filter at rest as one weighted sum (w0 x + w1 bp) + w2 lp. Every mode but peak is that sum
// with the weights below, term for term the arithmetic of the mode's own output (x - k bp is x + (-k) bp). A
// missing term adds a zero, which can only turn a -0 result into +0, or, once a non-finite input has broken the
// filter anyway, give another non-finite value. False for a mode whose output is not such a sum in that order.
inline bool weightsOf(const StateVariableFilter& f, float (&w)[3]) noexcept
{
    const float k = f.kNow;
    switch (f.mode)
    {
    case lowpass:
        w[0] = 0.0f, w[1] = 0.0f, w[2] = 1.0f;
        return true;
    case highpass:
        w[0] = 1.0f, w[1] = -k, w[2] = -1.0f;
        return true;
    case bandpass:
        w[0] = 0.0f, w[1] = 1.0f, w[2] = 0.0f;
        return true;
    case bandpassNormalised:
        w[0] = 0.0f, w[1] = k, w[2] = 0.0f;
        return true;
    case notch:
        w[0] = 1.0f, w[1] = -k, w[2] = 0.0f;
        return true;
    case allpass:
        w[0] = 1.0f, w[1] = -(2.0f * k), w[2] = 0.0f;
        return true;
    case lowShelf:
        w[0] = f.mix.lowShelf[0], w[1] = f.mix.lowShelf[1], w[2] = f.mix.lowShelf[2];
        return true;
    case highShelf:
        w[0] = f.mix.highShelf[0], w[1] = f.mix.highShelf[1], w[2] = f.mix.highShelf[2];
        return true;
    case bell:
        w[0] = 1.0f, w[1] = f.mix.bell, w[2] = 0.0f;
        return true;
    default:
        return false;
    }
}
} // namespace cmz::dsp::svf
