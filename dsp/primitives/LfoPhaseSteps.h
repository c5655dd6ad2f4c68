#pragma once

#include "dsp/primitives/Lfo.h"

namespace cmz::dsp
{
// Steps of sine oscillators with the phase kept in a register, for owners that need only the phases.
struct LfoPhaseSteps
{
    // For sine oscillators, whose random draws at each wrap feed only the sample-and-hold and wander shapes and so
    // may be left out: the phase steps of advance() alone. With a step of 0 up to below a whole cycle and a phase in
    // 0 .. below 1 the sum stays below 2, so the wrap (the sum less its floor) is the sum less 1, exactly. The
    // phases are those of advance(); the generator state is not.
    static bool sineSteppable(const Lfo& lfo) noexcept
    {
        return lfo.shape == Lfo::sine && lfo.increment >= 0.0 && lfo.increment < 1.0 && lfo.phase >= 0.0 &&
               lfo.phase < 1.0;
    }

    // count steps of a sine oscillator (sineSteppable), each phase (as a float) written before its step.
    static void sinePhases(Lfo& lfo, float* out, int count) noexcept
    {
        double p = lfo.phase;
        const double increment = lfo.increment;
        for (int n = 0; n < count; ++n)
        {
            out[n] = static_cast<float>(p);
            step(p, increment);
        }
        lfo.phase = p;
    }

    // The same for two oscillators side by side.
    static void sinePhases(Lfo& a, Lfo& b, float* outA, float* outB, int count) noexcept
    {
        double pa = a.phase, pb = b.phase;
        const double ia = a.increment, ib = b.increment;
        for (int n = 0; n < count; ++n)
        {
            outA[n] = static_cast<float>(pa);
            outB[n] = static_cast<float>(pb);
            step(pa, ia);
            step(pb, ib);
        }
        a.phase = pa;
        b.phase = pb;
    }

    // count steps of two sine oscillators, no phases written.
    static void sineSteps(Lfo& a, Lfo& b, int count) noexcept
    {
        double pa = a.phase, pb = b.phase;
        const double ia = a.increment, ib = b.increment;
        for (int n = 0; n < count; ++n)
        {
            step(pa, ia);
            step(pb, ib);
        }
        a.phase = pa;
        b.phase = pb;
    }

private:
    static void step(double& phase, double increment) noexcept
    {
        const double sum = phase + increment;
        phase = sum < 1.0 ? sum : sum - 1.0;
    }
};
} // namespace cmz::dsp
