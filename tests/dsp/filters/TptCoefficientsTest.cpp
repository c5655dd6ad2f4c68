/*
 * Checks the Butterworth coefficients of a two-state filter section by feeding a unit impulse
 * through process and measuring the high, band and low responses with magnitudeDbAt. responsesOf
 * carries s1 and s2 from zero across calls, so each vector is the section's impulse response. The
 * tests check the -3 dB points, the unity pass bands and the allpass sum, compare g, k and a with
 * their closed forms, and check that rate and cutoff values outside the usable range are clamped.
 */
#include "dsp/filters/TptCoefficients.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using cmz::dsp::TptCoefficients;

namespace
{
// Impulse responses of the three outputs of one section.
struct Responses
{
    std::vector<float> high, band, low;
};

Responses responsesOf(const TptCoefficients& c, int length = 16384)
{
    Responses r;
    // Both states start at zero and are updated by each process call, so with input 1 at n = 0 and
    // 0 afterwards every output is a pure impulse response.
    float s1 = 0.0f, s2 = 0.0f;
    for (int n = 0; n < length; ++n)
    {
        const auto out = c.process(n == 0 ? 1.0f : 0.0f, s1, s2);
        r.high.push_back(out.high);
        r.band.push_back(out.band);
        r.low.push_back(out.low);
    }
    return r;
}
} // namespace

TEST(TptCoefficients, ButterworthSectionIsMinus3dBAtCutoff)
{
    for (const auto [rate, hz] :
         {std::pair{44100.0, 250.0f}, std::pair{48000.0, 2500.0f}, std::pair{96000.0, 12000.0f}})
    {
        TptCoefficients c;
        c.setButterworth(rate, hz);
        const auto r = responsesOf(c);
        EXPECT_NEAR(cmz::test::magnitudeDbAt(r.low, hz, rate), -3.0103, 0.01) << hz;
        EXPECT_NEAR(cmz::test::magnitudeDbAt(r.high, hz, rate), -3.0103, 0.01) << hz;
        // Low-pass at DC and high-pass at Nyquist (rate × 0.5) must pass at unity, 0 dB.
        EXPECT_NEAR(cmz::test::magnitudeDbAt(r.low, 0.0, rate), 0.0, 0.001);
        EXPECT_NEAR(cmz::test::magnitudeDbAt(r.high, rate * 0.5, rate), 0.0, 0.001);
    }
}

TEST(TptCoefficients, LowMinusRootTwoBandPlusHighIsAllpass)
{
    TptCoefficients c;
    c.setButterworth(48000.0, 1000.0f);
    const auto r = responsesOf(c);
    std::vector<float> allpass(r.low.size());
    for (size_t i = 0; i < allpass.size(); ++i)
        allpass[i] = r.low[i] - c.k * r.band[i] + r.high[i];
    // The probes double from 30 Hz: 30, 60, …, 15360 Hz, ten in all, since 30720 is past 24000.
    for (double probe = 30.0; probe < 24000.0; probe *= 2.0)
        EXPECT_NEAR(cmz::test::magnitudeDbAt(allpass, probe, 48000.0), 0.0, 0.001) << probe;
}

TEST(TptCoefficients, CoefficientsFollowTheirDefinition)
{
    TptCoefficients c;
    c.setButterworth(44100.0, 1000.0f);
    // For 1 kHz at 44.1 kHz: g = tan(π·1000/44100) ≈ tan(0.0712) ≈ 0.0714.
    const double g = std::tan(3.141592653589793 * 1000.0 / 44100.0);
    EXPECT_EQ(c.g, static_cast<float>(g));
    EXPECT_EQ(c.k, 1.4142135f);
    EXPECT_NEAR(c.a, 1.0 / (1.0 + 1.4142135 * g + g * g), 1.0e-7);
}

TEST(TptCoefficients, CutoffIsKeptInUsableRange)
{
    struct Case
    {
        double rate;
        float hz;
        double rateUsed;
        float hzUsed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A cutoff above 0.49 × rate (15000 > 10804.5 at 22050) is clamped to it. A zero or NaN cutoff
    // becomes 10 Hz, and a zero rate falls back to 44100.
    for (const Case c : {Case{22050, 15000, 22050, 0.49f * 22050}, Case{44100, 0, 44100, 10},
                         Case{0, 1000, 44100, 1000}, Case{48000, nan, 48000, 10}})
    {
        TptCoefficients got, expected;
        got.setButterworth(c.rate, c.hz);
        expected.setButterworth(c.rateUsed, c.hzUsed);
        // The clamped result must equal, bit for bit, the coefficients set directly from the
        // in-range values.
        EXPECT_EQ(got.g, expected.g) << c.hz << " at " << c.rate;
        EXPECT_EQ(got.a, expected.a);
        EXPECT_GT(got.g, 0.0f);
        EXPECT_TRUE(std::isfinite(got.g));
    }
}
