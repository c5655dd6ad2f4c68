/*
 * Wraps four floats in one value type whose arithmetic, comparisons and bit operations act lane by
 * lane, with an SSE2 path and a portable array path that give the same bits. Comparisons return
 * lane masks with every bit set or clear, which select, any and the bit operators consume, so
 * branch-free code can choose per lane. The exponent helpers and floor work on the IEEE bit layout
 * directly. The interleaved load and store convert between stereo frames and separate left and
 * right registers.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
// MSVC does not define __SSE2__ on x64, yet every x64 processor has SSE2, so those targets take
// this path too.
#define CMZ_FLOAT4_SSE2 1
#else
#define CMZ_FLOAT4_SSE2 0
#endif

namespace cmz::dsp
{
// Four single-precision lanes worked on together; the modules keep left and right in lanes 0 and 1 so one
// instruction steps both channels. Every operation is the correctly rounded IEEE single operation of each
// lane, so a lane gives bit for bit the numbers of the same scalar expression (no fused multiply-add).
// SSE2 where the compiler targets it, plain per-lane code elsewhere.
struct Float4
{
#if CMZ_FLOAT4_SSE2
    __m128 v;

    // Default construction zeroes all four lanes, on both paths.
    Float4() noexcept : v(_mm_setzero_ps()) {}
    explicit Float4(__m128 x) noexcept : v(x) {}
    // Implicit so that a scalar in a mixed expression, such as T(2.0f) * bp in the filter step,
    // becomes four equal lanes.
    Float4(float x) noexcept : v(_mm_set1_ps(x)) {} // NOLINT: broadcasting a scalar reads naturally

    static Float4 lanes(float a, float b, float c = 0.0f, float d = 0.0f) noexcept
    {
        return Float4(_mm_setr_ps(a, b, c, d));
    }
    static Float4 load(const float* p) noexcept
    {
        return Float4(_mm_loadu_ps(p));
    }
    void store(float* p) const noexcept
    {
        _mm_storeu_ps(p, v);
    }

    float lane0() const noexcept
    {
        return _mm_cvtss_f32(v);
    }
    float lane1() const noexcept
    {
        // Broadcasts lane 1 to every lane and reads the lowest, with no trip through memory.
        return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    float lane(int i) const noexcept
    {
        alignas(16) float x[4];
        _mm_store_ps(x, v);
        // The index wraps: lane(5) reads lane 1.
        return x[i & 3];
    }

    friend Float4 operator+(Float4 a, Float4 b) noexcept
    {
        return Float4(_mm_add_ps(a.v, b.v));
    }
    friend Float4 operator-(Float4 a, Float4 b) noexcept
    {
        return Float4(_mm_sub_ps(a.v, b.v));
    }
    friend Float4 operator*(Float4 a, Float4 b) noexcept
    {
        return Float4(_mm_mul_ps(a.v, b.v));
    }
    friend Float4 operator/(Float4 a, Float4 b) noexcept
    {
        return Float4(_mm_div_ps(a.v, b.v));
    }
    Float4 operator-() const noexcept
    {
        // Flips only the sign bit, so -0.0 and not-a-number lanes change sign just as scalar
        // negation does.
        return Float4(_mm_xor_ps(v, _mm_set1_ps(-0.0f)));
    }

    // Lane masks: all bits set where the comparison holds (false for not-a-number, except !=).
    friend Float4 operator<(Float4 a, Float4 b) noexcept
    {
        return Float4(_mm_cmplt_ps(a.v, b.v));
    }
    friend Float4 operator>(Float4 a, Float4 b) noexcept
    {
        return Float4(_mm_cmpgt_ps(a.v, b.v));
    }
    friend Float4 operator<=(Float4 a, Float4 b) noexcept
    {
        return Float4(_mm_cmple_ps(a.v, b.v));
    }
    friend Float4 operator>=(Float4 a, Float4 b) noexcept
    {
        return Float4(_mm_cmpge_ps(a.v, b.v));
    }
    friend Float4 operator&(Float4 a, Float4 b) noexcept
    {
        return Float4(_mm_and_ps(a.v, b.v));
    }
    friend Float4 operator|(Float4 a, Float4 b) noexcept
    {
        return Float4(_mm_or_ps(a.v, b.v));
    }

    // mask ? a : b per lane.
    static Float4 select(Float4 mask, Float4 a, Float4 b) noexcept
    {
        // Takes a where mask bits are set and b where they are clear, bit by bit; masks from the
        // comparisons are all ones or all zeros per lane.
        return Float4(_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)));
    }
    // std::min(a, b) and std::max(a, b) per lane, including what they give for equal zeros of either sign
    // and for a not-a-number (a).
    static Float4 min(Float4 a, Float4 b) noexcept
    {
        // _mm_min_ps returns its second operand when the lanes compare equal or one is
        // not-a-number, so passing b first returns a in those cases, as std::min does.
        return Float4(_mm_min_ps(b.v, a.v));
    }
    static Float4 max(Float4 a, Float4 b) noexcept
    {
        // Same operand order: on equal zeros or a not-a-number, a comes back, as from std::max.
        return Float4(_mm_max_ps(b.v, a.v));
    }
    static Float4 abs(Float4 a) noexcept
    {
        // Clears the sign bit and nothing else.
        return Float4(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v));
    }
    static Float4 sqrt(Float4 a) noexcept
    {
        return Float4(_mm_sqrt_ps(a.v));
    }

    // True when any lane of the mask is set.
    static bool any(Float4 mask) noexcept
    {
        // Reads the sign bit of each lane, which a comparison mask sets together with every other
        // bit.
        return _mm_movemask_ps(mask.v) != 0;
    }

    // Rows become columns: lane j of a, b, c, d turns into lanes 0..3 of the j-th.
    static void transpose(Float4& a, Float4& b, Float4& c, Float4& d) noexcept
    {
        // The standard SSE macro rearranges the four registers in place.
        _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
    }

    // The unbiased exponent field of each lane as a float; mantissa gets the significand scaled into [1, 2).
    static Float4 splitExponent(Float4 x, Float4& mantissa) noexcept
    {
        const __m128i bits = _mm_castps_si128(x.v);
        // Puts the 23 mantissa bits under the exponent field of 1.0: 6.0 gives mantissa 1.5 and
        // exponent 2.
        mantissa = Float4(_mm_castsi128_ps(
            _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000))));
        const __m128i field = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff));
        // A zero or subnormal lane has field 0 and so gives -127.
        return Float4(_mm_cvtepi32_ps(_mm_sub_epi32(field, _mm_set1_epi32(127))));
    }

    // The exponent field 2^n for whole n in -126..127 per lane.
    static Float4 powerOfTwo(Float4 wholeNumber) noexcept
    {
        const __m128i n = _mm_cvttps_epi32(wholeNumber.v);
        // Truncates towards zero, adds the bias and shifts into the exponent field: n = 3 gives
        // field 130, which is 8.0. n in -126..127 keeps the field in the normal range 1..254.
        return Float4(_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23)));
    }
    // Rounds towards minus infinity, for |a| below 2^31.
    static Float4 floor(Float4 a) noexcept
    {
        const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(a.v));
        // Truncation rounds towards zero, so one is taken off where that lands above a: -1.5
        // truncates to -1, which exceeds -1.5, giving -2; 2.5 gives 2.
        return Float4(_mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, a.v), _mm_set1_ps(1.0f))));
    }
#else
    // Portable path: the same operations lane by lane on a plain array.
    float v[4];

    Float4() noexcept : v{0.0f, 0.0f, 0.0f, 0.0f} {}
    Float4(float x) noexcept : v{x, x, x, x} {} // NOLINT: broadcasting a scalar reads naturally

    static Float4 lanes(float a, float b, float c = 0.0f, float d = 0.0f) noexcept
    {
        Float4 r;
        r.v[0] = a;
        r.v[1] = b;
        r.v[2] = c;
        r.v[3] = d;
        return r;
    }
    static Float4 load(const float* p) noexcept
    {
        return lanes(p[0], p[1], p[2], p[3]);
    }
    void store(float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }

    float lane0() const noexcept
    {
        return v[0];
    }
    float lane1() const noexcept
    {
        return v[1];
    }
    float lane(int i) const noexcept
    {
        return v[i & 3];
    }

    template <typename Op> static Float4 map(Float4 a, Float4 b, Op op) noexcept
    {
        Float4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = op(a.v[i], b.v[i]);
        return r;
    }
    static float maskOf(bool b) noexcept
    {
        // A comparison result as a float whose bits are all set or all clear, the same pattern the
        // SSE2 comparisons give.
        const std::uint32_t bits = b ? 0xffffffffu : 0u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    static std::uint32_t bitsOf(float f) noexcept
    {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    }
    static float floatOf(std::uint32_t bits) noexcept
    {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    friend Float4 operator+(Float4 a, Float4 b) noexcept
    {
        return map(a, b, [](float x, float y) { return x + y; });
    }
    friend Float4 operator-(Float4 a, Float4 b) noexcept
    {
        return map(a, b, [](float x, float y) { return x - y; });
    }
    friend Float4 operator*(Float4 a, Float4 b) noexcept
    {
        return map(a, b, [](float x, float y) { return x * y; });
    }
    friend Float4 operator/(Float4 a, Float4 b) noexcept
    {
        return map(a, b, [](float x, float y) { return x / y; });
    }
    Float4 operator-() const noexcept
    {
        return map(*this, *this, [](float x, float) { return -x; });
    }

    friend Float4 operator<(Float4 a, Float4 b) noexcept
    {
        return map(a, b, [](float x, float y) { return maskOf(x < y); });
    }
    friend Float4 operator>(Float4 a, Float4 b) noexcept
    {
        return map(a, b, [](float x, float y) { return maskOf(x > y); });
    }
    friend Float4 operator<=(Float4 a, Float4 b) noexcept
    {
        return map(a, b, [](float x, float y) { return maskOf(x <= y); });
    }
    friend Float4 operator>=(Float4 a, Float4 b) noexcept
    {
        return map(a, b, [](float x, float y) { return maskOf(x >= y); });
    }
    friend Float4 operator&(Float4 a, Float4 b) noexcept
    {
        return map(a, b, [](float x, float y) { return floatOf(bitsOf(x) & bitsOf(y)); });
    }
    friend Float4 operator|(Float4 a, Float4 b) noexcept
    {
        return map(a, b, [](float x, float y) { return floatOf(bitsOf(x) | bitsOf(y)); });
    }

    static Float4 select(Float4 mask, Float4 a, Float4 b) noexcept
    {
        Float4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = bitsOf(mask.v[i]) != 0u ? a.v[i] : b.v[i];
        return r;
    }
    static Float4 min(Float4 a, Float4 b) noexcept
    {
        // Returns x unless y is strictly smaller, so equal values and a not-a-number in either
        // lane give x, matching the SSE2 operand order.
        return map(a, b, [](float x, float y) { return y < x ? y : x; });
    }
    static Float4 max(Float4 a, Float4 b) noexcept
    {
        return map(a, b, [](float x, float y) { return x < y ? y : x; });
    }
    static Float4 abs(Float4 a) noexcept
    {
        return map(a, a, [](float x, float) { return std::fabs(x); });
    }
    static Float4 sqrt(Float4 a) noexcept
    {
        return map(a, a, [](float x, float) { return std::sqrt(x); });
    }
    static bool any(Float4 mask) noexcept
    {
        for (float m : mask.v)
            if (bitsOf(m) != 0u)
                return true;
        return false;
    }
    static void transpose(Float4& a, Float4& b, Float4& c, Float4& d) noexcept
    {
        // The copy is needed because each row is overwritten while its values are still read for
        // the other rows.
        Float4* rows[4] = {&a, &b, &c, &d};
        float m[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] = rows[i]->v[j];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                rows[i]->v[j] = m[j][i];
    }
    static Float4 splitExponent(Float4 x, Float4& mantissa) noexcept
    {
        Float4 r;
        for (int i = 0; i < 4; ++i)
        {
            const std::uint32_t bits = bitsOf(x.v[i]);
            mantissa.v[i] = floatOf((bits & 0x007fffffu) | 0x3f800000u);
            // Same fields as the SSE2 path: shift out the mantissa, mask the eight exponent bits,
            // remove the bias 127.
            r.v[i] = static_cast<float>(static_cast<int>((bits >> 23) & 0xffu) - 127);
        }
        return r;
    }
    static Float4 powerOfTwo(Float4 wholeNumber) noexcept
    {
        // Adds the bias and shifts the sum into the exponent field, as the SSE2 path does.
        return map(wholeNumber, wholeNumber,
                   [](float x, float) { return floatOf(static_cast<std::uint32_t>(static_cast<int>(x) + 127) << 23); });
    }
    static Float4 floor(Float4 a) noexcept
    {
        return map(a, a,
                   [](float x, float)
                   {
                       // The cast truncates towards zero; a lane that lands above x moves down by
                       // one.
                       const float t = static_cast<float>(static_cast<int>(x));
                       return t > x ? t - 1.0f : t;
                   });
    }
#endif

    // Set where the lane is neither infinite nor a not-a-number.
    static Float4 isFinite(Float4 a) noexcept
    {
        // Infinity exceeds the largest finite float and not-a-number fails every <=, so both leave
        // the lane clear.
        return abs(a) <= Float4(3.40282347e38f);
    }

    Float4& operator+=(Float4 b) noexcept
    {
        return *this = *this + b;
    }
    Float4& operator-=(Float4 b) noexcept
    {
        return *this = *this - b;
    }
    Float4& operator*=(Float4 b) noexcept
    {
        return *this = *this * b;
    }

    // Four stereo frames (l0, r0, l1, r1, l2, r2, l3, r3) into a left and a right register, and back.
    static void loadInterleaved(const float* p, Float4& l, Float4& r) noexcept
    {
#if CMZ_FLOAT4_SSE2
        const __m128 a = _mm_loadu_ps(p);
        const __m128 b = _mm_loadu_ps(p + 4);
        // The even elements of the two loads are the left samples (l0 l1 | l2 l3), the odd
        // elements the right.
        l = Float4(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        r = Float4(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
#else
        l = Float4::lanes(p[0], p[2], p[4], p[6]);
        r = Float4::lanes(p[1], p[3], p[5], p[7]);
#endif
    }
    static void storeInterleaved(float* p, Float4 l, Float4 r) noexcept
    {
#if CMZ_FLOAT4_SSE2
        // unpacklo interleaves lanes 0 and 1 of left and right into l0 r0 l1 r1; unpackhi does the
        // same for lanes 2 and 3.
        _mm_storeu_ps(p, _mm_unpacklo_ps(l.v, r.v));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(l.v, r.v));
#else
        for (int i = 0; i < 4; ++i)
        {
            // Frame i takes lane i of each register.
            p[2 * i] = l.lane(i);
            p[2 * i + 1] = r.lane(i);
        }
#endif
    }
};
} // namespace cmz::dsp
