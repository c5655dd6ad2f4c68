#pragma once

#include "dsp/lanes/Float4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>

namespace cmz::dsp
{
// Gaussian noise as std::normal_distribution<float>(mean, stddev) draws it from a std::mt19937 with the GNU
// library: the same numbers in the same order, made a whole generator run (624 words) at a time.
//
// The library turns each word u into a float in [0, 1) as float(u) / 2^32 (just below 1 where that rounds up
// to 1), maps two of them to x, y = 2 c - 1 (exact in float) and keeps the pair when 0 < x^2 + y^2 <= 1
// (the polar method), returning y m first and x m on the next draw, m = sqrt(-2 log r2 / r2). Every pair is
// two consecutive words starting at an even count, so a run of 624 words holds whole pairs: here a run is
// turned into all of its numbers at once, the word and pair steps in lanes.
class GaussianNoise
{
public:
    GaussianNoise(std::uint32_t seed, float mean, float stddev) noexcept : mean(mean), stddev(stddev)
    {
        words[0] = seed;
        for (std::uint32_t i = 1; i < wordCount; ++i)
            words[i] = 1812433253u * (words[i - 1] ^ (words[i - 1] >> 30)) + i;
    }

    float next() noexcept
    {
        while (cursor == available) // a run with no pair kept is possible in principle
            refill();
        return values[cursor++];
    }

    // The next count numbers, in order.
    void fill(float* out, int count) noexcept
    {
        while (count > 0)
        {
            while (cursor == available)
                refill();
            const int run = std::min(count, available - cursor);
            std::memcpy(out, values + cursor, static_cast<std::size_t>(run) * sizeof(float));
            cursor += run;
            out += run;
            count -= run;
        }
    }

private:
    static constexpr std::uint32_t wordCount = 624;
    static constexpr std::uint32_t shift = 397;

    static std::uint32_t twisted(std::uint32_t current, std::uint32_t following, std::uint32_t far) noexcept
    {
        const std::uint32_t y = (current & 0x80000000u) | (following & 0x7fffffffu);
        return far ^ (y >> 1) ^ ((y & 1u) != 0u ? 0x9908b0dfu : 0u);
    }

    static std::uint32_t tempered(std::uint32_t y) noexcept
    {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        return y ^ (y >> 18);
    }

    void twist() noexcept
    {
        std::uint32_t i = 0;
        for (; i < wordCount - shift; ++i)
            words[i] = twisted(words[i], words[i + 1], words[i + shift]);
        for (; i < wordCount - 1; ++i)
            words[i] = twisted(words[i], words[i + 1], words[i + shift - wordCount]);
        words[wordCount - 1] = twisted(words[wordCount - 1], words[0], words[shift - 1]);
    }

    // The words as the library's canonical floats c, mapped to 2 c - 1 in -1 .. 1.
    void makeUniform() noexcept
    {
#if CMZ_FLOAT4_SSE2
        const __m128i low16 = _mm_set1_epi32(0xffff);
        const __m128 ceiling = _mm_set1_ps(0.99999994f);
        for (std::uint32_t i = 0; i < wordCount; i += 4)
        {
            __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
            y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
            y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), _mm_set1_epi32(static_cast<int>(0x9d2c5680u))));
            y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), _mm_set1_epi32(static_cast<int>(0xefc60000u))));
            y = _mm_xor_si128(y, _mm_srli_epi32(y, 18));
            // float(u) by halves: both exact, one rounding in the sum.
            const __m128 whole = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(y, 16)), _mm_set1_ps(65536.0f)),
                                            _mm_cvtepi32_ps(_mm_and_si128(y, low16)));
            __m128 c = _mm_mul_ps(whole, _mm_set1_ps(2.3283064365386963e-10f)); // / 2^32, exact
            c = _mm_min_ps(c, ceiling);                                         // just below 1 where it rounded up to 1
            _mm_storeu_ps(uniform + i, _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), c), _mm_set1_ps(1.0f)));
        }
#else
        for (std::uint32_t i = 0; i < wordCount; ++i)
        {
            const std::uint32_t u = tempered(words[i]);
            float c = static_cast<float>(u) * 2.3283064365386963e-10f;
            c = c >= 1.0f ? 0.99999994f : c;
            uniform[i] = 2.0f * c - 1.0f;
        }
#endif
    }

    void refill() noexcept
    {
        twist();
        makeUniform();

        // The pairs kept, in order (the test without branches: about one pair in five is dropped, unforeseeably).
        int kept = 0;
#if CMZ_FLOAT4_SSE2
        // Four pairs at a time: their squared radii and tests in lanes, then the kept ones copied down in order.
        for (std::uint32_t i = 0; i < wordCount; i += 8)
        {
            const __m128 a = _mm_loadu_ps(uniform + i), b = _mm_loadu_ps(uniform + i + 4);
            const __m128 x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 r2 = _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y));
            const int keep =
                _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(r2, _mm_set1_ps(1.0f)), _mm_cmpneq_ps(r2, _mm_setzero_ps())));
            alignas(16) float xs[4], ys[4], r2s[4];
            _mm_store_ps(xs, x);
            _mm_store_ps(ys, y);
            _mm_store_ps(r2s, r2);
            for (int j = 0; j < 4; ++j)
            {
                pairX[kept] = xs[j];
                pairY[kept] = ys[j];
                pairR2[kept] = r2s[j];
                kept += (keep >> j) & 1;
            }
        }
#else
        for (std::uint32_t i = 0; i < wordCount; i += 2)
        {
            const float x = uniform[i], y = uniform[i + 1];
            const float r2 = x * x + y * y;
            pairX[kept] = x;
            pairY[kept] = y;
            pairR2[kept] = r2;
            kept += static_cast<int>(r2 <= 1.0f) & static_cast<int>(r2 != 0.0f);
        }
#endif
        for (int k = 0; k < kept; ++k)
            logR2[k] = std::log(pairR2[k]);
        for (int k = kept; k < (kept + 3) / 4 * 4; ++k)
            pairX[k] = pairY[k] = logR2[k] = pairR2[k] = 1.0f;

        const Float4 minusTwo(-2.0f), sd(stddev), mu(mean);
        for (int k = 0; k < kept; k += 4)
        {
            const Float4 m = Float4::sqrt(minusTwo * Float4::load(logR2 + k) / Float4::load(pairR2 + k));
            const Float4 first = Float4::load(pairY + k) * m * sd + mu;
            const Float4 second = Float4::load(pairX + k) * m * sd + mu;
            float a[4], b[4];
            first.store(a);
            second.store(b);
            for (int j = 0; j < 4; ++j)
            {
                values[2 * (k + j)] = a[j];
                values[2 * (k + j) + 1] = b[j];
            }
        }
        available = 2 * kept;
        cursor = 0;
    }

    float mean, stddev;
    std::uint32_t words[wordCount];
    float uniform[wordCount];
    float pairX[wordCount / 2 + 4], pairY[wordCount / 2 + 4], pairR2[wordCount / 2 + 4], logR2[wordCount / 2 + 4];
    float values[wordCount + 8];
    int available = 0, cursor = 0;
};
} // namespace cmz::dsp
