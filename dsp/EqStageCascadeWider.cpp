// The sixteen-lane pass of EqStageCascade, compiled for AVX-512 and entered only where the processor has it.
#include "dsp/EqStageCascade.h"

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#define CMZ_EQ_CASCADE_WIDER 1
#else
#define CMZ_EQ_CASCADE_WIDER 0
#endif

#if CMZ_EQ_CASCADE_WIDER
#include <immintrin.h>

#include <type_traits>

// Only what this file alone uses is compiled for AVX-512, all of it local to this file.
#pragma GCC push_options
#pragma GCC target("avx512f")
// GCC's own headers fill the unused source of some of these intrinsics with an undefined value and then warn of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace cmz::dsp
{
namespace
{
// Eight stages of both channels in one register, stage q of the eight in lanes 2 q (left) and 2 q + 1 (right): their
// coefficients and output weights.
struct StageOctet
{
    __m512 a1, a2, a3, w0, w1, w2;

    void load(const EqStageCascade& c, int offset) noexcept
    {
        a1 = _mm512_loadu_ps(c.a1 + offset);
        a2 = _mm512_loadu_ps(c.a2 + offset);
        a3 = _mm512_loadu_ps(c.a3 + offset);
        w0 = _mm512_loadu_ps(c.w0 + offset);
        w1 = _mm512_loadu_ps(c.w1 + offset);
        w2 = _mm512_loadu_ps(c.w2 + offset);
    }
};

// The filter's step and the weighted output, the arithmetic of the four-lane stage term for term (each intrinsic
// the correctly rounded single operation per lane). Only the lanes set in active take their new states.
template <bool Masked>
__attribute__((always_inline)) inline __m512 stepOctet(const StageOctet& q, __m512& s1, __m512& s2, __m512 x,
                                                       __mmask16 active) noexcept
{
    const __m512 two = _mm512_set1_ps(2.0f);
    const __m512 d = _mm512_sub_ps(x, s2);
    const __m512 bp = _mm512_add_ps(_mm512_mul_ps(q.a1, s1), _mm512_mul_ps(q.a2, d));
    const __m512 lp = _mm512_add_ps(_mm512_add_ps(s2, _mm512_mul_ps(q.a2, s1)), _mm512_mul_ps(q.a3, d));
    const __m512 n1 = _mm512_sub_ps(_mm512_mul_ps(two, bp), s1);
    const __m512 n2 = _mm512_sub_ps(_mm512_mul_ps(two, lp), s2);
    if constexpr (Masked)
    {
        s1 = _mm512_mask_blend_ps(active, s1, n1);
        s2 = _mm512_mask_blend_ps(active, s2, n2);
    }
    else
    {
        static_cast<void>(active);
        s1 = n1;
        s2 = n2;
    }
    return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(q.w0, x), _mm512_mul_ps(q.w1, bp)), _mm512_mul_ps(q.w2, lp));
}

// Lanes 14 and 15 of below, then lanes 0 to 13 of own: the outputs moved up by one stage.
__attribute__((always_inline)) inline __m512 shiftedUp(__m512 below, __m512 own) noexcept
{
    return _mm512_castsi512_ps(_mm512_alignr_epi32(_mm512_castps_si512(own), _mm512_castps_si512(below), 14));
}

// As the eight-lane pass, with eight stages to a register: Regs registers, the last holding Top real stages (2, 4, 6
// or 8). Stage k of the pass works at step t on sample t - 2 k and takes the output its feeder gave two steps before.
template <int Regs, int Top>
__attribute__((flatten)) void runPass(EqStageCascade& c, int first, float* left, float* right, int n) noexcept
{
    constexpr int stages = 8 * (Regs - 1) + Top;
    // The coefficients stay in memory and are read by every step, which leaves the registers to the states and
    // outputs that carry from step to step.
    StageOctet octetsInMemory[Regs];
    __m512 s1[Regs], s2[Regs];
    __m512i twiceIndex[Regs]; // 2 k for the lanes of stage k
#pragma GCC unroll 2
    for (int r = 0; r < Regs; ++r)
    {
        octetsInMemory[r].load(c, 2 * first + 16 * r);
        s1[r] = _mm512_loadu_ps(c.s1 + 2 * first + 16 * r);
        s2[r] = _mm512_loadu_ps(c.s2 + 2 * first + 16 * r);
        const int k = 16 * r; // twice the stage number of the register's lowest stage
        twiceIndex[r] = _mm512_setr_epi32(k, k, k + 2, k + 2, k + 4, k + 4, k + 6, k + 6, k + 8, k + 8, k + 10, k + 10,
                                          k + 12, k + 12, k + 14, k + 14);
    }

    const __m512i beforeStart = _mm512_set1_epi32(-1), length = _mm512_set1_epi32(n);
    constexpr int emitDelay = 2 * (stages - 1);
    const int lastStep = n - 1 + emitDelay;

    // Each register's outputs of the last even and the last odd step.
    __m512 outEven[Regs], outOdd[Regs];
#pragma GCC unroll 2
    for (int r = 0; r < Regs; ++r)
        outEven[r] = outOdd[r] = _mm512_setzero_ps();

    // The loops over the registers are unrolled throughout, so that the states and outputs live in registers.
    const auto step = [&](int t, __m512(&out)[Regs], auto edges) __attribute__((always_inline))
    {
        constexpr bool atEdge = decltype(edges)::value;
        const StageOctet* octets = octetsInMemory;
        __asm__("" : "+r"(octets)); // not known here, so not kept in registers across steps
        __m512 xs[Regs];
        {
            __m128 in = _mm_setzero_ps();
            if (!atEdge || t < n)
                in = _mm_unpacklo_ps(_mm_load_ss(left + t), _mm_load_ss(right + t));
            // The frame in every pair of lanes; lanes 14 and 15 feed the lowest stage.
            const __m512 frame = _mm512_castpd_ps(_mm512_broadcastsd_pd(_mm_castps_pd(in)));
            xs[0] = shiftedUp(frame, out[0]);
#pragma GCC unroll 2
            for (int r = 1; r < Regs; ++r)
                xs[r] = shiftedUp(out[r > 0 ? r - 1 : 0], out[r]);
        }
        const __m512i time = _mm512_set1_epi32(t);
#pragma GCC unroll 2
        for (int r = 0; r < Regs; ++r)
        {
            if constexpr (atEdge)
            {
                // A register none of whose stages has a sample at this step is left as it is: nothing reads its
                // output before it has one again.
                if (t < 16 * r || t >= n + 16 * r + 14)
                    continue;
                // Lanes whose stage has a sample at this step: 0 <= t - 2 k < n.
                const __m512i j = _mm512_sub_epi32(time, twiceIndex[r]);
                const __mmask16 active = _mm512_cmpgt_epi32_mask(j, beforeStart) & _mm512_cmpgt_epi32_mask(length, j);
                out[r] = stepOctet<true>(octets[r], s1[r], s2[r], xs[r], active);
            }
            else
            {
                out[r] = stepOctet<false>(octets[r], s1[r], s2[r], xs[r], 0);
            }
        }
        if (!atEdge || t >= emitDelay)
        {
            const int j = t - emitDelay;
            const __m128 quarter = _mm512_extractf32x4_ps(out[Regs - 1], Top / 2 - 1);
            left[j] = _mm_cvtss_f32(_mm_movehl_ps(quarter, quarter));
            right[j] = _mm_cvtss_f32(_mm_shuffle_ps(quarter, quarter, _MM_SHUFFLE(3, 3, 3, 3)));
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

#pragma GCC unroll 2
    for (int r = 0; r < Regs; ++r)
    {
        _mm512_storeu_ps(c.s1 + 2 * first + 16 * r, s1[r]);
        _mm512_storeu_ps(c.s2 + 2 * first + 16 * r, s2[r]);
    }
}
} // namespace

void EqStageCascade::runSixteen(int count, float* left, float* right, int numSamples) noexcept
{
    if (count < 1 || numSamples < 1)
        return;
    const int stages = count + (count & 1);
    // The stage that completes an odd count, and those that fill the last register, pass their input on.
    for (int s = count; s < ((stages + 7) & ~7); ++s)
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
            runPass<1, 6>(*this, first, left, right, numSamples);
            break;
        case 8:
            runPass<1, 8>(*this, first, left, right, numSamples);
            break;
        case 10:
            runPass<2, 2>(*this, first, left, right, numSamples);
            break;
        case 12:
            runPass<2, 4>(*this, first, left, right, numSamples);
            break;
        case 14:
            runPass<2, 6>(*this, first, left, right, numSamples);
            break;
        default:
            runPass<2, 8>(*this, first, left, right, numSamples);
            break;
        }
    }
}
} // namespace cmz::dsp
#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace cmz::dsp
{
bool EqStageCascade::widerAvailable() noexcept
{
    // VBMI2 marks the generations whose cores keep their clock through 512-bit arithmetic; on the earlier ones
    // the whole core would slow down for the sake of this one loop.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vbmi2");
}
} // namespace cmz::dsp
#else
namespace cmz::dsp
{
// Never entered where widerAvailable() is false.
void EqStageCascade::runSixteen(int, float*, float*, int) noexcept {}

bool EqStageCascade::widerAvailable() noexcept
{
    return false;
}
} // namespace cmz::dsp
#endif
