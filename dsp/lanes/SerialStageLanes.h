#pragma once

#include "dsp/lanes/Float4.h"
#include "dsp/filters/StateVariableFilter.h"
#include "dsp/filters/SvfWeights.h"

namespace cmz::dsp
{
// Four filters in series on one signal, each in a lane of one register. Run one after another, each filter's
// recursion waits on itself for every sample and the four cannot overlap; here stage k works on sample t - 2k at
// step t and takes the output stage k - 1 gave two steps before, so one step advances all four and the way from
// input to output has two steps' time. Every stage sees its samples in order and does its own arithmetic: the
// numbers are those of running the filters one after another.
class SerialStageLanes
{
public:
    // False, leaving everything untouched, where a stage glides or its output is not a weighted sum: the caller
    // then runs the filters one after another.
    static bool run(StateVariableFilter& f0, StateVariableFilter& f1, StateVariableFilter& f2, StateVariableFilter& f3,
                    float* samples, int numSamples) noexcept
    {
        StateVariableFilter* const stages[4] = {&f0, &f1, &f2, &f3};
        float w[4][3];
        for (int k = 0; k < 4; ++k)
            if (stages[k]->isRamping() || !svf::weightsOf(*stages[k], w[k]))
                return false;

        const auto lanesOf = [&stages](auto member)
        { return Float4::lanes(stages[0]->*member, stages[1]->*member, stages[2]->*member, stages[3]->*member); };
        const Float4 a1 = lanesOf(&StateVariableFilter::a1);
        const Float4 a2 = lanesOf(&StateVariableFilter::a2);
        const Float4 a3 = lanesOf(&StateVariableFilter::a3);
        const Float4 w0 = Float4::lanes(w[0][0], w[1][0], w[2][0], w[3][0]);
        const Float4 w1 = Float4::lanes(w[0][1], w[1][1], w[2][1], w[3][1]);
        const Float4 w2 = Float4::lanes(w[0][2], w[1][2], w[2][2], w[3][2]);
        Float4 s1 = lanesOf(&StateVariableFilter::ic1eq);
        Float4 s2 = lanesOf(&StateVariableFilter::ic2eq);

        Float4 out[2]; // the outputs of the last two steps, by the step's parity
        const Float4 firstSample = Float4::lanes(0.0f, 2.0f, 4.0f, 6.0f);
        const auto step = [&](int t, auto edges)
        {
            const int slot = t & 1;
            const Float4 x = shiftIn(out[slot], t < numSamples ? samples[t] : 0.0f);
            Float4 n1 = s1, n2 = s2;
            const svf::TapsOf<Float4> taps = svf::tick(x, n1, n2, a1, a2, a3);
            if constexpr (decltype(edges)::value)
            {
                // Only the stages that have a sample at this step move on.
                const Float4 position = Float4(static_cast<float>(t)) - firstSample;
                const Float4 active = (position >= 0.0f) & (position < static_cast<float>(numSamples));
                s1 = Float4::select(active, n1, s1);
                s2 = Float4::select(active, n2, s2);
            }
            else
            {
                s1 = n1;
                s2 = n2;
            }
            out[slot] = w0 * x + w1 * taps.bp + w2 * taps.lp;
            if (t >= 6)
                samples[t - 6] = out[slot].lane(3);
        };

        const int lastStep = numSamples + 5;
        int t = 0;
        for (; t <= lastStep && t < 6; ++t)
            step(t, std::true_type{});
        for (; t < numSamples; ++t) // every stage has a sample
            step(t, std::false_type{});
        for (; t <= lastStep; ++t)
            step(t, std::true_type{});

        for (int k = 0; k < 4; ++k)
        {
            stages[k]->ic1eq = s1.lane(k);
            stages[k]->ic2eq = s2.lane(k);
        }
        return true;
    }

private:
    // The new sample in lane 0, lanes 0 to 2 of older moved up by one.
    static Float4 shiftIn(Float4 older, float x) noexcept
    {
#if CMZ_FLOAT4_SSE2
        const __m128 up = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(older.v), 4));
        return Float4(_mm_move_ss(up, _mm_set_ss(x)));
#else
        return Float4::lanes(x, older.lane(0), older.lane(1), older.lane(2));
#endif
    }
};
} // namespace cmz::dsp
