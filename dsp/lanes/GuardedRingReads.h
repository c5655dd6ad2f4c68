#pragma once

#include "dsp/primitives/CircularBuffer.h"
#include "dsp/lanes/Float4.h"

namespace cmz::dsp::guardedRing
{
// Four-point reads from a CircularBuffer in the lanes of one register. The ring carries three samples past its end
// that repeat its first three, so the four neighbours of a read are one unaligned load without a wrap. Such a ring
// is prepared as usual and then given its guard (addGuard), and is written only through write below.

constexpr int guardSamples = 3;

// Appends the guard samples (cleared with the ring from then on). Allocates: call it after every prepare of the ring.
inline void addGuard(CircularBuffer& ring)
{
    const auto wanted = static_cast<size_t>(ring.mask + 1 + guardSamples);
    // Growing through resize alone would double the capacity of a full vector: a long delay ring would then hold
    // twice its memory for three samples.
    ring.storage.reserve(wanted);
    ring.storage.resize(wanted, 0.0f);
}

// The ring's write: x at writeIndex (and again in the guard when writeIndex is one of the first three), then
// writeIndex moves on. On the ring's fields, so a loop can keep them in registers.
inline void write(float* storage, int& writeIndex, int mask, float x) noexcept
{
    const int i = writeIndex;
    storage[i] = x;
    storage[i < guardSamples ? i + mask + 1 : i] = x;
    writeIndex = (i + 1) & mask;
}

// Where the reads of four delays start and how far between two samples each falls. A delay d of at least one sample
// (and at most the ring's maxDelay) splits into whole samples and a fraction, so the fraction keeps full precision;
// its four neighbours start one sample before position writeIndex - 1 - whole, one sample further back when the
// fraction is above 0 (the order of the neighbours the modules' interpolators expect).
struct Reads
{
    int start[4];
    Float4 fraction;
    Float4 between; // lane mask: fraction > 0
};

inline Reads locate(Float4 d, int writeIndex0, int writeIndex1, int writeIndex2, int writeIndex3, int mask) noexcept
{
    Reads r;
#if CMZ_FLOAT4_SSE2
    const __m128i whole = _mm_cvttps_epi32(d.v); // delays are at least one sample: truncation is floor
    r.fraction = d - Float4(_mm_cvtepi32_ps(whole));
    r.between = r.fraction > 0.0f;
    const __m128i first = _mm_setr_epi32(writeIndex0 - 2, writeIndex1 - 2, writeIndex2 - 2, writeIndex3 - 2);
    // A set mask lane is -1 as an integer: adding it steps one sample further back.
    const __m128i start =
        _mm_and_si128(_mm_add_epi32(_mm_sub_epi32(first, whole), _mm_castps_si128(r.between.v)), _mm_set1_epi32(mask));
    r.start[0] = _mm_cvtsi128_si32(start);
    r.start[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(start, _MM_SHUFFLE(1, 1, 1, 1)));
    r.start[2] = _mm_cvtsi128_si32(_mm_shuffle_epi32(start, _MM_SHUFFLE(2, 2, 2, 2)));
    r.start[3] = _mm_cvtsi128_si32(_mm_shuffle_epi32(start, _MM_SHUFFLE(3, 3, 3, 3)));
#else
    const Float4 whole = Float4::floor(d);
    r.fraction = d - whole;
    r.between = r.fraction > 0.0f;
    const int writeIndex[4] = {writeIndex0, writeIndex1, writeIndex2, writeIndex3};
    for (int lane = 0; lane < 4; ++lane)
    {
        const int back = static_cast<int>(whole.lane(lane)) + (r.between.lane(lane) != 0.0f ? 1 : 0);
        r.start[lane] = (writeIndex[lane] - 2 - back) & mask;
    }
#endif
    return r;
}

// The four neighbours of four reads, lane by lane: p0..p3 point at each read's first neighbour.
inline void gatherFour(const float* p0, const float* p1, const float* p2, const float* p3, Float4& a, Float4& b,
                       Float4& c, Float4& d) noexcept
{
    a = Float4::load(p0);
    b = Float4::load(p1);
    c = Float4::load(p2);
    d = Float4::load(p3);
    Float4::transpose(a, b, c, d);
}

// The same for two reads in lanes 0 and 1; lanes 2 and 3 repeat them.
inline void gatherTwo(const float* p0, const float* p1, Float4& a, Float4& b, Float4& c, Float4& d) noexcept
{
#if CMZ_FLOAT4_SSE2
    const __m128 r0 = _mm_loadu_ps(p0);
    const __m128 r1 = _mm_loadu_ps(p1);
    const __m128 low = _mm_unpacklo_ps(r0, r1);  // a0 a1 b0 b1
    const __m128 high = _mm_unpackhi_ps(r0, r1); // c0 c1 d0 d1
    a = Float4(_mm_movelh_ps(low, low));
    b = Float4(_mm_movehl_ps(low, low));
    c = Float4(_mm_movelh_ps(high, high));
    d = Float4(_mm_movehl_ps(high, high));
#else
    gatherFour(p0, p1, p0, p1, a, b, c, d);
#endif
}

// The four-point read of the delay and the flanger for a left and a right delay (each already limited to
// 1 .. maxDelay) from two rings of one size, in lanes 0 and 1.
inline Float4 readPair(const float* left, int writeLeft, const float* right, int writeRight, int mask,
                       Float4 delay) noexcept
{
    const auto reads = locate(delay, writeLeft, writeRight, writeLeft, writeRight, mask);
    const Float4 t = Float4::select(reads.between, 1.0f - reads.fraction, 0.0f);
    Float4 a, b, c, d;
    gatherTwo(left + reads.start[0], right + reads.start[1], a, b, c, d);
    return b + t * (0.5f * (c - a) + t * (a - 2.5f * b + 2.0f * c - 0.5f * d + t * (1.5f * (b - c) + 0.5f * (d - a))));
}

// readPair's read for four successive samples of one ring: the delays of the samples whose writes leave the write
// index at writeIndex + 1 .. writeIndex + 4, lane by lane the numbers readPair gives.
inline Float4 readFour(const float* ring, int writeIndex, int mask, Float4 delay) noexcept
{
    const auto reads = locate(delay, (writeIndex + 1) & mask, (writeIndex + 2) & mask, (writeIndex + 3) & mask,
                              (writeIndex + 4) & mask, mask);
    const Float4 t = Float4::select(reads.between, 1.0f - reads.fraction, 0.0f);
    Float4 a, b, c, d;
    gatherFour(ring + reads.start[0], ring + reads.start[1], ring + reads.start[2], ring + reads.start[3], a, b, c, d);
    return b + t * (0.5f * (c - a) + t * (a - 2.5f * b + 2.0f * c - 0.5f * d + t * (1.5f * (b - c) + 0.5f * (d - a))));
}

// count samples written one after another as write would write them, in runs up to the ring's end.
inline void writeRun(float* storage, int& writeIndex, int mask, const float* x, int count) noexcept
{
    for (int j = 0; j < count;)
    {
        const int i = writeIndex;
        const int run = count - j < mask + 1 - i ? count - j : mask + 1 - i;
        for (int k = 0; k < run; ++k)
            storage[i + k] = x[j + k];
        for (int g = i; g < guardSamples && g < i + run; ++g)
            storage[g + mask + 1] = storage[g];
        j += run;
        writeIndex = (i + run) & mask;
    }
}
} // namespace cmz::dsp::guardedRing
