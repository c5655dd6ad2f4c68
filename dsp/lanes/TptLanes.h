#pragma once

#include "dsp/lanes/Float4.h"
#include "dsp/filters/TptCoefficients.h"

namespace cmz::dsp
{
// The coefficients of two TptCoefficients sections (one per channel) in lanes, with the same step:
// each lane gives the numbers of its own section's process().
struct TptLanes
{
    Float4 g, k, a;

    TptLanes() = default;
    TptLanes(const TptCoefficients& left, const TptCoefficients& right) noexcept
        : g(Float4::lanes(left.g, right.g)), k(Float4::lanes(left.k, right.k)), a(Float4::lanes(left.a, right.a))
    {
    }

    struct Outputs
    {
        Float4 high, band, low;
    };

    Outputs process(Float4 x, Float4& s1, Float4& s2) const noexcept
    {
        const Float4 high = (x - (g + k) * s1 - s2) * a;
        const Float4 band = g * high + s1;
        const Float4 low = g * band + s2;
        s1 = band + g * high;
        s2 = low + g * band;
        return {high, band, low};
    }

    // The all-pass output low - k band + high.
    Float4 allpass(Float4 x, Float4& s1, Float4& s2) const noexcept
    {
        const Outputs o = process(x, s1, s2);
        return o.low - k * o.band + o.high;
    }
};
} // namespace cmz::dsp
