// The eight-lane reads of ChorusEnsemble, compiled for AVX2 and entered only where the processor has it.
#include "dsp/ChorusEnsemble.h"

#include "dsp/WideLanes.h"

#if CMZ_WIDE_LANES
#include <immintrin.h>

// Only what this file alone uses is compiled for AVX2: the lane type and the read.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "dsp/Float8.h"

namespace cmz::dsp
{
// The four-lane read's numbers for eight samples: the same operations on each lane, in the same order.
void ChorusEnsemble::readCubicEight(const float* s, int mask, int writeIndex, const float* d, float* out) noexcept
{
    const __m256i written =
        _mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(writeIndex), _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8)),
                         _mm256_set1_epi32(mask));
    const Float8 base(_mm256_cvtepi32_ps(_mm256_sub_epi32(written, _mm256_set1_epi32(1))));
    const Float8 position = base - Float8::load(d);
    const Float8 whole = Float8::floor(position);
    const Float8 t = position - whole;
    const __m256i firsts =
        _mm256_and_si256(_mm256_sub_epi32(_mm256_cvttps_epi32(whole.v), _mm256_set1_epi32(1)), _mm256_set1_epi32(mask));
    alignas(32) int first[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(first), firsts);
    __m128 row[8];
    for (int j = 0; j < 8; ++j)
    {
        const int f = first[j];
        row[j] = f + 3 <= mask ? _mm_loadu_ps(s + f)
                               : _mm_setr_ps(s[f], s[(f + 1) & mask], s[(f + 2) & mask], s[(f + 3) & mask]);
    }
    // Rows j and j + 4 share a register; a transpose in each half gives the four neighbours in sample order.
    const __m256 r0 = _mm256_set_m128(row[4], row[0]);
    const __m256 r1 = _mm256_set_m128(row[5], row[1]);
    const __m256 r2 = _mm256_set_m128(row[6], row[2]);
    const __m256 r3 = _mm256_set_m128(row[7], row[3]);
    const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(r0, r1));
    const __m256d t1 = _mm256_castps_pd(_mm256_unpackhi_ps(r0, r1));
    const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(r2, r3));
    const __m256d t3 = _mm256_castps_pd(_mm256_unpackhi_ps(r2, r3));
    const Float8 a(_mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2)));
    const Float8 b(_mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2)));
    const Float8 c(_mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3)));
    const Float8 e(_mm256_castpd_ps(_mm256_unpackhi_pd(t1, t3)));
    const Float8 y = b + t * (Float8(0.5f) * (c - a) + t * (a - Float8(2.5f) * b + Float8(2.0f) * c - Float8(0.5f) * e +
                                                            t * (Float8(1.5f) * (b - c) + Float8(0.5f) * (e - a))));
    y.store(out);
}
} // namespace cmz::dsp
#pragma GCC pop_options

#else
namespace cmz::dsp
{
void ChorusEnsemble::readCubicEight(const float*, int, int, const float*, float*) noexcept {}
} // namespace cmz::dsp
#endif
