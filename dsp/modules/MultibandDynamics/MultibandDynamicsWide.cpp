// The parts of MultibandDynamics that run in eight lanes, compiled for AVX2 and entered only where the processor
// has it (wideLanesAvailable).
#include "dsp/modules/MultibandDynamics/MultibandDynamics.h"

#include "dsp/lanes/WideLanes.h"

#if CMZ_WIDE_LANES
#include <immintrin.h>

// Only what this file alone uses is compiled for AVX2.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "dsp/lanes/Float8.h"
#include "dsp/modules/MultibandDynamics/ThreeBandCrossoverEight.h"

namespace cmz::dsp
{
namespace
{
// Takes the bands of the eight-lane crossover as they leave it, writes them into the band lines and runs the band
// followers on them (the numbers of detectLevelsPair), writing their states into the level lines. The followers
// use the crossover's lane order: lanes 2, 3 the low band (left, right), 4, 5 the high band, 6, 7 the mid band;
// lanes 0 and 1 stay idle. Running in the same loop as the crossover, the followers' recursion overlaps the
// crossover's longer one.
template <bool Rms> struct FollowedBands
{
    ThreeBandCrossoverEight::BandLines bands, levels;
    Float8 state, gain, attack, release, attackRest, releaseRest;

    __m256 follow(__m256 y) noexcept
    {
        const Float8 v = gain * Float8(y);
        const Float8 input = Rms ? v * v : Float8::abs(v);
        const Float8 e = state;
        state = Float8(_mm256_blendv_ps((e * release + input * releaseRest).v, (e * attack + input * attackRest).v,
                                        (input > e).v));
        return state.v;
    }

    void one(int s, __m256 y) noexcept
    {
        bands.one(s, y);
        levels.one(s, follow(y));
    }

    void four(int s, __m256 y0, __m256 y1, __m256 y2, __m256 y3) noexcept
    {
        bands.four(s, y0, y1, y2, y3);
        const __m256 e0 = follow(y0);
        const __m256 e1 = follow(y1);
        const __m256 e2 = follow(y2);
        const __m256 e3 = follow(y3);
        levels.four(s, e0, e1, e2, e3);
    }
};
} // namespace

void MultibandDynamics::splitAndDetectEight(const float* left, const float* right, int n) noexcept
{
    // Lane of band b, channel c in the crossover's order.
    const auto laneOf = [](int b, int c) { return (b == 0 ? 2 : b == 1 ? 6 : 4) + c; };
    alignas(32) float s[8] = {}, g[8] = {}, a[8] = {}, r[8] = {}, ar[8] = {}, rr[8] = {};
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < numBands; ++b)
        {
            const auto& f = followers[static_cast<size_t>(b)][static_cast<size_t>(c)];
            const int k = laneOf(b, c);
            s[k] = rmsDetection ? f.meanSquareState : f.peakState;
            g[k] = bands[static_cast<size_t>(b)].inputGain;
            a[k] = f.attackCoefficient;
            r[k] = f.releaseCoefficient;
            ar[k] = 1.0f - f.attackCoefficient;
            rr[k] = 1.0f - f.releaseCoefficient;
        }

    float* const bandLeft[] = {scratch(0), scratch(2), scratch(4)};
    float* const bandRight[] = {scratch(1), scratch(3), scratch(5)};
    float* const levelLeft[] = {scratch(6), scratch(8), scratch(10)};
    float* const levelRight[] = {scratch(7), scratch(9), scratch(11)};

    const auto run = [&](auto sink)
    {
        sink.bands = {bandLeft, bandRight};
        sink.levels = {levelLeft, levelRight};
        sink.state = Float8::load(s);
        sink.gain = Float8::load(g);
        sink.attack = Float8::load(a);
        sink.release = Float8::load(r);
        sink.attackRest = Float8::load(ar);
        sink.releaseRest = Float8::load(rr);
        ThreeBandCrossoverEight::run(crossovers[0], crossovers[1], left, right, n, sink);
        sink.state.store(s);
    };
    if (rmsDetection)
        run(FollowedBands<true>{});
    else
        run(FollowedBands<false>{});

    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < numBands; ++b)
        {
            auto& f = followers[static_cast<size_t>(b)][static_cast<size_t>(c)];
            (rmsDetection ? f.meanSquareState : f.peakState) = s[laneOf(b, c)];
        }
}
} // namespace cmz::dsp
#pragma GCC pop_options
#else
namespace cmz::dsp
{
void MultibandDynamics::splitAndDetectEight(const float* left, const float* right, int n) noexcept
{
    float* const bandsLeft[] = {scratch(0), scratch(2), scratch(4)};
    float* const bandsRight[] = {scratch(1), scratch(3), scratch(5)};
    ThreeBandCrossover::processPairFour(crossovers[0], crossovers[1], left, right, bandsLeft, bandsRight, n);
    detectLevelsPair(n);
}
} // namespace cmz::dsp
#endif
