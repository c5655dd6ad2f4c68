#pragma once

#include "dsp/DynamicsApprox.h"
#include "dsp/Float4.h"

namespace cmz::dsp
{
// What happens to one band of the multiband dynamics after its lookahead, in one pass over its samples: the
// delayed band into the dry sum, its level through the two gain laws to a gain, the gained band through the
// soft clipper into the wet sum. Works element by element, so a line may hold one channel or both interleaved.
//
// Per sample: the follower state floored at -180 dB and taken to dB through the fast log2, the two gain laws, the
// gain as a power of two (limited to 2^-126 .. 2^126; a NaN level lands on the lower limit), the band times its
// input gain and that gain, then x / sqrt(1 + (drive x)^2) times the wet gain added to the wet sum.
struct MultibandGainKernel
{
    // Which laws shape the gain. A law whose slope is zero adds an exact zero to a finite number of dB (the
    // level is floored, so its dB are finite), which changes no gain: it is left out. `off` is a band that does
    // not reach the wet sum; `none` one that reaches it ungained.
    enum class Laws
    {
        off,
        none,
        above,
        below,
        both
    };

    // One gain law: the distance u beyond its threshold taken through the soft knee, scaled by sign x slope.
    struct Law
    {
        Float4 threshold, halfKnee, negativeHalfKnee, kneeFactor, scale;

        // u beyond the knee, 0 below it, the quadratic (u + H)^2 F inside.
        Float4 shape(Float4 u) const noexcept
        {
            const Float4 lower = Float4::select(u > negativeHalfKnee, u, negativeHalfKnee);
            const Float4 inside = Float4::select(lower < halfKnee, lower, halfKnee);
            const Float4 v = inside + halfKnee;
            const Float4 beyond = u - halfKnee;
            return v * v * kneeFactor + Float4::select(beyond > 0.0f, beyond, Float4(0.0f));
        }
    };

    Law above, below;
    Float4 floor, dbPerLog2, inputGain, wetGain, drive;
    Laws laws = Laws::none;

    static constexpr float log2PerDb = 0.1660964f; // log2(10) / 20

    // Adds the m delayed band samples to dry (when withDry) and their processed form to wet. The level line is
    // used as scratch.
    void run(const float* signal, float* level, float* wet, float* dry, int m, bool withDry) const noexcept
    {
        switch (laws)
        {
        case Laws::off:
            if (withDry)
                runWith<Laws::off, true>(signal, level, wet, dry, m);
            return;
        case Laws::none:
            return withDry ? runWith<Laws::none, true>(signal, level, wet, dry, m)
                           : runWith<Laws::none, false>(signal, level, wet, dry, m);
        case Laws::above:
            return withDry ? runWith<Laws::above, true>(signal, level, wet, dry, m)
                           : runWith<Laws::above, false>(signal, level, wet, dry, m);
        case Laws::below:
            return withDry ? runWith<Laws::below, true>(signal, level, wet, dry, m)
                           : runWith<Laws::below, false>(signal, level, wet, dry, m);
        case Laws::both:
            return withDry ? runWith<Laws::both, true>(signal, level, wet, dry, m)
                           : runWith<Laws::both, false>(signal, level, wet, dry, m);
        }
    }

private:
    // 2^t for t already within -126..126.
    static Float4 exp2(Float4 t) noexcept
    {
        const Float4 whole = Float4::floor(t);
        const Float4 f = t - whole;
        const Float4 poly = ((((((Float4(0.00021892284f) * f + Float4(0.0012388324f)) * f + Float4(0.009683845f)) * f +
                                Float4(0.055481277f)) *
                                   f +
                               Float4(0.24023013f)) *
                                  f +
                              Float4(0.693147f)) *
                                 f +
                             Float4(1.0f));
        return Float4::powerOfTwo(whole) * poly;
    }

    // The gain exponent of a level.
    template <Laws L> Float4 exponent(Float4 e) const noexcept
    {
        const Float4 l = dbPerLog2 * DynamicsApprox::log2(Float4::select(e > floor, e, floor));
        Float4 gainDb;
        if constexpr (L == Laws::both)
            gainDb = above.scale * above.shape(l - above.threshold) + below.scale * below.shape(below.threshold - l);
        else if constexpr (L == Laws::above)
            gainDb = above.scale * above.shape(l - above.threshold);
        else
            gainDb = below.scale * below.shape(below.threshold - l);
        const Float4 t = gainDb * log2PerDb;
        return Float4::select(t > -126.0f, Float4::select(t < 126.0f, t, Float4(126.0f)), Float4(-126.0f));
    }

    template <Laws L, bool withDry> void group(const float* signal, float* t, float* wet, float* dry) const noexcept
    {
        const Float4 s = Float4::load(signal);
        if constexpr (withDry)
            (Float4::load(dry) + s).store(dry);
        if constexpr (L != Laws::off)
        {
            Float4 v = s * inputGain;
            if constexpr (L != Laws::none)
                v = v * exp2(Float4::load(t));
            const Float4 driven = drive * v;
            const Float4 y = v / Float4::sqrt(Float4(1.0f) + driven * driven);
            (Float4::load(wet) + y * wetGain).store(wet);
        }
    }

    // Two passes keep the chain of dependent steps in each loop short enough for the processor to overlap the
    // groups: levels to gain exponents in place, then the gained band through the clipper into the sums.
    template <Laws L, bool withDry>
    void runWith(const float* signal, float* level, float* wet, float* dry, int m) const noexcept
    {
        const int whole = m & ~3;
        if constexpr (L != Laws::off && L != Laws::none)
            for (int i = 0; i < whole; i += 4)
                exponent<L>(Float4::load(level + i)).store(level + i);
        for (int i = 0; i < whole; i += 4)
            group<L, withDry>(signal + i, level + i, wet + i, dry + i);
        const int rest = m - whole;
        if (rest <= 0)
            return;
        // The last few through the same lanes, so that every sample gets the same numbers whatever its place.
        float s[4] = {}, t[4] = {}, w[4] = {}, d[4] = {};
        for (int k = 0; k < rest; ++k)
        {
            s[k] = signal[whole + k];
            t[k] = level[whole + k];
            w[k] = wet[whole + k];
            d[k] = dry[whole + k];
        }
        if constexpr (L != Laws::off && L != Laws::none)
            exponent<L>(Float4::load(t)).store(t);
        group<L, withDry>(s, t, w, d);
        for (int k = 0; k < rest; ++k)
        {
            wet[whole + k] = w[k];
            if constexpr (withDry)
                dry[whole + k] = d[k];
        }
    }
};
} // namespace cmz::dsp
