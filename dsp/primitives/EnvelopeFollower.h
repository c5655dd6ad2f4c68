#pragma once

#include <cmath>
#include <limits>

namespace cmz::dsp
{
// A one-pole level follower with separate attack and release, on the peak or on the mean square.
// A plain record: owners set the rate, mode and times, clear the states and call
// updateCoefficients() (prepare does all of that at once).
class EnvelopeFollower
{
public:
    enum Mode : int
    {
        peak = 0,
        rms = 1
    };

    void prepare(double newSampleRate, int newMode, float newAttackMs, float newReleaseMs) noexcept;

    // c = exp(-1 / (ms x 0.001 x rate)), 0 for a time of 0 ms or less (the follower then jumps).
    void updateCoefficients() noexcept;

    // Peak: the smoothed |x|. RMS: the square root of the smoothed x^2. A sample that is not finite
    // clears the state instead of poisoning it, so the follower recovers at once.
    float processSample(float x) noexcept;

    void reset() noexcept
    {
        peakState = 0.0f;
        meanSquareState = 0.0f;
    }

    double sampleRate = 44100.0;
    int mode = peak;
    float attackMs = 10.0f;
    float releaseMs = 100.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float attackComplement = 1.0f;
    float releaseComplement = 1.0f;
    float peakState = 0.0f;
    float meanSquareState = 0.0f;

private:
    // updateCoefficients' exponentials for the last times and rate: owners refresh every block, mostly unchanged.
    double cachedRate = 0.0;
    float cachedAttackMs = std::numeric_limits<float>::quiet_NaN();
    float cachedReleaseMs = std::numeric_limits<float>::quiet_NaN();
    float cachedAttackCoefficient = 0.0f;
    float cachedReleaseCoefficient = 0.0f;
};

// Inline: several modules call it for every sample.
inline float EnvelopeFollower::processSample(float x) noexcept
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
