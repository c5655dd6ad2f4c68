// The eight-lane pass of EqStageCascade, compiled for AVX2 and entered only where the processor has it.
#include "dsp/modules/EQEight/EqStageCascade.h"

#include "dsp/lanes/WideLanes.h"

#if CMZ_WIDE_LANES
#include <immintrin.h>

#include <type_traits>

// Only what this file alone uses is compiled for AVX2: the lane type, the pass and the entry.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "dsp/lanes/Float8.h"

namespace cmz::dsp
{
namespace
{
// Four stages of both channels in one register, stage q of the four in lanes 2 q (left) and 2 q + 1 (right): their
// coefficients and output weights.
struct StageQuad
{
    Float8 a1, a2, a3, w0, w1, w2;

    void load(const EqStageCascade& c, int offset) noexcept
    {
        a1 = Float8::load(c.a1 + offset);
        a2 = Float8::load(c.a2 + offset);
        a3 = Float8::load(c.a3 + offset);
        w0 = Float8::load(c.w0 + offset);
        w1 = Float8::load(c.w1 + offset);
        w2 = Float8::load(c.w2 + offset);
    }
};

// The filter's step and the weighted output, the arithmetic of the four-lane stage term for term. When Masked,
// only the lanes set in active take their new states.
template <bool Masked>
__attribute__((always_inline)) inline Float8 stepQuad(const StageQuad& q, Float8& s1, Float8& s2, Float8 x,
                                                      Float8 active) noexcept
{
    const Float8 d = x - s2;
    const Float8 bp = q.a1 * s1 + q.a2 * d;
    const Float8 lp = s2 + q.a2 * s1 + q.a3 * d;
    const Float8 n1 = Float8(2.0f) * bp - s1;
    const Float8 n2 = Float8(2.0f) * lp - s2;
    if constexpr (Masked)
    {
        s1 = Float8(_mm256_blendv_ps(s1.v, n1.v, active.v));
        s2 = Float8(_mm256_blendv_ps(s2.v, n2.v, active.v));
    }
    else
    {
        static_cast<void>(active);
        s1 = n1;
        s2 = n2;
    }
    return q.w0 * x + q.w1 * bp + q.w2 * lp;
}

// A pass over Regs registers of four stages, the last holding Top real stages (2 or 4). Stage k of the pass
// (lanes 2 (k mod 4) and up of register k / 4) works at step t on sample t - 2 k and takes the output its feeder
// gave two steps before, as in the four-lane pipeline: every stage sees its samples in order, and a stage's output
// has two steps to reach the next one, so the steps follow one another at the pace of the stages' own recursions.
template <int Regs, int Top>
__attribute__((flatten)) void runPass(EqStageCascade& c, int first, float* left, float* right, int n) noexcept
{
    constexpr int stages = 4 * (Regs - 1) + Top;
    // The coefficients stay in memory and are read by every step, which leaves the registers to the states and
    // outputs that carry from step to step.
    StageQuad quadsInMemory[Regs];
    Float8 s1[Regs], s2[Regs];
    __m256i twiceIndex[Regs]; // 2 k for the lanes of stage k
#pragma GCC unroll 4
    for (int r = 0; r < Regs; ++r)
    {
        quadsInMemory[r].load(c, 2 * first + 8 * r);
        s1[r] = Float8::load(c.s1 + 2 * first + 8 * r);
        s2[r] = Float8::load(c.s2 + 2 * first + 8 * r);
        const int k = 8 * r; // twice the stage number of the register's lowest stage
        twiceIndex[r] = _mm256_setr_epi32(k, k, k + 2, k + 2, k + 4, k + 4, k + 6, k + 6);
    }

    const Float8 zero;
    const __m256i beforeStart = _mm256_set1_epi32(-1), length = _mm256_set1_epi32(n);
    constexpr int emitDelay = 2 * (stages - 1);
    const int lastStep = n - 1 + emitDelay;

    // Each register's outputs of the last even and the last odd step.
    Float8 outEven[Regs], outOdd[Regs];

    // The loops over the registers are unrolled throughout, so that the states and outputs live in registers rather
    // than in arrays in memory.
    const auto step = [&](int t, Float8(&out)[Regs], auto edges) __attribute__((always_inline))
    {
        constexpr bool atEdge = decltype(edges)::value;
        const StageQuad* quads = quadsInMemory;
        __asm__("" : "+r"(quads)); // not known here, so not kept in registers across steps
        // Each register's input: its own outputs of two steps before moved up by one stage, the lowest stage
        // taking the top stage of the register below, or the input frame.
        Float8 xs[Regs];
        {
            __m128 in = _mm_setzero_ps();
            if (!atEdge || t < n)
            {
                in = _mm_unpacklo_ps(_mm_load_ss(left + t), _mm_load_ss(right + t));
                in = _mm_movelh_ps(in, in);
            }
            const __m256 p0 = _mm256_insertf128_ps(_mm256_castps128_ps256(in), _mm256_castps256_ps128(out[0].v), 1);
            xs[0] = Float8(_mm256_shuffle_ps(p0, out[0].v, _MM_SHUFFLE(1, 0, 3, 2)));
#pragma GCC unroll 4
            for (int r = 1; r < Regs; ++r)
                xs[r] = Float8(_mm256_shuffle_ps(_mm256_permute2f128_ps(out[r > 0 ? r - 1 : 0].v, out[r].v, 0x21),
                                                 out[r].v, _MM_SHUFFLE(1, 0, 3, 2)));
        }
        const __m256i time = _mm256_set1_epi32(t);
#pragma GCC unroll 4
        for (int r = 0; r < Regs; ++r)
        {
            const Float8 x = xs[r];
            if constexpr (atEdge)
            {
                // A register none of whose stages has a sample at this step is left as it is: nothing reads its
                // output before it has one again.
                if (t < 8 * r || t >= n + 8 * r + 6)
                    continue;
                // Lanes whose stage has a sample at this step: 0 <= t - 2 k < n.
                const __m256i j = _mm256_sub_epi32(time, twiceIndex[r]);
                const Float8 active(_mm256_castsi256_ps(
                    _mm256_and_si256(_mm256_cmpgt_epi32(j, beforeStart), _mm256_cmpgt_epi32(length, j))));
                out[r] = stepQuad<true>(quads[r], s1[r], s2[r], x, active);
            }
            else
            {
                out[r] = stepQuad<false>(quads[r], s1[r], s2[r], x, zero);
            }
        }
        if (!atEdge || t >= emitDelay)
        {
            const int j = t - emitDelay;
            const __m256 y = out[Regs - 1].v;
            const __m128 half = Top == 4 ? _mm256_extractf128_ps(y, 1) : _mm256_castps256_ps128(y);
            left[j] = _mm_cvtss_f32(_mm_movehl_ps(half, half));
            right[j] = _mm_cvtss_f32(_mm_shuffle_ps(half, half, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    };
    const auto edgeStep = [&](int t) __attribute__((always_inline))
    {
        if (t & 1)
            step(t, outOdd, std::true_type{});
        else
            step(t, outEven, std::true_type{});
    };

    int t = 0;
    for (; t < emitDelay; ++t) // filling: the upper stages have no samples yet
        edgeStep(t);
    if (t < n && (t & 1)) // every stage strictly inside the stretch from here, two steps at a time
    {
        step(t, outOdd, std::false_type{});
        ++t;
    }
    for (; t + 1 < n; t += 2)
    {
        step(t, outEven, std::false_type{});
        step(t + 1, outOdd, std::false_type{});
    }
    for (; t <= lastStep; ++t) // draining: the lower stages are done
        edgeStep(t);

#pragma GCC unroll 4
    for (int r = 0; r < Regs; ++r)
    {
        s1[r].store(c.s1 + 2 * first + 8 * r);
        s2[r].store(c.s2 + 2 * first + 8 * r);
    }
}
} // namespace

void EqStageCascade::runEight(int count, float* left, float* right, int numSamples) noexcept
{
    if (count < 1 || numSamples < 1)
        return;
    const int stages = count + (count & 1);
    // The stage that completes an odd count, and those that fill the last register, pass their input on.
    for (int s = count; s < ((stages + 3) & ~3); ++s)
        for (int ch = 2 * s; ch < 2 * s + 2; ++ch)
        {
            a1[ch] = a2[ch] = a3[ch] = s1[ch] = s2[ch] = 0.0f;
            w0[ch] = 1.0f;
            w1[ch] = w2[ch] = 0.0f;
        }

    constexpr int perPass = 16;
    for (int first = 0; first < stages; first += perPass)
    {
        const int here = stages - first < perPass ? stages - first : perPass;
        switch (here)
        {
        case 2:
            runPass<1, 2>(*this, first, left, right, numSamples);
            break;
        case 4:
            runPass<1, 4>(*this, first, left, right, numSamples);
            break;
        case 6:
            runPass<2, 2>(*this, first, left, right, numSamples);
            break;
        case 8:
            runPass<2, 4>(*this, first, left, right, numSamples);
            break;
        case 10:
            runPass<3, 2>(*this, first, left, right, numSamples);
            break;
        case 12:
            runPass<3, 4>(*this, first, left, right, numSamples);
            break;
        case 14:
            runPass<4, 2>(*this, first, left, right, numSamples);
            break;
        default:
            runPass<4, 4>(*this, first, left, right, numSamples);
            break;
        }
    }
}
} // namespace cmz::dsp
#pragma GCC pop_options

#else
namespace cmz::dsp
{
// Never entered where wideLanesAvailable() is false.
void EqStageCascade::runEight(int, float*, float*, int) noexcept {}
} // namespace cmz::dsp
#endif
