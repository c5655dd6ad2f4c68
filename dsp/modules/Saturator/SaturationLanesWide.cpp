// The eight-lane forms of SaturationLanes (DrumBuss's curves and mix), compiled for AVX2 and entered only where the
// processor has it.
#include "dsp/modules/Saturator/SaturationLanes.h"

#include "dsp/lanes/WideLanes.h"

#if CMZ_WIDE_LANES
#include <immintrin.h>

// Only what this file alone uses is compiled for AVX2.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "dsp/lanes/Float8.h"

namespace cmz::dsp
{
namespace
{
// Float4's min and max, operand order included (so a not-a-number picks the same side).
Float8 minOf(Float8 a, Float8 b) noexcept
{
    return Float8(_mm256_min_ps(b.v, a.v));
}

Float8 maxOf(Float8 a, Float8 b) noexcept
{
    return Float8(_mm256_max_ps(b.v, a.v));
}

// FastMath's tanh and exp2, step for step.
Float8 tanhOf(Float8 x) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    const Float8 c = maxOf(minOf(x, limit), -limit);
    const Float8 x2 = c * c;
    Float8 p = Float8(-2.76076847742355e-16f);
    p = p * x2 + Float8(2.00018790482477e-13f);
    p = p * x2 + Float8(-8.60467152213735e-11f);
    p = p * x2 + Float8(5.12229709037114e-08f);
    p = p * x2 + Float8(1.48572235717979e-05f);
    p = p * x2 + Float8(6.37261928875436e-04f);
    p = p * x2 + Float8(4.89352455891786e-03f);
    p = p * c;
    Float8 q = Float8(1.19825839466702e-06f);
    q = q * x2 + Float8(1.18534705686654e-04f);
    q = q * x2 + Float8(2.26843463243900e-03f);
    q = q * x2 + Float8(4.89352518554385e-03f);
    return p / q;
}

Float8 exp2Of(Float8 t) noexcept
{
    t = Float8::select(t > -126.0f, Float8::select(t < 126.0f, t, 126.0f), -126.0f);
    const Float8 whole = Float8::floor(t);
    const Float8 f = t - whole;
    const Float8 fraction = (((((Float8(0.00021892284f) * f + Float8(0.0012388324f)) * f + Float8(0.009683845f)) * f +
                               Float8(0.055481277f)) *
                                  f +
                              Float8(0.24023013f)) *
                                 f +
                             Float8(0.693147f)) *
                                f +
                            Float8(1.0f);
    return Float8::powerOfTwo(whole) * fraction;
}

} // namespace

int SaturationLanes::softClipEight(const float* left, const float* right, int frames, float* out, float trim,
                                   float drive) noexcept
{
    const auto curve = [&](Float8 x) noexcept { return tanhOf(Float8(trim) * x * drive) * 1.31304f * 0.377f; };
    int i = 0;
    for (; i + 8 <= frames; i += 8)
    {
        const __m256 l = curve(Float8::load(left + i)).v;
        const __m256 r = curve(Float8::load(right + i)).v;
        const __m256 low = _mm256_unpacklo_ps(l, r);  // frames 0, 1 | 4, 5
        const __m256 high = _mm256_unpackhi_ps(l, r); // frames 2, 3 | 6, 7
        _mm256_storeu_ps(out + 2 * i, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(out + 2 * i + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    return i;
}

int SaturationLanes::transientStageEight(const float* levels, const float* damped, const float* banded, float* out,
                                         int frames, float attackWeight, float sustainWeight) noexcept
{
    int i = 0;
    for (; i + 4 <= frames; i += 4)
    {
        // Frames i, i + 1 and i + 2, i + 3; the fast and slow pairs come out in the order of frames i, i + 2,
        // i + 1, i + 3 and are put back in order.
        const __m256 a = _mm256_loadu_ps(levels + 4 * i);
        const __m256 b = _mm256_loadu_ps(levels + 4 * i + 8);
        const Float8 f(_mm256_castpd_ps(
            _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0))), 0xd8)));
        const Float8 w(_mm256_castpd_ps(
            _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2))), 0xd8)));
        const Float8 j = minOf(Float8::abs(f - w) / maxOf(w, 0.00001f), 1.0f);
        const Float8 dB = Float8::select(f - w > 0.0f, j * attackWeight, j * sustainWeight);
        const Float8 s = Float8::load(damped + 2 * i);
        const Float8 band = Float8::load(banded + 2 * i);
        (s - band + exp2Of(dB * 0.16609640474436813f) * band).store(out + 2 * i);
    }
    return i;
}

int SaturationLanes::wetDryMixEight(float* left, float* right, int frames, const float* wet, float gain,
                                    float dryWet) noexcept
{
    const Float8 wetGain(gain), mix(dryWet), dryGain(1.0f - dryWet);
    int i = 0;
    for (; i + 8 <= frames; i += 8)
    {
        // Frames 0..3 and 4..7; the halves come out in the order 0, 1, 4, 5 | 2, 3, 6, 7 and are put back in order.
        const __m256 a = _mm256_loadu_ps(wet + 2 * i);
        const __m256 b = _mm256_loadu_ps(wet + 2 * i + 8);
        const Float8 yl(_mm256_castpd_ps(
            _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))), 0xd8)));
        const Float8 yr(_mm256_castpd_ps(
            _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))), 0xd8)));
        (wetGain * yl * mix + dryGain * Float8::load(left + i)).store(left + i);
        (wetGain * yr * mix + dryGain * Float8::load(right + i)).store(right + i);
    }
    return i;
}

} // namespace cmz::dsp
#pragma GCC pop_options

#else
namespace cmz::dsp
{
int SaturationLanes::softClipEight(const float*, const float*, int, float*, float, float) noexcept
{
    return 0;
}

int SaturationLanes::transientStageEight(const float*, const float*, const float*, float*, int, float, float) noexcept
{
    return 0;
}

int SaturationLanes::wetDryMixEight(float*, float*, int, const float*, float, float) noexcept
{
    return 0;
}

} // namespace cmz::dsp
#endif
