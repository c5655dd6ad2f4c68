#pragma once

#include <immintrin.h>

namespace cmz::dsp
{
// Eight single-precision lanes in one AVX register, with the operations of Float4 that the wide paths use (operators as
// members: GCC gives friends defined in the class the default target); each is the correctly rounded IEEE single
// operation per lane (no fused multiply-add), so a lane gives the numbers of Float4. Include it only in code compiled
// for AVX2 and reached only where the processor has it.
struct Float8
{
    __m256 v;

    Float8() noexcept : v(_mm256_setzero_ps()) {}
    explicit Float8(__m256 x) noexcept : v(x) {}
    Float8(float x) noexcept : v(_mm256_set1_ps(x)) {} // NOLINT: broadcasting a scalar reads naturally

    static Float8 load(const float* p) noexcept { return Float8(_mm256_loadu_ps(p)); }
    void store(float* p) const noexcept { _mm256_storeu_ps(p, v); }

    Float8 operator+(Float8 b) const noexcept { return Float8(_mm256_add_ps(v, b.v)); }
    Float8 operator-(Float8 b) const noexcept { return Float8(_mm256_sub_ps(v, b.v)); }
    Float8 operator*(Float8 b) const noexcept { return Float8(_mm256_mul_ps(v, b.v)); }
    Float8 operator/(Float8 b) const noexcept { return Float8(_mm256_div_ps(v, b.v)); }
    Float8 operator-() const noexcept { return Float8(_mm256_xor_ps(v, _mm256_set1_ps(-0.0f))); }

    // Lane masks: all bits set where the comparison holds (false for not-a-number).
    Float8 operator<(Float8 b) const noexcept { return Float8(_mm256_cmp_ps(v, b.v, _CMP_LT_OS)); }
    Float8 operator>(Float8 b) const noexcept { return Float8(_mm256_cmp_ps(v, b.v, _CMP_GT_OS)); }

    // mask ? a : b per lane.
    static Float8 select(Float8 mask, Float8 a, Float8 b) noexcept
    {
        return Float8(_mm256_or_ps(_mm256_and_ps(mask.v, a.v), _mm256_andnot_ps(mask.v, b.v)));
    }
    static Float8 sqrt(Float8 a) noexcept { return Float8(_mm256_sqrt_ps(a.v)); }
    static Float8 abs(Float8 a) noexcept { return Float8(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)); }

    // The unbiased exponent field of each lane as a float; mantissa gets the significand scaled into [1, 2).
    static Float8 splitExponent(Float8 x, Float8& mantissa) noexcept
    {
        const __m256i bits = _mm256_castps_si256(x.v);
        mantissa = Float8(_mm256_castsi256_ps(
            _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007fffff)), _mm256_set1_epi32(0x3f800000))));
        const __m256i field = _mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(0xff));
        return Float8(_mm256_cvtepi32_ps(_mm256_sub_epi32(field, _mm256_set1_epi32(127))));
    }

    // The exponent field 2^n for whole n in -126..127 per lane.
    static Float8 powerOfTwo(Float8 wholeNumber) noexcept
    {
        const __m256i n = _mm256_cvttps_epi32(wholeNumber.v);
        return Float8(_mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(127)), 23)));
    }

    // Rounds towards minus infinity, for |a| below 2^31.
    static Float8 floor(Float8 a) noexcept
    {
        const __m256 t = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(a.v));
        return Float8(_mm256_sub_ps(t, _mm256_and_ps(_mm256_cmp_ps(t, a.v, _CMP_GT_OS), _mm256_set1_ps(1.0f))));
    }

    Float8 operator>=(Float8 b) const noexcept { return Float8(_mm256_cmp_ps(v, b.v, _CMP_GE_OS)); }
    Float8 operator&(Float8 b) const noexcept { return Float8(_mm256_and_ps(v, b.v)); }
    // std::min(a, b) and std::max(a, b) per lane, as Float4::min and Float4::max (the same lane for equal zeros
    // of either sign and for a not-a-number).
    static Float8 min(Float8 a, Float8 b) noexcept { return Float8(_mm256_min_ps(b.v, a.v)); }
    static Float8 max(Float8 a, Float8 b) noexcept { return Float8(_mm256_max_ps(b.v, a.v)); }
};
} // namespace cmz::dsp
