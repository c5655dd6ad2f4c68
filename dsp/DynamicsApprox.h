#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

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

    // 2^t for t already limited to -126..126: the integer part goes into the exponent field.
    static inline float exp2(float t) noexcept
    {
        const float whole = std::floor(t);
        const float f = t - whole;
        const auto biased = static_cast<std::uint32_t>(static_cast<int>(whole) + 127) << 23;
        float scale = 0.0f;
        std::memcpy(&scale, &biased, sizeof(scale));
        const float poly =
            (((((0.00021892284f * f + 0.0012388324f) * f + 0.009683845f) * f + 0.055481277f) * f + 0.24023013f) * f +
             0.693147f) *
                f +
            1.0f;
        return scale * poly;
    }
};
} // namespace cmz::dsp
