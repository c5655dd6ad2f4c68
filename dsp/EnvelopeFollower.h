#pragma once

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
};
} // namespace cmz::dsp
