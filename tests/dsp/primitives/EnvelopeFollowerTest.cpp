/*
 * Tests the envelope follower in peak and rms modes. prepare turns attack and release times in
 * milliseconds into coefficients at a sample rate, and processSample moves peakState or
 * meanSquareState toward each input's size using those coefficients. The tests read the
 * coefficients and states directly to check time constants, rms levels, the fallback for a bad
 * rate and recovery from non-finite input.
 */
#include "dsp/primitives/EnvelopeFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using cmz::dsp::EnvelopeFollower;

namespace
{
// Returns a prepared follower by value; the tests rely on the copy keeping its coefficients and
// state.
EnvelopeFollower makeFollower(double rate, int mode, float attackMs, float releaseMs)
{
    EnvelopeFollower f;
    f.prepare(rate, mode, attackMs, releaseMs);
    return f;
}
} // namespace

TEST(EnvelopeFollower, ZeroTimesFollowInstantly)
{
    // Zero times give zero coefficients, so the output is each input's magnitude at once: -0.3
    // reads 0.3.
    auto f = makeFollower(48000, EnvelopeFollower::peak, 0.0f, 0.0f);
    EXPECT_EQ(f.attackCoefficient, 0.0f);
    EXPECT_EQ(f.releaseCoefficient, 0.0f);
    EXPECT_EQ(f.processSample(0.8f), 0.8f);
    EXPECT_EQ(f.processSample(-0.3f), 0.3f);
    EXPECT_EQ(f.processSample(0.0f), 0.0f);
}

// A step rises as 1 - exp(-n / (time x rate)) and falls as exp(-n / (time x rate)), n in samples.
TEST(EnvelopeFollower, PeakTimeConstantsInSamples)
{
    struct Case
    {
        double rate;
        float attackMs;
        float releaseMs;
    };
    // The cases run from a 0.1 ms attack at 44100, about 4 samples, to an 8000 ms release at
    // 96000, 768000 samples.
    for (const Case c : {Case{48000, 10, 100}, Case{44100, 0.1f, 50}, Case{96000, 0.5f, 8000}})
    {
        auto f = makeFollower(c.rate, EnvelopeFollower::peak, c.attackMs, c.releaseMs);
        // After one time constant of samples a step should reach 1 - exp(-1), about 0.632.
        // Rounding to whole samples is why the expected exponent uses the exact ratio.
        const int attackSamples = (int)std::lround(c.attackMs * 0.001 * c.rate);
        float e = 0.0f;
        for (int i = 0; i < attackSamples; ++i)
            e = f.processSample(1.0f);
        EXPECT_NEAR(e, 1.0 - std::exp(-attackSamples / (c.attackMs * 0.001 * c.rate)), 0.005)
            << c.attackMs << " ms at " << c.rate;

        // Twenty more attack periods settle peakState at its top, so the release is timed from a
        // steady level.
        for (int i = 0; i < 20 * attackSamples + 10; ++i)
            f.processSample(1.0f);
        const float top = f.peakState;
        const int releaseSamples = (int)std::lround(c.releaseMs * 0.001 * c.rate);
        for (int i = 0; i < releaseSamples; ++i)
            e = f.processSample(0.0f);
        // Dividing by top measures the fall relative to where it started; one release time leaves
        // about exp(-1), 0.368.
        EXPECT_NEAR(e / top, std::exp(-releaseSamples / (c.releaseMs * 0.001 * c.rate)), 0.005)
            << c.releaseMs << " ms at " << c.rate;
    }
}

TEST(EnvelopeFollower, RmsOfConstantIsItsMagnitude)
{
    auto f = makeFollower(44100, EnvelopeFollower::rms, 5.0f, 50.0f);
    float e = 0.0f;
    // One second is about 200 attack times of 5 ms, so the mean square settles at 0.25 and the
    // output at its root, 0.5. Squaring drops the sign.
    for (int i = 0; i < 44100; ++i)
        e = f.processSample(-0.5f);
    EXPECT_NEAR(e, 0.5f, 1.0e-4f);
    EXPECT_NEAR(f.meanSquareState, 0.25f, 1.0e-4f);
}

TEST(EnvelopeFollower, RmsOfSineIsAmplitudeOverRootTwo)
{
    // 300 ms averages over 300 cycles of the 1 kHz sine to keep ripple small, and 96000 samples is
    // about 6.7 time constants of 14400 samples.
    auto f = makeFollower(48000, EnvelopeFollower::rms, 300.0f, 300.0f);
    float e = 0.0f;
    for (int i = 0; i < 96000; ++i)
        e = f.processSample(std::sin(2.0f * 3.14159265f * 1000.0f * (float)i / 48000.0f));
    EXPECT_NEAR(e, std::sqrt(0.5f), 0.005f);
}

TEST(EnvelopeFollower, UnusableRateBehavesAs44100)
{
    const auto reference = makeFollower(44100, EnvelopeFollower::peak, 3.0f, 30.0f);
    // Zero, negative and NaN rates must give exactly the coefficients computed at 44100.
    for (const double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
    {
        const auto f = makeFollower(rate, EnvelopeFollower::peak, 3.0f, 30.0f);
        EXPECT_EQ(f.attackCoefficient, reference.attackCoefficient) << rate;
        EXPECT_EQ(f.releaseCoefficient, reference.releaseCoefficient) << rate;
    }
}

TEST(EnvelopeFollower, NonFiniteInputDoesNotStick)
{
    for (const int mode : {EnvelopeFollower::peak, EnvelopeFollower::rms})
    {
        auto f = makeFollower(44100, mode, 1.0f, 10.0f);
        f.processSample(0.5f);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // A NaN or infinite sample must still give finite output. The 4410 samples that follow are
        // 100 ms, ten release times, after which the output must be back near 0.25.
        EXPECT_TRUE(std::isfinite(f.processSample(nan)));
        EXPECT_TRUE(std::isfinite(f.processSample(inf)));
        float e = 0.0f;
        for (int i = 0; i < 4410; ++i)
            e = f.processSample(0.25f);
        EXPECT_NEAR(e, 0.25f, 1.0e-3f) << "mode " << mode;
    }
}

TEST(EnvelopeFollower, RepeatedTimesAfterARateChangeMatchAFreshFollower)
{
    EnvelopeFollower reused;
    reused.prepare(48000.0, EnvelopeFollower::peak, 5.0f, 50.0f);
    // Setting sampleRate by hand and calling updateCoefficients must give the same non-zero
    // coefficients as a fresh prepare at 96000.
    reused.sampleRate = 96000.0;
    reused.updateCoefficients();

    EnvelopeFollower fresh;
    fresh.prepare(96000.0, EnvelopeFollower::peak, 5.0f, 50.0f);
    EXPECT_EQ(reused.attackCoefficient, fresh.attackCoefficient);
    EXPECT_EQ(reused.releaseCoefficient, fresh.releaseCoefficient);
    EXPECT_NE(reused.attackCoefficient, 0.0f);
}
