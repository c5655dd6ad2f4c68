/*
 * Follows the level of a signal one sample at a time, either as a smoothed peak or as the root of
 * a smoothed mean square. It uses the attack coefficient while the level rises and the release
 * coefficient while it falls. prepare stores the rate, mode and times, resets, then derives the
 * coefficients.
 */
#include "dsp/EnvelopeFollower.h"

#include "dsp/FilterFrequency.h"

#include <cmath>

namespace cmz::dsp
{
namespace
{
// One-pole coefficient for a time constant of ms milliseconds: 10 ms at 48000 Hz spans 480
// samples, giving exp(-1/480), about 0.9979. Zero, negative or NaN times give 0, so the state
// jumps straight to each new level.
float smoothingCoefficient(float ms, double rate) noexcept
{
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
    attackCoefficient = smoothingCoefficient(attackMs, rate);
    releaseCoefficient = smoothingCoefficient(releaseMs, rate);
    attackComplement = 1.0f - attackCoefficient;
    releaseComplement = 1.0f - releaseCoefficient;
}

float EnvelopeFollower::processSample(float x) noexcept
{
    if (mode == rms)
    {
        const float x2 = x * x;
        float s = meanSquareState;
        // Coefficients picked by selection, not by branching: on real signals the comparison is noise.
        const bool rising = s < x2;
        const float c = rising ? attackCoefficient : releaseCoefficient;
        const float cc = rising ? attackComplement : releaseComplement;
        s = c * s + cc * x2;
        if (!std::isfinite(s))
            s = 0.0f;
        meanSquareState = s;
        return std::sqrt(s > 0.0f ? s : 0.0f);
    }

    const float level = std::abs(x);
    float e = peakState;
    const bool rising = e < level;
    const float c = rising ? attackCoefficient : releaseCoefficient;
    const float cc = rising ? attackComplement : releaseComplement;
    e = c * e + cc * level;
    if (!std::isfinite(e))
        e = 0.0f;
    peakState = e;
    return e;
}
} // namespace cmz::dsp
