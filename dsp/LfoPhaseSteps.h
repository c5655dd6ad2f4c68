#pragma once

#include "dsp/Lfo.h"

namespace cmz::dsp
{
// Lfo::advanceBlock with the phase kept in a register: a block of advance() steps otherwise stores and reloads the
// phase at every step, and that round trip, not the addition, sets the pace. The oscillator itself still takes the
// rare steps that wrap or leave an exact 0 (with the random draws that come with them), and the wander shape, whose
// glide moves at every step, goes through it unchanged. The same numbers and state as advanceBlock.
struct LfoPhaseSteps
{
    static void advance(Lfo& lfo, int n) noexcept
    {
        if (lfo.shape == Lfo::wander)
        {
            lfo.advanceBlock(n);
            return;
        }
        double phase = lfo.phase;
        const double increment = lfo.increment;
        for (int i = 0; i < n; ++i)
        {
            const double sum = phase + increment;
            if (phase == 0.0 || !(sum >= 0.0 && sum < 1.0))
            {
                lfo.phase = phase;
                lfo.advance();
                phase = lfo.phase;
            }
            else
                phase = sum;
        }
        lfo.phase = phase;
    }
};
} // namespace cmz::dsp
