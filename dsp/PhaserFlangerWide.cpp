// The eight-lane reads of PhaserFlanger's delay modes, compiled for AVX2 and entered only where the processor has it.
#include "dsp/PhaserFlanger.h"

#include "dsp/WideLanes.h"

#if CMZ_WIDE_LANES
#include <immintrin.h>

// Only what this file alone uses is compiled for AVX2: the lane type and the read.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "dsp/Float8.h"

namespace cmz::dsp
{
// guardedRing::readFour of both rings at once, left in lanes 0..3 and right in lanes 4..7: the same operations on
// each lane, in the same order.
void PhaserFlanger::readEight(const float* left, int writeLeft, const float* right, int writeRight, int mask,
                              const float* delayLeft, const float* delayRight, float* outLeft, float* outRight) noexcept
{
    const Float8 delay(_mm256_set_m128(_mm_loadu_ps(delayRight), _mm_loadu_ps(delayLeft)));
    const __m256i whole = _mm256_cvttps_epi32(delay.v); // delays are at least one sample: truncation is floor
    const Float8 fraction = delay - Float8(_mm256_cvtepi32_ps(whole));
    const Float8 between = fraction > Float8(0.0f);
    const __m256i steps = _mm256_setr_epi32(1, 2, 3, 4, 1, 2, 3, 4);
    const __m256i written =
        _mm256_and_si256(_mm256_add_epi32(_mm256_setr_epi32(writeLeft, writeLeft, writeLeft, writeLeft, writeRight,
                                                            writeRight, writeRight, writeRight),
                                          steps),
                         _mm256_set1_epi32(mask));
    // A set mask lane is -1 as an integer: adding it steps one sample further back.
    const __m256i start =
        _mm256_and_si256(_mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(written, _mm256_set1_epi32(2)), whole),
                                          _mm256_castps_si256(between.v)),
                         _mm256_set1_epi32(mask));
    alignas(32) int first[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(first), start);
    const Float8 t = Float8::select(between, Float8(1.0f) - fraction, Float8(0.0f));

    // Rows j (left) and j + 4 (right) share a register; a transpose in each half gives the four neighbours.
    __m256 r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = _mm256_set_m128(_mm_loadu_ps(right + first[j + 4]), _mm_loadu_ps(left + first[j]));
    const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(r[0], r[1]));
    const __m256d t1 = _mm256_castps_pd(_mm256_unpackhi_ps(r[0], r[1]));
    const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(r[2], r[3]));
    const __m256d t3 = _mm256_castps_pd(_mm256_unpackhi_ps(r[2], r[3]));
    const Float8 a(_mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2)));
    const Float8 b(_mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2)));
    const Float8 c(_mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3)));
    const Float8 d(_mm256_castpd_ps(_mm256_unpackhi_pd(t1, t3)));
    const Float8 y = b + t * (Float8(0.5f) * (c - a) + t * (a - Float8(2.5f) * b + Float8(2.0f) * c - Float8(0.5f) * d +
                                                            t * (Float8(1.5f) * (b - c) + Float8(0.5f) * (d - a))));
    _mm_storeu_ps(outLeft, _mm256_castps256_ps128(y.v));
    _mm_storeu_ps(outRight, _mm256_extractf128_ps(y.v, 1));
}
} // namespace cmz::dsp
#pragma GCC pop_options

#else
namespace cmz::dsp
{
void PhaserFlanger::readEight(const float*, int, const float*, int, int, const float*, const float*, float*,
                              float*) noexcept
{
}
} // namespace cmz::dsp
#endif
