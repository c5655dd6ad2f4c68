/*
 * Tests the high-pass/low-pass bank against the ideal prewarped Butterworth response for each
 * slope. It also checks the shelf gains, bit-exact pass-through when a side is inactive, how slope
 * values round, stage restarts when the slope changes, channel handling, resonance, and stability
 * above the usable range. Each test prepares a bank at a sample rate and calls process with the
 * buffer, then the high-pass and low-pass frequencies, their two slopes, and each side's resonance
 * and shelf gain in turn. The FrameMeasure helpers measure the output.
 */
#include "plugin/HpLpFilterBank.h"

#include "plugin/FrameMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using framemeasure::gainDbAt;

// One row per slope test; order is the Butterworth order each slope should match: 2, 4 or 8 for
// slope12, slope24 and slope48.
struct SlopeCase
{
    const char* name;
    bool highPass;
    int slope;
    int order; // Butterworth order of the cascade
    double cutoff;
    double sampleRate;
};

class HpLpSlope : public ::testing::TestWithParam<SlopeCase>
{
};

// The trapezoidal filters are bilinear transforms prewarped at the cut-off: a Butterworth cascade of
// order n has |H|^2 = 1 / (1 + W^2n) (low-pass) with W = tan(pi f / fs) / tan(pi fc / fs).
double butterworthDb(const SlopeCase& c, double hz)
{
    // For example, a second-order low-pass at 1 kHz and 48 kHz measured at 2 kHz gives W =
    // tan(π·2000/48000)/tan(π·1000/48000) ≈ 2.009 and W^4 ≈ 16.28. That is about -12.38 dB,
    // against -12.30 dB for the analog filter.
    const double w =
        std::tan(framemeasure::pi * hz / c.sampleRate) / std::tan(framemeasure::pi * c.cutoff / c.sampleRate);
    // The high-pass mirrors the low-pass with W replaced by 1/W, so at the cut-off both give
    // -10·log10(2) = -3.0103 dB.
    const double ratio = c.highPass ? 1.0 / w : w;
    return -10.0 * std::log10(1.0 + std::pow(ratio, 2.0 * c.order));
}

TEST_P(HpLpSlope, MatchesTheButterworthResponse)
{
    const auto c = GetParam();
    HpLpFilterBank bank;
    bank.prepare(c.sampleRate);
    auto run = [&](juce::AudioBuffer<float>& b)
    {
        // The unused side sits at 20 Hz or 20 kHz, settings the inactive-sides test expects to
        // leave the signal untouched, so only the tested side shapes the response.
        bank.process(b, c.highPass ? float(c.cutoff) : 20.0f, c.highPass ? 20000.0f : float(c.cutoff),
                     c.highPass ? c.slope : 0, c.highPass ? 0 : c.slope, 0.70710677f, 0.0f, 0.70710677f, 0.0f);
    };
    // One octave into the stop band, and three octaves into the pass band.
    const double beyond = c.highPass ? c.cutoff / 2.0 : c.cutoff * 2.0;
    const double within = c.highPass ? c.cutoff * 8.0 : c.cutoff / 8.0;
    EXPECT_NEAR(gainDbAt(c.cutoff, c.sampleRate, run), -3.0103, 0.02);
    EXPECT_NEAR(gainDbAt(beyond, c.sampleRate, run), butterworthDb(c, beyond), 0.05);
    EXPECT_NEAR(gainDbAt(within, c.sampleRate, run), butterworthDb(c, within), 0.02);
    // One octave further out the cascade falls by about 6 dB per order (12, 24 or 48 dB per octave; a
    // little more towards half the rate, where the bilinear transform compresses the frequency axis).
    const double octaveOut = c.highPass ? c.cutoff / 4.0 : c.cutoff * 4.0;
    const double fall = gainDbAt(beyond, c.sampleRate, run) - gainDbAt(octaveOut, c.sampleRate, run);
    EXPECT_NEAR(fall, butterworthDb(c, beyond) - butterworthDb(c, octaveOut), 0.1);
    // 6 dB per order means 12, 24 or 48 dB, with a tolerance of 0.4, 0.8 or 1.6 dB.
    EXPECT_NEAR(fall, 6.0 * c.order, 0.2 * c.order);
}

INSTANTIATE_TEST_SUITE_P(Slopes, HpLpSlope,
                         ::testing::Values(SlopeCase{"HighPass12", true, HpLpFilterBank::slope12, 2, 800.0, 48000.0},
                                           SlopeCase{"HighPass24", true, HpLpFilterBank::slope24, 4, 800.0, 48000.0},
                                           SlopeCase{"HighPass48", true, HpLpFilterBank::slope48, 8, 800.0, 44100.0},
                                           SlopeCase{"LowPass12", false, HpLpFilterBank::slope12, 2, 1000.0, 48000.0},
                                           SlopeCase{"LowPass24", false, HpLpFilterBank::slope24, 4, 1000.0, 96000.0},
                                           SlopeCase{"LowPass48", false, HpLpFilterBank::slope48, 8, 1000.0, 48000.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HpLpFilterBank, ShelvesReachTheirGainAndHalfOfItAtTheCorner)
{
    HpLpFilterBank bank;
    bank.prepare(48000.0);
    auto lowShelf = [&](juce::AudioBuffer<float>& b)
    { bank.process(b, 1000.0f, 20000.0f, HpLpFilterBank::shelf, 0, 0.70710677f, -9.0f, 0.70710677f, 0.0f); };
    // 20 Hz is measured over a full second so that the sum spans 20 whole cycles of the slow tone.
    EXPECT_NEAR(gainDbAt(20.0, 48000.0, lowShelf, 2, 256, 0.25, 1.0), -9.0, 0.05);
    // At the corner the shelf gives half its gain in dB: -9 dB becomes -4.5 dB.
    EXPECT_NEAR(gainDbAt(1000.0, 48000.0, lowShelf), -4.5, 0.05);
    EXPECT_NEAR(gainDbAt(15000.0, 48000.0, lowShelf), 0.0, 0.05);

    HpLpFilterBank bank2;
    bank2.prepare(48000.0);
    auto highShelf = [&](juce::AudioBuffer<float>& b)
    { bank2.process(b, 20.0f, 2000.0f, 0, HpLpFilterBank::shelf, 0.70710677f, 0.0f, 0.70710677f, 6.0f); };
    EXPECT_NEAR(gainDbAt(20000.0, 48000.0, highShelf), 6.0, 0.1);
    EXPECT_NEAR(gainDbAt(2000.0, 48000.0, highShelf), 3.0, 0.05);
    EXPECT_NEAR(gainDbAt(50.0, 48000.0, highShelf), 0.0, 0.05);
}

TEST(HpLpFilterBank, InactiveSidesLeaveTheBufferBitExact)
{
    struct Case
    {
        float hp, lp;
        int hpSlope, lpSlope;
        float hpShelf, lpShelf;
    };
    // The cases are: the parameter defaults; both sides at the ends of the range; frequencies past
    // the ends, with -6 dB shelf gains that cannot act because neither slope is a shelf; shelf
    // gains of ±0.00009 dB that must count as zero; and NaN frequencies.
    const Case cases[] = {
        {80.0f, 5000.0f, HpLpFilterBank::shelf, HpLpFilterBank::shelf, 0.0f, 0.0f}, // the parameter defaults
        {20.0f, 20000.0f, HpLpFilterBank::slope48, HpLpFilterBank::slope48, 0.0f, 0.0f},
        {10.0f, 22000.0f, HpLpFilterBank::slope12, HpLpFilterBank::slope24, -6.0f, -6.0f},
        {500.0f, 3000.0f, HpLpFilterBank::shelf, HpLpFilterBank::shelf, 0.00009f, -0.00009f},
        {std::nanf(""), std::nanf(""), HpLpFilterBank::slope12, HpLpFilterBank::slope12, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        HpLpFilterBank bank;
        bank.prepare(44100.0);
        auto in = framemeasure::noise(2, 512, 3);
        auto out = in;
        bank.process(out, c.hp, c.lp, c.hpSlope, c.lpSlope, 0.70710677f, c.hpShelf, 0.70710677f, c.lpShelf);
        // The high-pass frequency is streamed to identify a failing case.
        EXPECT_TRUE(framemeasure::identical(in, out, 0) && framemeasure::identical(in, out, 1)) << c.hp;
    }
}

TEST(HpLpFilterBank, ShelfGainJustAwayFromZeroSwitchesTheShelfOn)
{
    HpLpFilterBank bank;
    bank.prepare(44100.0);
    auto in = framemeasure::noise(1, 512, 4);
    auto out = in;
    // 0.5 dB on a 500 Hz shelf must change the signal, so the zero threshold lies between 0.00009
    // and 0.5 dB.
    bank.process(out, 500.0f, 20000.0f, HpLpFilterBank::shelf, 0, 0.70710677f, 0.5f, 0.70710677f, 0.0f);
    EXPECT_FALSE(framemeasure::identical(in, out, 0));
}

TEST(HpLpFilterBank, SlopeValuesRoundToTheFourTypes)
{
    // Values round to the nearest index from 0 to 3 (0.6 gives slope24 and 2.4 gives shelf);
    // anything outside that, including NaN, falls back to slope12.
    EXPECT_EQ(HpLpFilterBank::slopeFromValue(0.0f), HpLpFilterBank::slope12);
    EXPECT_EQ(HpLpFilterBank::slopeFromValue(0.6f), HpLpFilterBank::slope24);
    EXPECT_EQ(HpLpFilterBank::slopeFromValue(2.4f), HpLpFilterBank::shelf);
    EXPECT_EQ(HpLpFilterBank::slopeFromValue(3.0f), HpLpFilterBank::slope48);
    EXPECT_EQ(HpLpFilterBank::slopeFromValue(4.0f), HpLpFilterBank::slope12);
    EXPECT_EQ(HpLpFilterBank::slopeFromValue(-1.0f), HpLpFilterBank::slope12);
    EXPECT_EQ(HpLpFilterBank::slopeFromValue(std::nanf("")), HpLpFilterBank::slope12);
}

// Runs 48 dB/oct on noise, then 12 dB/oct on silence long enough for the first stage to die away, then
// 48 dB/oct on an impulse; returns the impulse response.
juce::AudioBuffer<float> impulseAfterSlopeChanges(bool noiseFirst, int middleSlope)
{
    HpLpFilterBank bank;
    bank.prepare(48000.0);
    auto run = [&](juce::AudioBuffer<float>& b, int slope)
    { bank.process(b, 200.0f, 20000.0f, slope, 0, 0.70710677f, -6.0f, 0.70710677f, 0.0f); };
    // A juce::AudioBuffer is not cleared on construction, hence the explicit clear below for the
    // silent variant.
    auto first = noiseFirst ? framemeasure::noise(2, 4800, 5) : juce::AudioBuffer<float>(2, 4800);
    if (!noiseFirst)
        first.clear();
    run(first, HpLpFilterBank::slope48);
    // 100 blocks of 480 samples make 48000 samples, one second at 48 kHz.
    for (int i = 0; i < 100; ++i)
    {
        juce::AudioBuffer<float> quiet(2, 480);
        quiet.clear();
        run(quiet, middleSlope);
    }
    juce::AudioBuffer<float> impulse(2, 2048);
    impulse.clear();
    impulse.setSample(0, 0, 1.0f);
    impulse.setSample(1, 0, 1.0f);
    // Returning to 48 dB/oct brings back the stages that sat idle during the middle part, the only
    // place where the noise could still show.
    run(impulse, HpLpFilterBank::slope48);
    return impulse;
}

TEST(HpLpFilterBank, SteeperSlopeStartsItsExtraStagesFromSilence)
{
    // Without the restart, the stale states of stages 2 to 4 from the noise would ring into the impulse.
    const auto withHistory = impulseAfterSlopeChanges(true, HpLpFilterBank::slope12);
    const auto clean = impulseAfterSlopeChanges(false, HpLpFilterBank::slope12);
    // A difference beyond 1e-6 means state from the noise survived into the impulse response; only
    // channel 0 is compared.
    for (int i = 0; i < clean.getNumSamples(); ++i)
        ASSERT_NEAR(withHistory.getSample(0, i), clean.getSample(0, i), 1.0e-6f) << i;
}

TEST(HpLpFilterBank, ChangeToAndFromShelfRestartsTheFirstStage)
{
    // With the shelf in the middle, even the first stage changes type, so it is expected to
    // restart from silence both on entering and on leaving the shelf.
    const auto withHistory = impulseAfterSlopeChanges(true, HpLpFilterBank::shelf);
    const auto clean = impulseAfterSlopeChanges(false, HpLpFilterBank::shelf);
    for (int i = 0; i < clean.getNumSamples(); ++i)
        ASSERT_NEAR(withHistory.getSample(0, i), clean.getSample(0, i), 1.0e-6f) << i;
}

TEST(HpLpFilterBank, FiltersMonoAndOnlyTheFirstTwoChannels)
{
    HpLpFilterBank stereoBank, monoBank;
    stereoBank.prepare(48000.0);
    monoBank.prepare(48000.0);
    auto three = framemeasure::noise(3, 1024, 6);
    const auto original = three;
    juce::AudioBuffer<float> mono(1, 1024);
    // The mono bank gets a copy of channel 0, so its output can be compared with the stereo bank's
    // channel 0.
    mono.copyFrom(0, 0, three, 0, 0, 1024);
    stereoBank.process(three, 300.0f, 4000.0f, 1, 3, 1.2f, 0.0f, 0.9f, 0.0f);
    monoBank.process(mono, 300.0f, 4000.0f, 1, 3, 1.2f, 0.0f, 0.9f, 0.0f);
    // Channel 2 must be left as it was, while channel 1 is filtered.
    EXPECT_TRUE(framemeasure::identical(three, original, 2));
    EXPECT_FALSE(framemeasure::identical(three, original, 1));
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(mono.getSample(0, i), three.getSample(0, i));
}

TEST(HpLpFilterBank, ResonanceRaisesThePeakAtTheCutoff)
{
    HpLpFilterBank bank;
    bank.prepare(48000.0);
    auto run = [&](juce::AudioBuffer<float>& b)
    { bank.process(b, 20.0f, 1000.0f, 0, HpLpFilterBank::slope24, 0.70710677f, 0.0f, 4.0f, 0.0f); };
    // The resonant last stage has Q 1.3065629 x 4 / 0.70710677; the first stage sits at its Butterworth Q.
    EXPECT_GT(gainDbAt(1000.0, 48000.0, run), 10.0);
}

TEST(HpLpFilterBank, FrequenciesAboveTheUsableRangeStayStable)
{
    HpLpFilterBank bank;
    // At 22050 Hz half the rate is 11025 Hz, so both 19000 and 15000 Hz lie above it, here with
    // the highest resonance of 8.
    bank.prepare(22050.0);
    auto b = framemeasure::noise(2, 4096, 7);
    bank.process(b, 19000.0f, 15000.0f, HpLpFilterBank::slope48, HpLpFilterBank::slope48, 8.0f, 0.0f, 8.0f, 0.0f);
    EXPECT_TRUE(framemeasure::allFinite(b));
    // The input noise stays within ±0.5, so a peak under 100 rules out a runaway filter while
    // still allowing resonant gain.
    EXPECT_LT(b.getMagnitude(0, 4096), 100.0f);
}
} // namespace
