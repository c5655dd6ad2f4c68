/*
 * Derives the follower's smoothing coefficients from its times and rate, recomputing an
 * exponential only when its time or the rate has changed.
 */
#include "dsp/primitives/EnvelopeFollower.h"

#include "dsp/filters/FilterFrequency.h"

#include <cmath>

namespace cmz::dsp
{
namespace
{
float smoothingCoefficient(float ms, double rate) noexcept
{
    // A time of zero, a negative one or one that is not a number gives 0, so the state takes the
    // input at once.
    if (!(ms > 0.0f))
        return 0.0f;
    return static_cast<float>(std::exp(-1.0 / (static_cast<double>(ms) * 0.001 * rate)));
}
} // namespace

void EnvelopeFollower::prepare(double newSampleRate, int newMode, float newAttackMs, float newReleaseMs) noexcept
{
    sampleRate = usableSampleRate(newSampleRate);
    mode = newMode;
    attackMs = newAttackMs;
    releaseMs = newReleaseMs;
    reset();
    updateCoefficients();
}

void EnvelopeFollower::updateCoefficients() noexcept
{
    const double rate = usableSampleRate(sampleRate);
    // The cached times start as not-a-number, which equals nothing, so the first call always
    // computes; for example, 10 ms at 48 kHz gives exp(-1/480), about 0.99792.
    if (!(attackMs == cachedAttackMs && rate == cachedRate))
        cachedAttackCoefficient = smoothingCoefficient(attackMs, rate);
    if (!(releaseMs == cachedReleaseMs && rate == cachedRate))
        cachedReleaseCoefficient = smoothingCoefficient(releaseMs, rate);
    cachedAttackMs = attackMs;
    cachedReleaseMs = releaseMs;
    cachedRate = rate;
    attackCoefficient = cachedAttackCoefficient;
    releaseCoefficient = cachedReleaseCoefficient;
    attackComplement = 1.0f - attackCoefficient;
    releaseComplement = 1.0f - releaseCoefficient;
}
} // namespace cmz::dsp
