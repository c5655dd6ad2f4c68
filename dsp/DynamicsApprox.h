#pragma once

#include "dsp/Float4.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define CMZ_DYNAMICS_SSE2 1
#endif

namespace cmz::dsp
{
// Polynomial log2 and 2^x on the float's bit fields. The multiband dynamics converts every band sample to dB
// and back; library logarithms and powers would dominate its cost.
struct DynamicsApprox
{
    // log2 of a positive normal float: exponent field plus a polynomial of the mantissa in [1, 2).
    static inline float log2(float x) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &x, sizeof(bits));
        const auto exponent = static_cast<int>((bits >> 23) & 0xffu) - 127;
        bits = (bits & 0x007fffffu) | 0x3f800000u;
        float m = 0.0f;
        std::memcpy(&m, &bits, sizeof(m));
        const float poly =
            (((((0.27684674f - 0.025841467f * m) * m - 1.2745169f) * m + 3.3039792f) * m - 5.3638263f) * m +
             6.127143f) *
                m -
            3.0437841f;
        return static_cast<float>(exponent) + poly;
    }

    // The same in four lanes, each lane giving the scalar's number.
    static inline Float4 log2(Float4 x) noexcept
    {
        Float4 m;
        const Float4 exponent = Float4::splitExponent(x, m);
        const Float4 poly =
            (((((Float4(0.27684674f) - Float4(0.025841467f) * m) * m - Float4(1.2745169f)) * m + Float4(3.3039792f)) *
                  m -
              Float4(5.3638263f)) *
                 m +
             Float4(6.127143f)) *
                m -
            Float4(3.0437841f);
        return exponent + poly;
    }

    // 2^t for t already limited to -126..126: the integer part goes into the exponent field.
    static inline float exp2(float t) noexcept
    {
        // floor() through truncation, so that loops over this vectorise without a library call.
        int whole = static_cast<int>(t);
        whole -= t < static_cast<float>(whole) ? 1 : 0;
        const float f = t - static_cast<float>(whole);
        const auto biased = static_cast<std::uint32_t>(whole + 127) << 23;
        float scale = 0.0f;
        std::memcpy(&scale, &biased, sizeof(scale));
        const float poly =
            (((((0.00021892284f * f + 0.0012388324f) * f + 0.009683845f) * f + 0.055481277f) * f + 0.24023013f) * f +
             0.693147f) *
                f +
            1.0f;
        return scale * poly;
    }

    // wet += gain x x / sqrt(1 + (drive x)^2) over n samples. The square root keeps compilers from vectorising
    // the plain loop (it may set errno), so SSE2 does four at a time; both paths round identically.
    static inline void softClipAccumulate(const float* x, float* wet, int n, float drive, float gain) noexcept
    {
        int i = 0;
#if CMZ_DYNAMICS_SSE2
        const __m128 driveV = _mm_set1_ps(drive);
        const __m128 gainV = _mm_set1_ps(gain);
        const __m128 one = _mm_set1_ps(1.0f);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 v = _mm_loadu_ps(x + i);
            const __m128 driven = _mm_mul_ps(driveV, v);
            const __m128 y = _mm_div_ps(v, _mm_sqrt_ps(_mm_add_ps(one, _mm_mul_ps(driven, driven))));
            _mm_storeu_ps(wet + i, _mm_add_ps(_mm_loadu_ps(wet + i), _mm_mul_ps(y, gainV)));
        }
#endif
        for (; i < n; ++i)
        {
            const float driven = drive * x[i];
            wet[i] += x[i] / std::sqrt(1.0f + driven * driven) * gain;
        }
    }
};
} // namespace cmz::dsp
