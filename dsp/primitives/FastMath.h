#pragma once

#include "dsp/lanes/Float4.h"

#include <algorithm>

namespace cmz::dsp
{
// Branch-free stand-ins for the library's tanh and powers, for the per-sample paths: a library call costs
// tens of nanoseconds there, and these run four lanes at once. Each has a scalar and a four-lane form
// that give the same numbers, so block and per-sample paths stay equal.
//
// tanh: a 13/6 rational fit on |x| <= 7.9053; within 4.2e-7 of tanh everywhere (a few float steps),
// odd, keeps a not-a-number. exp2: the exponent field times a degree-6 polynomial of the fraction,
// within 1.1e-7 relative. decibelsToGain: 10^(dB/20) through exp2, within 1e-6 relative for -120..+60 dB
// (most of that is the rounding of the scaled argument, which the library's own pow shares). log2: within
// 2e-7 of log2 plus the rounding of the result; pow through both, within 1e-6 relative for moderate sizes.
struct FastMath
{
    static constexpr float tanhLimit = 7.90531110763549805f;

    static float tanh(float x) noexcept
    {
        const float c = std::max(std::min(x, tanhLimit), -tanhLimit);
        const float x2 = c * c;
        return tanhNumerator(c, x2) / tanhDenominator(x2);
    }

    static Float4 tanh(Float4 x) noexcept
    {
        const Float4 c = Float4::max(Float4::min(x, tanhLimit), -tanhLimit);
        const Float4 x2 = c * c;
        return tanhNumerator(c, x2) / tanhDenominator(x2);
    }

    // 2^t; t is taken within -126..126 (a not-a-number as -126).
    static float exp2(float t) noexcept
    {
        t = t > -126.0f ? (t < 126.0f ? t : 126.0f) : -126.0f;
        int whole = static_cast<int>(t);
        whole -= t < static_cast<float>(whole) ? 1 : 0;
        const float f = t - static_cast<float>(whole);
        const auto biased = static_cast<std::uint32_t>(whole + 127) << 23;
        float scale = 0.0f;
        std::memcpy(&scale, &biased, sizeof(scale));
        return scale * exp2Fraction(f);
    }

    static Float4 exp2(Float4 t) noexcept
    {
        t = Float4::select(t > -126.0f, Float4::select(t < 126.0f, t, 126.0f), -126.0f);
        const Float4 whole = Float4::floor(t);
        return Float4::powerOfTwo(whole) * exp2Fraction(t - whole);
    }

    // log2 of a positive normal float: the exponent field, plus the logarithm of the significand taken
    // into [0.707, 1.414) through the odd series of atanh((m - 1) / (m + 1)).
    static float log2(float x) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &x, sizeof(bits));
        float exponent = static_cast<float>(static_cast<int>((bits >> 23) & 0xffu) - 127);
        bits = (bits & 0x007fffffu) | 0x3f800000u;
        float m = 0.0f;
        std::memcpy(&m, &bits, sizeof(m));
        const bool high = m > 1.41421356f;
        m = high ? m * 0.5f : m;
        exponent = high ? exponent + 1.0f : exponent;
        return exponent + log2Significand(m);
    }

    static Float4 log2(Float4 x) noexcept
    {
        Float4 m;
        Float4 exponent = Float4::splitExponent(x, m);
        const Float4 high = m > 1.41421356f;
        m = Float4::select(high, m * 0.5f, m);
        exponent = Float4::select(high, exponent + 1.0f, exponent);
        return exponent + log2Significand(m);
    }

    // a^b for a positive normal a, as exp2(b log2 a).
    static float pow(float a, float b) noexcept { return exp2(b * log2(a)); }
    static Float4 pow(Float4 a, Float4 b) noexcept { return exp2(b * log2(a)); }

    // sin(2 pi p) for a phase p in cycles: p folded to a quarter cycle around 0, then the odd Taylor series to
    // the 11th power; within 1.6e-7 of the exact sine everywhere (closer than the library's sine of the float
    // product 2 pi p).
    static float sinTwoPi(float p) noexcept
    {
        const float q = p - std::floor(p + 0.5f);
        const float h = q > 0.25f ? 0.5f - q : (q < -0.25f ? -0.5f - q : q);
        const float x = 6.28318530717958647692f * h;
        const float x2 = x * x;
        float s = -2.50521083854417187751e-8f;
        s = s * x2 + 2.75573192239858906526e-6f;
        s = s * x2 - 1.98412698412698412698e-4f;
        s = s * x2 + 8.33333333333333333333e-3f;
        s = s * x2 - 1.66666666666666666667e-1f;
        return x + x * x2 * s;
    }
    static Float4 sinTwoPi(Float4 p) noexcept
    {
        const Float4 q = p - Float4::floor(p + 0.5f);
        const Float4 h = Float4::select(q > 0.25f, Float4(0.5f) - q, Float4::select(q < -0.25f, Float4(-0.5f) - q, q));
        const Float4 x = Float4(6.28318530717958647692f) * h;
        const Float4 x2 = x * x;
        Float4 s(-2.50521083854417187751e-8f);
        s = s * x2 + 2.75573192239858906526e-6f;
        s = s * x2 - 1.98412698412698412698e-4f;
        s = s * x2 + 8.33333333333333333333e-3f;
        s = s * x2 - 1.66666666666666666667e-1f;
        return x + x * x2 * s;
    }

    // Phases in place to their sines, four at a time: every value as the scalar sinTwoPi gives it.
    static void sinTwoPiInPlace(float* p, int count) noexcept
    {
        int n = 0;
        for (; n + 4 <= count; n += 4)
            sinTwoPi(Float4::load(p + n)).store(p + n);
        for (; n < count; ++n)
            p[n] = sinTwoPi(p[n]);
    }

    static constexpr float log2Of10Over20 = 0.16609640474436813f;

    static float decibelsToGain(float dB) noexcept { return exp2(dB * log2Of10Over20); }
    static Float4 decibelsToGain(Float4 dB) noexcept { return exp2(dB * log2Of10Over20); }

private:
    template <typename T> static T tanhNumerator(T c, T x2) noexcept
    {
        T p = T(-2.76076847742355e-16f);
        p = p * x2 + T(2.00018790482477e-13f);
        p = p * x2 + T(-8.60467152213735e-11f);
        p = p * x2 + T(5.12229709037114e-08f);
        p = p * x2 + T(1.48572235717979e-05f);
        p = p * x2 + T(6.37261928875436e-04f);
        p = p * x2 + T(4.89352455891786e-03f);
        return p * c;
    }

    template <typename T> static T tanhDenominator(T x2) noexcept
    {
        T q = T(1.19825839466702e-06f);
        q = q * x2 + T(1.18534705686654e-04f);
        q = q * x2 + T(2.26843463243900e-03f);
        return q * x2 + T(4.89352518554385e-03f);
    }

    // log2 m for m in [0.707, 1.414): 2 atanh(t) / ln 2 with t = (m - 1) / (m + 1), |t| <= 0.172.
    template <typename T> static T log2Significand(T m) noexcept
    {
        const T t = (m - T(1.0f)) / (m + T(1.0f));
        const T t2 = t * t;
        const T series = (((T(1.0f / 9.0f) * t2 + T(1.0f / 7.0f)) * t2 + T(1.0f / 5.0f)) * t2 + T(1.0f / 3.0f)) * t2;
        return (t + t * series) * T(2.88539008f);
    }

    template <typename T> static T exp2Fraction(T f) noexcept
    {
        return (((((T(0.00021892284f) * f + T(0.0012388324f)) * f + T(0.009683845f)) * f + T(0.055481277f)) * f +
                 T(0.24023013f)) *
                    f +
                T(0.693147f)) *
                   f +
               T(1.0f);
    }
};
} // namespace cmz::dsp
