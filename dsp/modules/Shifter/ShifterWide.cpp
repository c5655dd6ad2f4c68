// The eight-lane form of Shifter::processFourSummed for blocks whose settings rest, compiled for AVX2 and entered only
// where the processor has it (wideLanesAvailable).
#include "dsp/modules/Shifter/Shifter.h"

#include "dsp/lanes/GuardedRingReads.h"

#include "dsp/lanes/WideLanes.h"

#if CMZ_WIDE_LANES
#include <immintrin.h>

#include <algorithm>
#include <type_traits>

// Only what this file alone uses is compiled for AVX2.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "dsp/lanes/Float8.h"

namespace cmz::dsp
{
namespace
{
// Every lane below does the operations of the four-lane loop in Shifter.cpp in the same order, so it gives the same
// numbers; only the lanes are laid out differently. A ring's register holds the first taps of the four shifters in
// lanes 0..3 and their second taps (half a window on) in lanes 4..7, so the two taps of a shifter add up across the
// halves without a transpose.

// sin(pi x) for 0 <= x < 1, the window of a tap (the polynomial of the four-lane loop).
__attribute__((always_inline)) inline Float8 windowSine(Float8 x) noexcept
{
    const Float8 z = x - 0.5f;
    const Float8 w = z * z;
    return (Float8(1.0f) - Float8(4.0f) * w) *
           (Float8(1.0f) + w * (Float8(-0.934802025f) + w * (Float8(0.319497707f) + w * (Float8(-0.0571863226f) +
                                                                                         w * Float8(0.00604187864f)))));
}

// Rows become columns within each half: lane j of a, b, c, d (in each half) turns into lanes 0..3 of the j-th.
__attribute__((always_inline)) inline void transposeHalves(__m256& a, __m256& b, __m256& c, __m256& d) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps(a, b);
    const __m256 t1 = _mm256_unpacklo_ps(c, d);
    const __m256 t2 = _mm256_unpackhi_ps(a, b);
    const __m256 t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    d = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// mask ? a : b per lane for a comparison's mask (all bits set or none): Float8::select in one instruction.
__attribute__((always_inline)) inline Float8 pick(Float8 mask, Float8 a, Float8 b) noexcept
{
    return Float8(_mm256_blendv_ps(b.v, a.v, mask.v));
}

// What a ring's eight taps of a sample need before the read: where each read starts, how far between two samples it
// falls, and the tap's window (guardedRing::locate, readTaps and windowSine lane by lane). Nothing here touches the
// ring, so a stretch of samples is planned before any of it is read.
struct alignas(32) TapPlan
{
    unsigned at[8];
    float fraction[8];
    float window[8];
    float readsNextSlot[8]; // lane mask: the last neighbour is the slot the next sample takes (a delay of exactly 1)
};

struct RingTaps
{
    const float* ring;
    Float8 windowSamples;
    Float8 maxDelay;
    __m256i mask;

    // writeIndex as it stands once the sample is written; longest keeps the longest delay planned.
    __attribute__((always_inline)) void plan(Float8 tapPhases, int writeIndex, TapPlan& p,
                                             Float8& longest) const noexcept
    {
        const Float8 d = Float8::min(maxDelay, Float8::max(1.0f, tapPhases * windowSamples));
        longest = Float8(_mm256_max_ps(longest.v, d.v));
        const __m256i whole = _mm256_cvttps_epi32(d.v); // delays are at least one sample: truncation is floor
        const Float8 fraction = d - Float8(_mm256_cvtepi32_ps(whole));
        const Float8 between = fraction > 0.0f;
        const __m256i start =
            _mm256_and_si256(_mm256_add_epi32(_mm256_sub_epi32(_mm256_set1_epi32(writeIndex - 2), whole),
                                              _mm256_castps_si256(between.v)),
                             mask);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p.at), start);
        (between & (Float8(1.0f) - fraction)).store(p.fraction); // the select of the four-lane loop, 0 elsewhere
        windowSine(tapPhases).store(p.window);
        _mm256_store_ps(
            p.readsNextSlot,
            _mm256_andnot_ps(between.v, _mm256_castsi256_ps(_mm256_cmpeq_epi32(whole, _mm256_set1_epi32(1)))));
    }

    // The eight taps weighted by their windows, the newest sample already written. With the samples after it written
    // too (writtenAhead), the slot the next sample takes held nextSlotBefore until then.
    template <bool writtenAhead>
    __attribute__((always_inline)) Float8 read(const TapPlan& p, const float* nextSlotBefore) const noexcept
    {
        __m256 a =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(ring + p.at[0])), _mm_loadu_ps(ring + p.at[4]), 1);
        __m256 b =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(ring + p.at[1])), _mm_loadu_ps(ring + p.at[5]), 1);
        __m256 c =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(ring + p.at[2])), _mm_loadu_ps(ring + p.at[6]), 1);
        __m256 e =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(ring + p.at[3])), _mm_loadu_ps(ring + p.at[7]), 1);
        transposeHalves(a, b, c, e);
        if (writtenAhead)
            e = _mm256_blendv_ps(e, _mm256_broadcast_ss(nextSlotBefore), _mm256_load_ps(p.readsNextSlot));
        const Float8 y0(a), y1(b), y2(c), y3(e);
        const Float8 f(_mm256_load_ps(p.fraction));
        const Float8 value = (((y0 - Float8(2.5f) * y1 + Float8(2.0f) * y2 - Float8(0.5f) * y3) +
                               (Float8(1.5f) * (y1 - y2) + Float8(0.5f) * (y3 - y0)) * f) *
                                  f +
                              Float8(0.5f) * (y2 - y0)) *
                                 f +
                             y1;
        return value * Float8(_mm256_load_ps(p.window));
    }
};

// The tap phases of a shifter's phase register, second taps half a window on and wrapped.
__attribute__((always_inline)) inline Float8 tapPhasesOf(Float8 phases) noexcept
{
    const Float8 halfWindowOn(_mm256_setr_ps(0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f));
    const Float8 secondTaps = halfWindowOn > 0.0f;
    const Float8 tapPhases = phases + halfWindowOn;
    return pick(secondTaps & (tapPhases >= 1.0f), tapPhases - 1.0f, tapPhases);
}

__attribute__((always_inline)) inline Float8 stepped(Float8 phases, Float8 increments) noexcept
{
    const Float8 p = phases + increments;
    return pick(p >= 1.0f, p - 1.0f, pick(p < 0.0f, p + 1.0f, p));
}

__m256 twice(const float (&x)[4]) noexcept
{
    const __m128 v = _mm_loadu_ps(x);
    return _mm256_set_m128(v, v);
}

__m256 halves(const float (&low)[4], const float (&high)[4]) noexcept
{
    return _mm256_set_m128(_mm_loadu_ps(high), _mm_loadu_ps(low));
}

// Four samples' shifter outputs (see runBlock) turned into a shifter a register and summed, first + second + third +
// fourth: the four samples' left outputs in lanes 0..3, their right outputs in lanes 4..7.
__attribute__((always_inline)) inline __m256 sumFour(__m256 a, __m256 b, __m256 c, __m256 d) noexcept
{
    transposeHalves(a, b, c, d);
    return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a, b), c), d);
}

// Block is Shifter::FourAtRest.
template <bool stereo, typename Block> void runBlock(Block& block) noexcept
{
    const Float8 windowSamples(twice(block.windowSamples));
    const RingTaps leftTaps{block.storageL, windowSamples, block.maxDelay, _mm256_set1_epi32(block.mask)};
    const RingTaps rightTaps{block.storageR, windowSamples, block.maxDelay, _mm256_set1_epi32(block.mask)};
    const Float8 wetGains(twice(block.wetGain));
    const Float8 dryGains(twice(block.dryGain));
    // The four shifters' left phases in lanes 0..3, their right phases in 4..7 (stepped along in mono, unused).
    const Float8 increments(halves(block.incrementL, block.incrementR));
    Float8 phases(halves(block.phaseL, block.phaseR));

    float* const storageL = block.storageL;
    float* const storageR = block.storageR;
    const int mask = block.mask;
    int writeL = block.writeL;
    int writeR = block.writeR;
    float* const left = block.left;
    float* const right = block.right;

    // A stretch of samples at a time: first the taps of every sample are planned (the phases stepped along), then
    // each sample's taps are read. Where no tap of the stretch reaches back far enough to meet the slots its later
    // samples take, those samples are written into the rings before the reads, so that no read waits for a write
    // just before it; a read of the slot the next sample takes (a delay of exactly one sample) gets the slot's
    // earlier value. Otherwise the rings get each sample just before its reads.
    constexpr int stretch = 16;
    TapPlan plansL[stretch], plansR[stretch];
    float nextSlotL[stretch], nextSlotR[stretch];
    // Reads of a delay below this stay clear of the slots of the samples after them within a stretch.
    const Float8 clearOfAhead(static_cast<float>(mask + 1 - stretch - 4));

    // Writes x into a ring at its write position (and into the guard), moves the position on.
    const auto write = [mask](float* storage, int& writeIndex, float x) noexcept __attribute__((always_inline))
    {
        storage[writeIndex] = x;
        storage[writeIndex < guardedRing::guardSamples ? writeIndex + mask + 1 : writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    };

    // The four shifters' outputs of sample i (plan s of the stretch) before the sum: left channel in lanes 0..3,
    // right in 4..7.
    const auto sample = [&](auto writtenAhead, int i, int s) noexcept __attribute__((always_inline))
    {
        constexpr bool ahead = decltype(writtenAhead)::value;
        const float xL = left[i];
        if (!ahead)
            write(storageL, writeL, xL);
        const Float8 weightedL = leftTaps.template read<ahead>(plansL[s], nextSlotL + s);

        float xR = 0.0f;
        Float8 weightedR;
        if (stereo)
        {
            xR = right[i];
            if (!ahead)
                write(storageR, writeR, xR);
            weightedR = rightTaps.template read<ahead>(plansR[s], nextSlotR + s);
        }

        const Float8 firstTaps(_mm256_permute2f128_ps(weightedL.v, weightedR.v, 0x20));
        const Float8 secondTaps(_mm256_permute2f128_ps(weightedL.v, weightedR.v, 0x31));
        const Float8 dry(_mm256_set_m128(_mm_set1_ps(xR), _mm_set1_ps(xL)));
        return ((firstTaps + secondTaps) * wetGains + dryGains * dry).v;
    };

    const auto readStretch = [&](auto writtenAhead, int base, int m) noexcept __attribute__((always_inline))
    {
        int s = 0;
        for (; s + 4 <= m; s += 4)
        {
            const int i = base + s;
            const __m256 y0 = sample(writtenAhead, i, s);
            const __m256 y1 = sample(writtenAhead, i + 1, s + 1);
            const __m256 y2 = sample(writtenAhead, i + 2, s + 2);
            const __m256 y3 = sample(writtenAhead, i + 3, s + 3);
            const __m256 out = sumFour(y0, y1, y2, y3);
            _mm_storeu_ps(left + i, _mm256_castps256_ps128(out));
            if (stereo)
                _mm_storeu_ps(right + i, _mm256_extractf128_ps(out, 1));
        }
        if (s < m)
        {
            const int i = base + s;
            __m256 y[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
            const int rest = m - s;
            for (int k = 0; k < rest; ++k)
                y[k] = sample(writtenAhead, i + k, s + k);
            alignas(32) float out[8];
            _mm256_store_ps(out, sumFour(y[0], y[1], y[2], y[3]));
            for (int k = 0; k < rest; ++k)
            {
                left[i + k] = out[k];
                if (stereo)
                    right[i + k] = out[4 + k];
            }
        }
    };

    const int n = block.numSamples;
    for (int base = 0; base < n; base += stretch)
    {
        const int m = std::min(stretch, n - base);
        Float8 longest(1.0f);
        int plannedL = writeL, plannedR = writeR;
        for (int s = 0; s < m; ++s)
        {
            plannedL = (plannedL + 1) & mask;
            leftTaps.plan(tapPhasesOf(Float8(_mm256_permute2f128_ps(phases.v, phases.v, 0x00))), plannedL, plansL[s],
                          longest);
            if (stereo)
            {
                plannedR = (plannedR + 1) & mask;
                rightTaps.plan(tapPhasesOf(Float8(_mm256_permute2f128_ps(phases.v, phases.v, 0x11))), plannedR,
                               plansR[s], longest);
            }
            phases = stepped(phases, increments);
        }

        if (_mm256_movemask_ps(_mm256_cmp_ps(longest.v, clearOfAhead.v, _CMP_NLT_UQ)) != 0)
        {
            readStretch(std::false_type{}, base, m);
            continue;
        }
        for (int s = 0; s < m; ++s)
        {
            write(storageL, writeL, left[base + s]);
            nextSlotL[s] = storageL[writeL];
            if (stereo)
            {
                write(storageR, writeR, right[base + s]);
                nextSlotR[s] = storageR[writeR];
            }
        }
        readStretch(std::true_type{}, base, m);
    }

    alignas(32) float phasesOut[8];
    phases.store(phasesOut);
    for (int k = 0; k < 4; ++k)
    {
        block.phaseL[k] = phasesOut[k];
        block.phaseR[k] = phasesOut[4 + k];
    }
    block.writeL = writeL;
    block.writeR = writeR;
}
} // namespace

void Shifter::runFourAtRestWide(FourAtRest& block) noexcept
{
    if (block.right != nullptr)
        runBlock<true>(block);
    else
        runBlock<false>(block);
}
} // namespace cmz::dsp
#pragma GCC pop_options

#else
namespace cmz::dsp
{
void Shifter::runFourAtRestWide(FourAtRest&) noexcept {}
} // namespace cmz::dsp
#endif
