#pragma once

#include "dsp/lanes/Float4.h"
#include "dsp/filters/StateVariableFilter.h"
#include "dsp/filters/StereoStateVariableFilter.h"
#include "dsp/filters/SvfMath.h"

namespace cmz::dsp
{
// Up to four state-variable filters at rest (no ramp moving) stepped together, one per lane, each
// with its own coefficients and states: the numbers of each filter's own fixed-coefficient step.
// Load, run a stretch of samples, store the states back.
struct SvfLanes
{
    Float4 a1, a2, a3, k, s1, s2;
    svf::MixWeightsOf<Float4> weights;

    void load(const StateVariableFilter& left, const StateVariableFilter& right) noexcept
    {
        a1 = Float4::lanes(left.a1, right.a1);
        a2 = Float4::lanes(left.a2, right.a2);
        a3 = Float4::lanes(left.a3, right.a3);
        k = Float4::lanes(left.kNow, right.kNow);
        s1 = Float4::lanes(left.ic1eq, right.ic1eq);
        s2 = Float4::lanes(left.ic2eq, right.ic2eq);
        for (int i = 0; i < 3; ++i)
        {
            weights.lowShelf[i] = Float4::lanes(left.mix.lowShelf[i], right.mix.lowShelf[i]);
            weights.highShelf[i] = Float4::lanes(left.mix.highShelf[i], right.mix.highShelf[i]);
        }
        weights.bell = Float4::lanes(left.mix.bell, right.mix.bell);
    }

    // The two channels of a stereo filter, sharing its coefficients.
    void load(const StereoStateVariableFilter& f) noexcept
    {
        a1 = f.a1;
        a2 = f.a2;
        a3 = f.a3;
        k = f.kNow;
        s1 = Float4::lanes(f.ic1eq[0], f.ic1eq[1]);
        s2 = Float4::lanes(f.ic2eq[0], f.ic2eq[1]);
        for (int i = 0; i < 3; ++i)
        {
            weights.lowShelf[i] = f.mix.lowShelf[i];
            weights.highShelf[i] = f.mix.highShelf[i];
        }
        weights.bell = f.mix.bell;
    }

    void store(StereoStateVariableFilter& f) const noexcept
    {
        f.ic1eq[0] = s1.lane0();
        f.ic1eq[1] = s1.lane1();
        f.ic2eq[0] = s2.lane0();
        f.ic2eq[1] = s2.lane1();
    }

    void store(StateVariableFilter& left, StateVariableFilter& right) const noexcept
    {
        left.ic1eq = s1.lane0();
        right.ic1eq = s1.lane1();
        left.ic2eq = s2.lane0();
        right.ic2eq = s2.lane1();
    }

    template <int Mode> Float4 process(Float4 x) noexcept
    {
        return svf::output<Mode>(x, svf::tick(x, s1, s2, a1, a2, a3), k, weights);
    }

    // The mode chosen at run time (one that is not among the ten passes the input on).
    Float4 process(int mode, Float4 x) noexcept
    {
        switch (mode)
        {
        case svf::lowpass:
            return process<svf::lowpass>(x);
        case svf::highpass:
            return process<svf::highpass>(x);
        case svf::bandpass:
            return process<svf::bandpass>(x);
        case svf::bandpassNormalised:
            return process<svf::bandpassNormalised>(x);
        case svf::notch:
            return process<svf::notch>(x);
        case svf::peak:
            return process<svf::peak>(x);
        case svf::allpass:
            return process<svf::allpass>(x);
        case svf::lowShelf:
            return process<svf::lowShelf>(x);
        case svf::highShelf:
            return process<svf::highShelf>(x);
        case svf::bell:
            return process<svf::bell>(x);
        default:
            return process<svf::numModes>(x);
        }
    }
};
} // namespace cmz::dsp
