/*
 * Checks BellPair, which filters a buffer with the two bell bands passed to each process call. It
 * covers the gain measured at a frequency over several gains and Qs, the switch into a notch just
 * short of -18 dB, and which bands count as active when gains sit at or near zero. It also checks
 * that a third channel and invalid settings are left alone or stay finite.
 */
#include "plugin/BellPair.h"

#include "plugin/FrameMeasure.h"

#include <gtest/gtest.h>

namespace
{
using framemeasure::gainDbAt;

// One band under test at 1000 Hz: its gain and Q, the frequency probed, the dB expected there and
// how far off the result may be.
struct BellCase
{
    float gainDb;
    float q;
    double hz;
    double expectedDb;
    double tolerance;
};

class BellPairGain : public ::testing::TestWithParam<BellCase>
{
};

TEST_P(BellPairGain, GainAtFrequency)
{
    const auto c = GetParam();
    BellPair bells;
    bells.prepare(48000.0);
    // The band under test goes second; the first sits at 0 dB, so only the second shapes the
    // response.
    const BellPair::Band band{1000.0f, c.gainDb, c.q};
    const BellPair::Band flat{5000.0f, 0.0f, 0.9f};
    auto run = [&](juce::AudioBuffer<float>& b) { bells.process(b, flat, band); };
    EXPECT_NEAR(gainDbAt(c.hz, 48000.0, run), c.expectedDb, c.tolerance);
}

// At 12 kHz, far above a band with Q 4, the response is flat within 0.05 dB. At -17.95 dB the
// result may land anywhere from -140 to -60 dB, and a -18 dB band at 1000 Hz costs between 0 and 2
// dB at 4000 Hz.
INSTANTIATE_TEST_SUITE_P(
    Bands, BellPairGain,
    ::testing::Values(BellCase{6.0f, 0.9f, 1000.0, 6.0, 0.02}, BellCase{-12.0f, 2.0f, 1000.0, -12.0, 0.02},
                      BellCase{18.0f, 8.0f, 1000.0, 18.0, 0.05}, BellCase{6.0f, 4.0f, 12000.0, 0.0, 0.05},
                      BellCase{-17.9f, 0.9f, 1000.0, -17.9, 0.05},
                      // -17.95 dB and below: a notch, far deeper than the gain
                      BellCase{-17.95f, 0.9f, 1000.0, -100.0, 40.0}, BellCase{-18.0f, 0.9f, 4000.0, -1.0, 1.0}));

// Gains of plus or minus 0.00009 dB count as zero and leave the buffer bit for bit. Once both
// bands are live, a call with both gains at 0 keeps both flags set, while a call with only band 0
// at 0 clears just its flag.
TEST(BellPair, BandsAtZeroAreSkippedAndKeepTheirFlags)
{
    BellPair bells;
    bells.prepare(44100.0);
    auto in = framemeasure::noise(2, 512, 8);
    auto out = in;
    bells.process(out, {1000.0f, 0.00009f, 1.0f}, {3000.0f, -0.00009f, 1.0f});
    EXPECT_TRUE(framemeasure::identical(in, out, 0));
    EXPECT_FALSE(bells.isBandActive(0));

    bells.process(out, {1000.0f, 3.0f, 1.0f}, {3000.0f, -3.0f, 1.0f});
    EXPECT_TRUE(bells.isBandActive(0) && bells.isBandActive(1));
    bells.process(out, {1000.0f, 0.0f, 1.0f}, {3000.0f, 0.0f, 1.0f});
    EXPECT_TRUE(bells.isBandActive(0) && bells.isBandActive(1));
    bells.process(out, {1000.0f, 0.0f, 1.0f}, {3000.0f, 2.0f, 1.0f});
    EXPECT_FALSE(bells.isBandActive(0));
    EXPECT_TRUE(bells.isBandActive(1));
}

// A rate of 0, NaN frequency and Q, and a 90 kHz band at -30 dB with Q 0 must all give finite
// samples, and channel index 2 must pass through bit for bit.
TEST(BellPair, ThirdChannelIsNotFilteredAndBadValuesStayFinite)
{
    BellPair bells;
    bells.prepare(0.0);
    auto b = framemeasure::noise(3, 512, 9);
    const auto original = b;
    bells.process(b, {std::nanf(""), 6.0f, std::nanf("")}, {90000.0f, -30.0f, 0.0f});
    EXPECT_TRUE(framemeasure::identical(b, original, 2));
    EXPECT_TRUE(framemeasure::allFinite(b));
}
} // namespace
