#pragma once

#include "dsp/modules/MultibandDynamics/MultibandGainKernel.h"

namespace cmz::dsp
{
// The passes of MultibandGainKernel for any lane type V (Float4, or Float8 where the processor has it). V needs
// broadcasting, load/store, + - * /, < >, select, sqrt, floor, powerOfTwo and splitExponent, each the correctly
// rounded single-precision operation per lane, so that every lane width gives every sample the same numbers.
// Include this only where V's instructions are enabled: it is compiled once per lane type.
template <typename V> struct MultibandGainLanes
{
    using Laws = MultibandGainKernel::Laws;
    static constexpr int width = static_cast<int>(sizeof(V) / sizeof(float));

    struct Law
    {
        V threshold, halfKnee, negativeHalfKnee, kneeFactor, scale;

        explicit Law(const MultibandGainKernel::Law& law) noexcept
            : threshold(law.threshold), halfKnee(law.halfKnee), negativeHalfKnee(-law.halfKnee),
              kneeFactor(law.kneeFactor), scale(law.scale)
        {
        }

        // u beyond the knee, 0 below it, the quadratic (u + H)^2 F inside.
        V shape(V u) const noexcept
        {
            const V lower = V::select(u > negativeHalfKnee, u, negativeHalfKnee);
            const V inside = V::select(lower < halfKnee, lower, halfKnee);
            const V v = inside + halfKnee;
            const V beyond = u - halfKnee;
            return v * v * kneeFactor + V::select(beyond > V(0.0f), beyond, V(0.0f));
        }
    };

    Law above, below;
    V floor, dbPerLog2, inputGain, wetGain, drive;

    explicit MultibandGainLanes(const MultibandGainKernel& k) noexcept
        : above(k.above), below(k.below), floor(k.floor), dbPerLog2(k.dbPerLog2), inputGain(k.inputGain),
          wetGain(k.wetGain), drive(k.drive)
    {
    }

    // log2 of a positive normal float: exponent field plus a polynomial of the mantissa in [1, 2).
    static V log2(V x) noexcept
    {
        V m;
        const V exponent = V::splitExponent(x, m);
        const V poly =
            (((((V(0.27684674f) - V(0.025841467f) * m) * m - V(1.2745169f)) * m + V(3.3039792f)) * m - V(5.3638263f)) *
                 m +
             V(6.127143f)) *
                m -
            V(3.0437841f);
        return exponent + poly;
    }

    // 2^t for t already within -126..126.
    static V exp2(V t) noexcept
    {
        const V whole = V::floor(t);
        const V f = t - whole;
        const V poly =
            ((((((V(0.00021892284f) * f + V(0.0012388324f)) * f + V(0.009683845f)) * f + V(0.055481277f)) * f +
               V(0.24023013f)) *
                  f +
              V(0.693147f)) *
                 f +
             V(1.0f));
        return V::powerOfTwo(whole) * poly;
    }

    // The gain exponent of a level.
    template <Laws L> V exponent(V e) const noexcept
    {
        const V l = dbPerLog2 * log2(V::select(e > floor, e, floor));
        V gainDb;
        if constexpr (L == Laws::both)
            gainDb = above.scale * above.shape(l - above.threshold) + below.scale * below.shape(below.threshold - l);
        else if constexpr (L == Laws::above)
            gainDb = above.scale * above.shape(l - above.threshold);
        else
            gainDb = below.scale * below.shape(below.threshold - l);
        const V t = gainDb * V(MultibandGainKernel::log2PerDb);
        return V::select(t > V(-126.0f), V::select(t < V(126.0f), t, V(126.0f)), V(-126.0f));
    }

    template <Laws L, bool withDry>
    void group(const float* signal, const float* t, float* wet, float* dry) const noexcept
    {
        const V s = V::load(signal);
        if constexpr (withDry)
            (V::load(dry) + s).store(dry);
        if constexpr (L != Laws::off)
        {
            V v = s * inputGain;
            if constexpr (L != Laws::none)
                v = v * exp2(V::load(t));
            const V driven = drive * v;
            const V y = v / V::sqrt(V(1.0f) + driven * driven);
            (V::load(wet) + y * wetGain).store(wet);
        }
    }

    // Two passes keep the chain of dependent steps in each loop short enough for the processor to overlap the
    // groups: levels to gain exponents in place, then the gained band through the clipper into the sums.
    template <Laws L, bool withDry>
    void run(const float* signal, float* level, float* wet, float* dry, int m) const noexcept
    {
        const int whole = m - m % width;
        if constexpr (L != Laws::off && L != Laws::none)
            for (int i = 0; i < whole; i += width)
                exponent<L>(V::load(level + i)).store(level + i);
        for (int i = 0; i < whole; i += width)
            group<L, withDry>(signal + i, level + i, wet + i, dry + i);
        const int rest = m - whole;
        if (rest <= 0)
            return;
        // The last few through the same lanes, so that every sample gets the same numbers whatever its place.
        float s[width] = {}, t[width] = {}, w[width] = {}, d[width] = {};
        for (int k = 0; k < rest; ++k)
        {
            s[k] = signal[whole + k];
            t[k] = level[whole + k];
            w[k] = wet[whole + k];
            d[k] = dry[whole + k];
        }
        if constexpr (L != Laws::off && L != Laws::none)
            exponent<L>(V::load(t)).store(t);
        group<L, withDry>(s, t, w, d);
        for (int k = 0; k < rest; ++k)
        {
            wet[whole + k] = w[k];
            if constexpr (withDry)
                dry[whole + k] = d[k];
        }
    }

    static void run(const MultibandGainKernel& k, const float* signal, float* level, float* wet, float* dry, int m,
                    bool withDry) noexcept
    {
        const MultibandGainLanes lanes(k);
        switch (k.laws)
        {
        case Laws::off:
            if (withDry)
                lanes.template run<Laws::off, true>(signal, level, wet, dry, m);
            return;
        case Laws::none:
            return withDry ? lanes.template run<Laws::none, true>(signal, level, wet, dry, m)
                           : lanes.template run<Laws::none, false>(signal, level, wet, dry, m);
        case Laws::above:
            return withDry ? lanes.template run<Laws::above, true>(signal, level, wet, dry, m)
                           : lanes.template run<Laws::above, false>(signal, level, wet, dry, m);
        case Laws::below:
            return withDry ? lanes.template run<Laws::below, true>(signal, level, wet, dry, m)
                           : lanes.template run<Laws::below, false>(signal, level, wet, dry, m);
        case Laws::both:
            return withDry ? lanes.template run<Laws::both, true>(signal, level, wet, dry, m)
                           : lanes.template run<Laws::both, false>(signal, level, wet, dry, m);
        }
    }
};
} // namespace cmz::dsp
