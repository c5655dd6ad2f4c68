#pragma once

#include "dsp/lanes/Float4.h"

#include <type_traits>

namespace cmz::dsp
{
// Runs a stereo signal through a cascade of stage pairs, each pair in the four lanes of one register:
// lanes 0 and 1 carry the lower stage (left, right), lanes 2 and 3 the upper one, a sample behind, so that
// it takes the lower stage's output of the previous step. At step t pair g works at position j = t - 2g
// (its lower stage on sample j, its upper one on sample j - 1) and takes the previous pair's output of the
// step before. The stages of neighbouring samples thus overlap, while every stage sees its samples in
// order and does its own arithmetic: the numbers are those of running the stages one after another.
//
// Pair offers template <bool Masked> Float4 step(int j, Float4 x, Float4 active): one step at position j,
// x in the lanes above; when Masked, only the lanes set in active may change state (at the ends of the
// stretch one of the two stages has no sample). Emit receives (i, y) with the cascade's output for
// sample i in lanes 2 and 3; it may overwrite left[i] and right[i], which are not read again.
struct PairPipeline
{
    // A pair's new filter states: all four lanes, or when Masked only the lanes set in active (the rest keep theirs).
    template <bool Masked>
    static inline void commit(Float4& s1, Float4& s2, Float4 n1, Float4 n2, Float4 active) noexcept
    {
        if constexpr (Masked)
        {
            s1 = Float4::select(active, n1, s1);
            s2 = Float4::select(active, n2, s2);
        }
        else
        {
            static_cast<void>(active);
            s1 = n1;
            s2 = n2;
        }
    }

    template <int Pairs, typename Pair, typename Emit>
    static void run(Pair* pairs, const float* left, const float* right, int numSamples, Emit&& emit) noexcept
    {
        Float4 out[Pairs];
        const Float4 zero(0.0f);
        const Float4 lowerOnly = zero < Float4::lanes(1.0f, 1.0f, 0.0f, 0.0f);
        const Float4 upperOnly = zero < Float4::lanes(0.0f, 0.0f, 1.0f, 1.0f);

        const auto step = [&](int t, auto edges)
        {
            // Highest pair first, so that every pair reads its neighbour's output of the previous step.
            for (int g = Pairs - 1; g >= 0; --g)
            {
                const int j = t - 2 * g;
                if constexpr (decltype(edges)::value)
                    if (j < 0 || j > numSamples)
                        continue;
                const Float4 below = g > 0 ? out[g - 1]
                                           : Float4::lanes(0.0f, 0.0f, t < numSamples ? left[t] : 0.0f,
                                                           t < numSamples ? right[t] : 0.0f);
                const Float4 x = input(below, out[g]);
                if constexpr (decltype(edges)::value)
                {
                    if (j == 0)
                        out[g] = pairs[g].template step<true>(j, x, lowerOnly);
                    else if (j == numSamples)
                        out[g] = pairs[g].template step<true>(j, x, upperOnly);
                    else
                        out[g] = pairs[g].template step<false>(j, x, zero);
                }
                else
                {
                    out[g] = pairs[g].template step<false>(j, x, zero);
                }
                if (g == Pairs - 1 && j > 0)
                    emit(j - 1, out[g]);
            }
        };

        const int lastStep = numSamples + 2 * Pairs - 2;
        int t = 0;
        for (; t <= lastStep && t < 2 * Pairs - 1; ++t)
            step(t, std::true_type{});
        for (; t <= numSamples - 1; ++t) // every pair strictly inside the stretch
            step(t, std::false_type{});
        for (; t <= lastStep; ++t)
            step(t, std::true_type{});
    }

    // Runs up to four pairs, the count chosen at run time.
    template <typename Pair, typename Emit>
    static void runUpToFour(Pair* pairs, int numPairs, const float* left, const float* right, int numSamples,
                            Emit&& emit) noexcept
    {
        switch (numPairs)
        {
        case 4:
            run<4>(pairs, left, right, numSamples, emit);
            break;
        case 3:
            run<3>(pairs, left, right, numSamples, emit);
            break;
        case 2:
            run<2>(pairs, left, right, numSamples, emit);
            break;
        default:
            run<1>(pairs, left, right, numSamples, emit);
            break;
        }
    }

    // Lanes 2 and 3 of below become lanes 0 and 1, lanes 0 and 1 of own become lanes 2 and 3.
    static Float4 input(Float4 below, Float4 own) noexcept
    {
#if CMZ_FLOAT4_SSE2
        return Float4(_mm_shuffle_ps(below.v, own.v, _MM_SHUFFLE(1, 0, 3, 2)));
#else
        return Float4::lanes(below.lane(2), below.lane(3), own.lane(0), own.lane(1));
#endif
    }

    // Lanes 0 and 1 of lower, then lanes 0 and 1 of upper.
    static Float4 join(Float4 lower, Float4 upper) noexcept
    {
#if CMZ_FLOAT4_SSE2
        return Float4(_mm_movelh_ps(lower.v, upper.v));
#else
        return Float4::lanes(lower.lane(0), lower.lane(1), upper.lane(0), upper.lane(1));
#endif
    }
};
} // namespace cmz::dsp
