#pragma once

// Include only in code compiled for AVX2 (after dsp/Float8.h), reached only where the processor has it.
#include "dsp/lanes/Float8.h"
#include "dsp/modules/MultibandDynamics/ThreeBandCrossover.h"

#include <immintrin.h>
#include <type_traits>

namespace cmz::dsp
{
// The stereo split with its five state-variable stages staggered through one eight-lane register and one four-lane
// register, so that a single pass of the section arithmetic advances four stages of both channels.
//
// Lanes 0 and 1 of the wide register carry the first low-split stage (left, right), lanes 2 and 3 the second,
// lanes 4 and 5 the first high-split stage, lanes 6 and 7 the second. At step t they work on samples t, t - 2,
// t - 4 and t - 6: every stage takes what its feeder gave two steps before, so the hand-over between lanes has a
// whole step to arrive and the steps follow one another at the pace of a section's own recursion. Lanes 2 and 3
// of the narrow register carry the low band's all-pass on sample t - 4. Every stage sees its samples in order and
// does the arithmetic of process(), so every band gets the numbers of the per-channel pass.
//
// The bands of sample s = t - 6 leave each step in one register: lanes 2 and 3 the low band, 4 and 5 the high band,
// 6 and 7 the mid band (left, right). The sink takes them as four(s, y) for four samples s .. s + 3 at once and as
// one(s, y) for a single one.
struct ThreeBandCrossoverEight
{
    // The section arithmetic of TptLanes, in eight lanes.
    struct Section
    {
        Float8 g, gk, a, k;
    };

    template <typename Sink>
    static void run(ThreeBandCrossover& left, ThreeBandCrossover& right, const float* inA, const float* inB, int n,
                    Sink& sink) noexcept
    {
        using Sec = ThreeBandCrossover::Section;
        const auto lanes8 = [](const Sec& lowA, const Sec& lowB, const Sec& highA, const Sec& highB, auto field)
        {
            return Float8(_mm256_setr_ps(field(lowA), field(lowB), field(lowA), field(lowB), field(highA), field(highB),
                                         field(highA), field(highB)));
        };
        const Sec& lA = left.lowSplit;
        const Sec& lB = right.lowSplit;
        const Sec& hA = left.highSplit;
        const Sec& hB = right.highSplit;
        Section w;
        w.g = lanes8(lA, lB, hA, hB, [](const Sec& s) { return s.coefficients.g; });
        w.k = lanes8(lA, lB, hA, hB, [](const Sec& s) { return s.coefficients.k; });
        w.a = lanes8(lA, lB, hA, hB, [](const Sec& s) { return s.coefficients.a; });
        w.gk = w.g + w.k;

        const TptCoefficients& cA = left.lowAllpass.coefficients;
        const TptCoefficients& cB = right.lowAllpass.coefficients;
        const __m128 pg = _mm_setr_ps(0.0f, 0.0f, cA.g, cB.g);
        const __m128 pk = _mm_setr_ps(0.0f, 0.0f, cA.k, cB.k);
        const __m128 pa = _mm_setr_ps(0.0f, 0.0f, cA.a, cB.a);
        const __m128 pgk = _mm_add_ps(pg, pk);

        Float8 s1(_mm256_setr_ps(lA.state[0], lB.state[0], lA.state[2], lB.state[2], hA.state[0], hB.state[0],
                                 hA.state[2], hB.state[2]));
        Float8 s2(_mm256_setr_ps(lA.state[1], lB.state[1], lA.state[3], lB.state[3], hA.state[1], hB.state[1],
                                 hA.state[3], hB.state[3]));
        __m128 p1 = _mm_setr_ps(0.0f, 0.0f, left.lowAllpass.state[0], right.lowAllpass.state[0]);
        __m128 p2 = _mm_setr_ps(0.0f, 0.0f, left.lowAllpass.state[1], right.lowAllpass.state[1]);

        // What a step leaves for the step two later, by the step's parity.
        Float8 low[2], upper[2], allpass[2];
        __m128 lowBand[2] = {_mm_setzero_ps(), _mm_setzero_ps()};

        // One step at t with the stereo input pair in lanes 0 and 1 of in; returns the bands of sample t - 6.
        const auto step = [&](int t, __m128 in, auto masked, __m256 active, __m128 activeAllpass)
        {
            const int p = t & 1;
            // The inputs: the new sample, the first stage's low-pass, the high-split input (upper), the first
            // high-split stage's low-pass, each from two steps before.
            const __m256 spread = _mm256_shuffle_ps(low[p].v, low[p].v, _MM_SHUFFLE(1, 0, 1, 0));
            const __m256 raised = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(upper[p].v), 0x50));
            const __m256 x = _mm256_blend_ps(_mm256_blend_ps(spread, raised, 0x30), _mm256_castps128_ps256(in), 0x03);
            const __m128 xa = _mm256_castps256_ps128(low[p].v);

            const Float8 high = (Float8(x) - w.gk * s1 - s2) * w.a;
            const Float8 gh = w.g * high;
            const Float8 band = gh + s1;
            const Float8 gb = w.g * band;
            const Float8 lp = gb + s2;
            const Float8 n1 = band + gh;
            const Float8 n2 = lp + gb;

            const __m128 ahigh = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(xa, _mm_mul_ps(pgk, p1)), p2), pa);
            const __m128 agh = _mm_mul_ps(pg, ahigh);
            const __m128 aband = _mm_add_ps(agh, p1);
            const __m128 agb = _mm_mul_ps(pg, aband);
            const __m128 alp = _mm_add_ps(agb, p2);
            const __m128 an1 = _mm_add_ps(aband, agh);
            const __m128 an2 = _mm_add_ps(alp, agb);

            if constexpr (decltype(masked)::value)
            {
                s1 = Float8(_mm256_blendv_ps(s1.v, n1.v, active));
                s2 = Float8(_mm256_blendv_ps(s2.v, n2.v, active));
                p1 = _mm_blendv_ps(p1, an1, activeAllpass);
                p2 = _mm_blendv_ps(p2, an2, activeAllpass);
            }
            else
            {
                static_cast<void>(active);
                static_cast<void>(activeAllpass);
                s1 = n1;
                s2 = n2;
                p1 = an1;
                p2 = an2;
            }

            // Each stage's all-pass output low - k band + high; the second stage's low-pass taken from the
            // all-pass of the first (two steps before, the same sample) gives the high-pass.
            const Float8 ap = lp - w.k * band + high;
            const Float8 rest = Float8(_mm256_shuffle_ps(allpass[p].v, allpass[p].v, _MM_SHUFFLE(1, 0, 1, 0))) - lp;
            const __m128 lowOut = _mm_add_ps(_mm_sub_ps(alp, _mm_mul_ps(pk, aband)), ahigh);

            // Lanes 2, 3 the low band of t - 6 (the all-pass of two steps before), 4, 5 the high band, 6, 7 mid.
            const __m256 y =
                _mm256_blend_ps(_mm256_blend_ps(lp.v, _mm256_shuffle_ps(rest.v, rest.v, _MM_SHUFFLE(3, 2, 3, 2)), 0x30),
                                _mm256_castps128_ps256(lowBand[p]), 0x0c);

            low[p] = lp;
            upper[p] = rest;
            allpass[p] = ap;
            lowBand[p] = lowOut;
            return y;
        };

        const Float8 zero8(0.0f);
        for (int q = 0; q < 2; ++q)
            low[q] = upper[q] = allpass[q] = zero8;

        // Steps whose lanes do not all hold a sample of the stretch: only those that do may change state.
        const __m256 offsets = _mm256_setr_ps(0.0f, 0.0f, 2.0f, 2.0f, 4.0f, 4.0f, 6.0f, 6.0f);
        const __m256 last = _mm256_set1_ps(static_cast<float>(n) - 0.5f);
        const auto edgeStep = [&](int t)
        {
            const __m256 position = _mm256_sub_ps(_mm256_set1_ps(static_cast<float>(t)), offsets);
            const __m256 active = _mm256_and_ps(_mm256_cmp_ps(position, _mm256_setzero_ps(), _CMP_GE_OQ),
                                                _mm256_cmp_ps(position, last, _CMP_LT_OQ));
            const __m128 activeAllpass = _mm256_castps256_ps128(_mm256_permute2f128_ps(active, active, 0x01));
            const __m128 in = t < n ? _mm_setr_ps(inA[t], inB[t], 0.0f, 0.0f) : _mm_setzero_ps();
            const __m256 y = step(t, in, std::true_type{}, active,
                                  _mm_shuffle_ps(activeAllpass, activeAllpass, _MM_SHUFFLE(1, 0, 1, 0)));
            if (t >= 6)
                sink.one(t - 6, y);
        };

        const int lastStep = n + 5;
        int t = 0;
        for (; t <= lastStep && t < 6; ++t)
            edgeStep(t);
        const __m256 none = _mm256_setzero_ps();
        const __m128 noneNarrow = _mm_setzero_ps();
        for (; t + 3 < n; t += 4)
        {
            const __m128 a4 = _mm_loadu_ps(inA + t);
            const __m128 b4 = _mm_loadu_ps(inB + t);
            const __m128 first = _mm_unpacklo_ps(a4, b4);
            const __m128 second = _mm_unpackhi_ps(a4, b4);
            const __m256 y0 = step(t, first, std::false_type{}, none, noneNarrow);
            const __m256 y1 = step(t + 1, _mm_movehl_ps(first, first), std::false_type{}, none, noneNarrow);
            const __m256 y2 = step(t + 2, second, std::false_type{}, none, noneNarrow);
            const __m256 y3 = step(t + 3, _mm_movehl_ps(second, second), std::false_type{}, none, noneNarrow);
            sink.four(t - 6, y0, y1, y2, y3);
        }
        for (; t <= lastStep; ++t)
            edgeStep(t);

        alignas(32) float v1[8], v2[8], a1[4], a2[4];
        _mm256_store_ps(v1, s1.v);
        _mm256_store_ps(v2, s2.v);
        _mm_store_ps(a1, p1);
        _mm_store_ps(a2, p2);
        for (int c = 0; c < 2; ++c)
        {
            ThreeBandCrossover& x = c == 0 ? left : right;
            x.lowSplit.state[0] = v1[c];
            x.lowSplit.state[1] = v2[c];
            x.lowSplit.state[2] = v1[2 + c];
            x.lowSplit.state[3] = v2[2 + c];
            x.highSplit.state[0] = v1[4 + c];
            x.highSplit.state[1] = v2[4 + c];
            x.highSplit.state[2] = v1[6 + c];
            x.highSplit.state[3] = v2[6 + c];
            x.lowAllpass.state[0] = a1[2 + c];
            x.lowAllpass.state[1] = a2[2 + c];
        }
    }

    // A sink that writes the bands into the low, mid and high lines of each channel.
    struct BandLines
    {
        float* const* bandsA;
        float* const* bandsB;

        void one(int s, __m256 y) const noexcept
        {
            alignas(32) float v[8];
            _mm256_store_ps(v, y);
            bandsA[0][s] = v[2];
            bandsB[0][s] = v[3];
            bandsA[2][s] = v[4];
            bandsB[2][s] = v[5];
            bandsA[1][s] = v[6];
            bandsB[1][s] = v[7];
        }

        void four(int s, __m256 y0, __m256 y1, __m256 y2, __m256 y3) const noexcept
        {
            // Low and mid pairs, then high pairs, of two samples each; then per channel four samples of each.
            const __m256 lm01 = _mm256_shuffle_ps(y0, y1, _MM_SHUFFLE(3, 2, 3, 2));
            const __m256 lm23 = _mm256_shuffle_ps(y2, y3, _MM_SHUFFLE(3, 2, 3, 2));
            const __m256 h01 = _mm256_shuffle_ps(y0, y1, _MM_SHUFFLE(1, 0, 1, 0));
            const __m256 h23 = _mm256_shuffle_ps(y2, y3, _MM_SHUFFLE(1, 0, 1, 0));
            const __m256 lmA = _mm256_shuffle_ps(lm01, lm23, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 lmB = _mm256_shuffle_ps(lm01, lm23, _MM_SHUFFLE(3, 1, 3, 1));
            const __m256 hA = _mm256_shuffle_ps(h01, h23, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 hB = _mm256_shuffle_ps(h01, h23, _MM_SHUFFLE(3, 1, 3, 1));
            _mm_storeu_ps(bandsA[0] + s, _mm256_castps256_ps128(lmA));
            _mm_storeu_ps(bandsB[0] + s, _mm256_castps256_ps128(lmB));
            _mm_storeu_ps(bandsA[1] + s, _mm256_extractf128_ps(lmA, 1));
            _mm_storeu_ps(bandsB[1] + s, _mm256_extractf128_ps(lmB, 1));
            _mm_storeu_ps(bandsA[2] + s, _mm256_extractf128_ps(hA, 1));
            _mm_storeu_ps(bandsB[2] + s, _mm256_extractf128_ps(hB, 1));
        }
    };
};
} // namespace cmz::dsp
