/*
 * Steps the peak detection of two envelope followers side by side in lanes 0 and 1. load copies
 * each follower's coefficients and states into the lanes, processPeak advances the peak state, and
 * store writes back only the states. Call load before a stretch of samples and store after it.
 */
#pragma once

#include "dsp/primitives/EnvelopeFollower.h"
#include "dsp/lanes/Float4.h"

namespace cmz::dsp
{
// Up to four envelope followers stepped together, one per lane, each with its own coefficients and
// state: the numbers of each follower's own processSample.
struct FollowerLanes
{
    Float4 attack, release, attackRest, releaseRest, peak, meanSquare;

    void load(const EnvelopeFollower& left, const EnvelopeFollower& right) noexcept
    {
        attack = Float4::lanes(left.attackCoefficient, right.attackCoefficient);
        release = Float4::lanes(left.releaseCoefficient, right.releaseCoefficient);
        attackRest = Float4::lanes(left.attackComplement, right.attackComplement);
        releaseRest = Float4::lanes(left.releaseComplement, right.releaseComplement);
        peak = Float4::lanes(left.peakState, right.peakState);
        meanSquare = Float4::lanes(left.meanSquareState, right.meanSquareState);
    }

    // Only the states go back, because processPeak never changes the coefficients.
    void store(EnvelopeFollower& left, EnvelopeFollower& right) const noexcept
    {
        left.peakState = peak.lane0();
        right.peakState = peak.lane1();
        left.meanSquareState = meanSquare.lane0();
        right.meanSquareState = meanSquare.lane1();
    }

    // EnvelopeFollower::peak mode.
    Float4 processPeak(Float4 x) noexcept
    {
        const Float4 level = Float4::abs(x);
        // A not-a-number peak compares false, so it takes the release pair.
        const Float4 rising = peak < level;
        // Example: with peak 0, level 1, attack 0.9 and attackRest 0.1, e = 0.9 * 0 + 0.1 * 1 =
        // 0.1.
        const Float4 e =
            Float4::select(rising, attack, release) * peak + Float4::select(rising, attackRest, releaseRest) * level;
        // An infinite or not-a-number result resets the lane to zero instead of staying in the
        // state.
        peak = Float4::select(Float4::isFinite(e), e, Float4(0.0f));
        return peak;
    }
};
} // namespace cmz::dsp
