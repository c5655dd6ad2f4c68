/*
 * Tests the mono state variable filter. Magnitude responses are measured from impulse responses
 * for each mode. The tests also cover the linear coefficient ramps and exact pass-through for
 * out-of-range modes. They check that block processing is bit exact to per-sample processing. They
 * cover clamping of Q, frequency, sample rate and smoothing length. Filters are always configured
 * first and prepared last, and many checks read public members such as g, kNow, a1, gRamp and the
 * integrator states directly.
 */
#include "dsp/filters/StateVariableFilter.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cstring>

using cmz::dsp::StateVariableFilter;
using cmz::test::impulseResponse;
using cmz::test::magnitudeDbAt;

namespace
{
// Mode, cutoff, Q and gain go in before prepare, the order used throughout these tests.
StateVariableFilter makeFilter(double rate, int mode, float hz, float q, float gainDb = 0.0f)
{
    StateVariableFilter f;
    f.setMode(mode);
    f.setCutoffAndQ(hz, q);
    f.setGainDecibels(gainDb);
    f.prepare(rate);
    return f;
}

// The filter is taken by value, so each measurement starts from the state as built and the
// caller's object is not advanced.
std::vector<float> responseOf(StateVariableFilter f, int length = 32768)
{
    return impulseResponse([&f](float x) { return f.processSample(x); }, length);
}

// One row per magnitude check; tolerance is per row because corner points are held to 0.01 dB and
// flat regions to 0.001 dB.
struct MagnitudeCase
{
    const char* what;
    double rate;
    int mode;
    float hz;
    float q;
    float gainDb;
    double probeHz; // -1: half the rate
    double expectedDb;
    double toleranceDb;
};

// 10·log10(0.5), the level of a lowpass with Q = 1/√2 at its cutoff.
constexpr double minus3dB = -3.0102999566;

// Bandpass centre gain equals Q, so Q 2 gives 20·log10 2 ≈ 6.0206 dB. Peak centre is 2Q, so Q
// 0.7071 gives about 1.414, or 3.0103 dB. Shelves sit at half their dB gain at the corner, so 12
// dB reads 6.
const MagnitudeCase magnitudeCases[] = {
    {"lowpass cutoff 100 Hz", 44100, StateVariableFilter::lowpass, 100, 0.70710677f, 0, 100, minus3dB, 0.01},
    {"lowpass cutoff 1 kHz", 44100, StateVariableFilter::lowpass, 1000, 0.70710677f, 0, 1000, minus3dB, 0.01},
    {"lowpass cutoff 10 kHz", 48000, StateVariableFilter::lowpass, 10000, 0.70710677f, 0, 10000, minus3dB, 0.01},
    {"lowpass cutoff 18 kHz at 96k", 96000, StateVariableFilter::lowpass, 18000, 0.70710677f, 0, 18000, minus3dB, 0.01},
    {"lowpass passband", 44100, StateVariableFilter::lowpass, 1000, 0.70710677f, 0, 0, 0.0, 0.001},
    {"highpass cutoff", 44100, StateVariableFilter::highpass, 2000, 0.70710677f, 0, 2000, minus3dB, 0.01},
    {"highpass at half rate", 44100, StateVariableFilter::highpass, 2000, 0.70710677f, 0, -1, 0.0, 0.001},
    {"bandpass centre is Q", 44100, StateVariableFilter::bandpass, 1000, 2.0f, 0, 1000, 6.0206, 0.01},
    {"normalised bandpass centre", 44100, StateVariableFilter::bandpassNormalised, 1000, 4.0f, 0, 1000, 0.0, 0.01},
    {"peak centre is 2Q", 44100, StateVariableFilter::peak, 1000, 0.70710677f, 0, 1000, 3.0103, 0.01},
    {"low shelf +12 dB at 0 Hz", 44100, StateVariableFilter::lowShelf, 500, 0.70710677f, 12, 0, 12.0, 0.001},
    {"low shelf -9 dB at 0 Hz", 48000, StateVariableFilter::lowShelf, 300, 0.70710677f, -9, 0, -9.0, 0.001},
    {"low shelf half gain at corner", 44100, StateVariableFilter::lowShelf, 500, 0.70710677f, 12, 500, 6.0, 0.01},
    {"low shelf leaves highs", 44100, StateVariableFilter::lowShelf, 200, 0.70710677f, 12, -1, 0.0, 0.001},
    {"high shelf +12 dB at half rate", 44100, StateVariableFilter::highShelf, 3000, 0.70710677f, 12, -1, 12.0, 0.001},
    {"high shelf -6 dB at half rate", 96000, StateVariableFilter::highShelf, 3000, 0.70710677f, -6, -1, -6.0, 0.001},
    {"high shelf half gain at corner", 44100, StateVariableFilter::highShelf, 3000, 0.70710677f, -12, 3000, -6.0, 0.01},
    {"high shelf leaves lows", 44100, StateVariableFilter::highShelf, 3000, 0.70710677f, 12, 0, 0.0, 0.001},
    {"bell +9 dB at centre", 44100, StateVariableFilter::bell, 2500, 1.5f, 9, 2500, 9.0, 0.01},
    {"bell -12 dB at centre", 48000, StateVariableFilter::bell, 800, 0.7f, -12, 800, -12.0, 0.01},
    {"bell leaves 0 Hz", 44100, StateVariableFilter::bell, 2500, 1.5f, 9, 0, 0.0, 0.001},
};

class SvfMagnitude : public ::testing::TestWithParam<MagnitudeCase>
{
};
} // namespace

TEST_P(SvfMagnitude, MatchesExpectedGain)
{
    const MagnitudeCase& c = GetParam();
    const auto response = responseOf(makeFilter(c.rate, c.mode, c.hz, c.q, c.gainDb));
    // A probe of −1 means half the rate, for example 22050 Hz at 44100.
    const double probe = c.probeHz < 0 ? c.rate * 0.5 : c.probeHz;
    EXPECT_NEAR(magnitudeDbAt(response, probe, c.rate), c.expectedDb, c.toleranceDb) << c.what;
}

INSTANTIATE_TEST_SUITE_P(StateVariableFilter, SvfMagnitude, ::testing::ValuesIn(magnitudeCases));

TEST(StateVariableFilter, NotchIsDeepAtCentre)
{
    for (const float q : {0.5f, 0.70710677f, 4.0f})
    {
        // A longer 65536-sample response gives the resolution to see a notch deeper than −80 dB,
        // while 0 Hz and half the rate stay at unity.
        const auto response = responseOf(makeFilter(44100, StateVariableFilter::notch, 1000, q), 65536);
        EXPECT_LT(magnitudeDbAt(response, 1000, 44100), -80.0) << "q " << q;
        EXPECT_NEAR(magnitudeDbAt(response, 0, 44100), 0.0, 0.001);
        EXPECT_NEAR(magnitudeDbAt(response, 22050, 44100), 0.0, 0.001);
    }
}

TEST(StateVariableFilter, AllpassIsFlat)
{
    for (const float hz : {80.0f, 1000.0f, 12000.0f})
        for (const float q : {0.3f, 0.70710677f, 5.0f})
        {
            const auto response = responseOf(makeFilter(48000, StateVariableFilter::allpass, hz, q), 16384);
            // Probes step by a factor of 1.5 from 20 Hz (20, 30, 45 and so on) up to just below
            // 24000.
            for (double probe = 20.0; probe < 24000.0; probe *= 1.5)
                EXPECT_NEAR(magnitudeDbAt(response, probe, 48000), 0.0, 0.001)
                    << hz << " Hz, q " << q << " at " << probe;
        }
}

TEST(StateVariableFilter, GainModesAtZeroDbPassInputUnchanged)
{
    juce::Random random(7);
    const auto input = cmz::test::noise(2048, random);
    // At 0 dB the shelves and bell must return the input bit for bit, not just closely.
    for (const int mode : {StateVariableFilter::lowShelf, StateVariableFilter::highShelf, StateVariableFilter::bell})
    {
        auto f = makeFilter(44100, mode, 700, 0.9f, 0.0f);
        auto output = input;
        f.processBlock(output.data(), (int)output.size());
        EXPECT_EQ(0, std::memcmp(output.data(), input.data(), input.size() * sizeof(float))) << "mode " << mode;
    }
}

TEST(StateVariableFilter, ModeOutsideTheTenPassesThrough)
{
    juce::Random random(11);
    const auto input = cmz::test::noise(1024, random);
    // Modes −1, 10 and 12345 are outside 0 to 9, so both the block and per-sample paths return the
    // input exactly. Switching back to lowpass must then change the output and keep it finite.
    for (const int mode : {-1, 10, 12345})
    {
        auto f = makeFilter(44100, StateVariableFilter::lowpass, 300, 0.7f);
        f.setMode(mode);
        auto block = input;
        f.processBlock(block.data(), (int)block.size());
        EXPECT_EQ(0, std::memcmp(block.data(), input.data(), input.size() * sizeof(float))) << "mode " << mode;
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(f.processSample(input[i]), input[i]);

        // Back in range the filter works again.
        f.setMode(StateVariableFilter::lowpass);
        block = input;
        f.processBlock(block.data(), (int)block.size());
        EXPECT_TRUE(cmz::test::allFinite(block.data(), (int)block.size()));
        EXPECT_NE(0, std::memcmp(block.data(), input.data(), input.size() * sizeof(float)));
    }
}

TEST(StateVariableFilter, SilenceInGivesSilenceOut)
{
    for (int mode = 0; mode < 10; ++mode)
    {
        auto f = makeFilter(44100, mode, 1000, 0.7f, 6.0f);
        // The second setCutoffAndQ starts a ramp, so silence must stay exactly zero in every mode
        // even while coefficients glide.
        f.setCutoffAndQ(3000, 2.0f); // with a ramp running
        std::vector<float> block(1024, 0.0f);
        f.processBlock(block.data(), (int)block.size());
        for (float s : block)
            ASSERT_EQ(s, 0.0f) << "mode " << mode;
    }
}

TEST(StateVariableFilter, CoefficientRampsLastFiveMilliseconds)
{
    // Step counts are 5 ms at each rate: 240 at 48000, 480 at 96000, and 220 at 44100, where 5 ms
    // is 220.5 samples.
    for (const auto [rate, steps] : {std::pair{44100.0, 220}, std::pair{48000.0, 240}, std::pair{96000.0, 480}})
    {
        auto f = makeFilter(rate, StateVariableFilter::lowpass, 1000, 0.7f);
        ASSERT_FALSE(f.isRamping());
        const float gFrom = f.gRamp.getCurrentValue();
        f.setCutoffAndQ(4000, 0.7f);
        // Right after setCutoffAndQ, g holds the new target while gRamp still starts at the old
        // value.
        const float gTo = f.g;
        for (int n = 1; n <= steps; ++n)
        {
            ASSERT_TRUE(f.isRamping()) << rate << " Hz, sample " << n;
            f.processSample(0.0f);
            // Halfway through, the ramp value is the mean of start and end, which shows the glide
            // is linear; the tolerance scales with gTo.
            if (n == steps / 2)
                EXPECT_NEAR(f.gRamp.getCurrentValue(), 0.5f * (gFrom + gTo), 1.0e-5f * gTo); // linear
        }
        EXPECT_FALSE(f.isRamping()) << rate;
        // After the last step the ramp sits exactly on the target, not merely near it.
        EXPECT_EQ(f.gRamp.getCurrentValue(), gTo);
    }
}

TEST(StateVariableFilter, UnchangedSettingsStartNoRamp)
{
    auto f = makeFilter(44100, StateVariableFilter::bell, 1234.5f, 1.3f, -4.5f);
    // Handing in the same cutoff, Q, gain and mode as the filter was built with must not start a
    // ramp.
    f.setCutoffAndQ(1234.5f, 1.3f);
    f.setGainDecibels(-4.5f);
    f.setMode(StateVariableFilter::bell);
    EXPECT_FALSE(f.isRamping());
}

TEST(StateVariableFilter, ZeroSmoothingJumpsToNewSettings)
{
    StateVariableFilter f;
    // Zero smoothing skips the ramp entirely; after snapToTargets the coefficients must equal
    // those of a freshly built filter.
    f.smoothingSeconds = 0.0;
    f.setMode(StateVariableFilter::allpass);
    f.prepare(44100);
    f.setCutoffAndQ(5000, 2.0f);
    EXPECT_FALSE(f.isRamping());
    f.snapToTargets();
    const auto expected = makeFilter(44100, StateVariableFilter::allpass, 5000, 2.0f);
    EXPECT_EQ(f.a1, expected.a1);
    EXPECT_EQ(f.kNow, expected.kNow);
}

TEST(StateVariableFilter, BlockPathIsBitExactToPerSamplePath)
{
    juce::Random random(1234);
    const auto input = cmz::test::noise(6000, random);
    const int blockSizes[] = {1, 3, 4, 5, 64, 127, 500, 1000};

    // Mode 42 adds the pass-through path to the ten real modes.
    for (const int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 42})
    {
        auto perSample = makeFilter(44100, mode, 800, 0.9f, 5.0f);
        auto block = perSample;
        std::vector<float> a(input), b(input);

        // Changes happen at 1500 (a ramp ending inside a block) and 3100 (cutoff, Q and gain
        // together). For mode 2 only, a switch to high shelf happens at 4200. Each change is
        // applied before sample at is processed, in both paths.
        auto change = [mode](StateVariableFilter& f, int at)
        {
            if (at == 1500)
                f.setCutoffAndQ(3000, 0.9f); // ramp ending inside a block
            if (at == 3100)
            {
                f.setCutoffAndQ(150, 3.0f);
                f.setGainDecibels(-8.0f);
            }
            if (at == 4200 && mode == 2)
                f.setMode(StateVariableFilter::highShelf);
        };

        int pos = 0, blockIndex = 0;
        while (pos < (int)input.size())
        {
            // Block sizes cycle through the eight entries, and any block crossing a change point
            // is cut there. This way the block path meets every change at the same sample as the
            // per-sample path.
            int n = std::min(blockSizes[blockIndex++ % 8], (int)input.size() - pos);
            for (const int at : {1500, 3100, 4200}) // split blocks at the change points
                if (pos < at && pos + n > at)
                    n = at - pos;
            // Called at each block start, but it acts only when pos equals a change point, which
            // the splitting guarantees.
            change(block, pos);
            block.processBlock(b.data() + pos, n);
            for (int i = pos; i < pos + n; ++i)
            {
                change(perSample, i);
                a[(size_t)i] = perSample.processSample(a[(size_t)i]);
            }
            pos += n;
        }
        EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << "mode " << mode;
        // The integrator states must match as well as the outputs, so later blocks would also
        // agree.
        EXPECT_EQ(perSample.ic1eq, block.ic1eq);
        EXPECT_EQ(perSample.ic2eq, block.ic2eq);
    }
}

TEST(StateVariableFilter, TinyQGivesMaximumDamping)
{
    // Q of 1e-4, zero, negative or NaN all give damping k capped at 10000. Q of 2e-4 gives k = 1/Q
    // = 5000, below the cap.
    for (const float q : {1.0e-4f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        auto f = makeFilter(44100, StateVariableFilter::lowpass, 1000, q);
        EXPECT_EQ(f.kNow, 10000.0f) << q;
    }
    EXPECT_NEAR(makeFilter(44100, 0, 1000, 2.0e-4f).kNow, 5000.0f, 0.01f);
}

TEST(StateVariableFilter, UnusableSampleRateBehavesAs44100)
{
    const auto reference = responseOf(makeFilter(44100, StateVariableFilter::bell, 900, 1.0f, 6.0f), 512);
    // Zero, negative and NaN rates fall back to 44100: sampleRate reads 44100 and the response
    // equals the 44100 reference exactly.
    for (const double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()})
    {
        auto f = makeFilter(rate, StateVariableFilter::bell, 900, 1.0f, 6.0f);
        EXPECT_EQ(f.sampleRate, 44100.0);
        EXPECT_EQ(responseOf(f, 512), reference) << rate;
    }
}

TEST(StateVariableFilter, FrequencyIsKeptInUsableRange)
{
    struct Case
    {
        double rate;
        float hz;
        float expectedHz;
    };
    // The upper cap is 0.49 of the rate, so 20000 Hz at 22050 becomes 10804.5 and infinity becomes
    // 47040 at 96000. Zero, negative, 3 Hz and NaN all become the 10 Hz floor.
    const Case cases[] = {{22050, 20000, 0.49f * 22050},
                          {44100, 1.0e9f, 0.49f * 44100},
                          {44100, 0, 10},
                          {48000, -100, 10},
                          {48000, 3, 10},
                          {48000, std::numeric_limits<float>::quiet_NaN(), 10},
                          {96000, std::numeric_limits<float>::infinity(), 0.49f * 96000}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(cmz::dsp::clampFilterFrequency(c.hz, c.rate), c.expectedHz) << c.hz << " at " << c.rate;
        // A response built from the raw frequency must equal one built from the clamped value,
        // showing the filter itself applies the clamp.
        const auto clamped = responseOf(makeFilter(c.rate, StateVariableFilter::lowpass, c.hz, 0.7f), 4096);
        const auto reference = responseOf(makeFilter(c.rate, StateVariableFilter::lowpass, c.expectedHz, 0.7f), 4096);
        EXPECT_EQ(clamped, reference) << c.hz << " at " << c.rate;
    }
}

TEST(StateVariableFilter, BadSettingsStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    juce::Random random(99);
    const auto input = cmz::test::noise(8192, random);

    for (int mode = 0; mode < 10; ++mode)
        for (const float q : {0.0f, 1.0e-9f, 1000.0f, inf, nan})
            for (const float db : {-1000.0f, -inf, 0.0f, 60.0f, inf, nan})
            {
                // 15000 Hz at 22050 lies above half the rate, and every combination of zero, tiny,
                // huge, infinite or NaN Q with extreme, infinite or NaN gain must still give
                // finite output.
                auto f = makeFilter(22050, mode, 15000, q, db);
                auto out = input;
                f.processBlock(out.data(), (int)out.size());
                // Owners may write the prewarped coefficient directly; nonsense there is caught too.
                f.prewarpedG = (mode % 2 == 0) ? -1.0f : nan;
                // Even modes write −1 and odd modes NaN into prewarpedG, and updateCoefficients
                // rebuilds from that value before the second block.
                f.updateCoefficients();
                f.processBlock(out.data(), (int)out.size());
                ASSERT_TRUE(cmz::test::allFinite(out.data(), (int)out.size())) << mode << " " << q << " " << db;
            }
}

TEST(StateVariableFilter, OddSmoothingLengthsStayUsable)
{
    // Negative, NaN and huge smoothing lengths must still let a ramped filter produce finite
    // output from a constant 0.25 input.
    for (const double seconds : {-1.0, std::numeric_limits<double>::quiet_NaN(), 1.0e12})
    {
        StateVariableFilter f;
        f.smoothingSeconds = seconds;
        f.prepare(48000);
        f.setCutoffAndQ(2000, 0.7f);
        std::vector<float> block(512, 0.25f);
        f.processBlock(block.data(), (int)block.size());
        EXPECT_TRUE(cmz::test::allFinite(block.data(), (int)block.size())) << seconds;
    }
}

// A setting handed in again after the rate changed must be worked out for the new rate, not taken from the old one.
TEST(StateVariableFilter, RepeatedSettingAfterARateChangeMatchesAFreshFilter)
{
    // Prepared at 48000 and then at 96000, with the same setting handed in again after the second
    // prepare. prewarpedG, gainFactor, g and the first 64 impulse-response samples must equal
    // those of a filter prepared only at 96000.
    StateVariableFilter reused;
    reused.setMode(StateVariableFilter::bell);
    reused.prepare(48000.0);
    reused.setCutoffAndQ(3000.0f, 2.0f);
    reused.setGainDecibels(6.0f);
    reused.prepare(96000.0);
    reused.setCutoffAndQ(3000.0f, 2.0f);
    reused.setGainDecibels(6.0f);
    reused.snapToTargets();

    StateVariableFilter fresh;
    fresh.setMode(StateVariableFilter::bell);
    fresh.prepare(96000.0);
    fresh.setCutoffAndQ(3000.0f, 2.0f);
    fresh.setGainDecibels(6.0f);
    fresh.snapToTargets();

    EXPECT_EQ(reused.prewarpedG, fresh.prewarpedG);
    EXPECT_EQ(reused.gainFactor, fresh.gainFactor);
    EXPECT_EQ(reused.g, fresh.g);
    for (int i = 0; i < 64; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        ASSERT_EQ(reused.processSample(x), fresh.processSample(x)) << i;
    }
}
