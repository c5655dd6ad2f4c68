#include "dsp/modules/DrumBuss/DrumBuss.h"
#include "dsp/ModuleChecks.h"
#include "dsp/ModuleContract.h"
#include "dsp/ModuleLayoutCheck.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"
#include "support/ReferenceOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace WUMP_UNIT_ID
{

using cmz::dsp::DrumBuss;

namespace
{
const juce::String prefix = "r1_drum0_";

struct Rig
{
    ParameterTreeHost host{layoutOf<DrumBuss>(prefix)};
    DrumBuss drum;

    explicit Rig(bool oversample = false, double rate = 48000.0)
    {
        drum.bindParameters(host.tree(), prefix);
        drum.oversample2x = oversample;
        drum.prepare({rate, 512, 2});
    }

    void set(const char* suffix, float value) { ASSERT_TRUE(host.setPlainValue(prefix + suffix, value)); }

    // A clean small-signal path: no drive, "Soft" curve, fully wet.
    void clean()
    {
        set("drive", 0);
        set("distType", 0);
        set("dryWet", 100);
    }
};

// Level change in dB of a sine through the module, measured over the second half.
double gainDb(DrumBuss& drum, double hz, float amplitude)
{
    auto b = cmz::test::sineBuffer(2, 19200, hz, 48000.0, amplitude);
    cmz::test::processInPieces(drum, b, 512);
    double in = 0.0, out = 0.0;
    for (int i = 9600; i < 19200; ++i)
    {
        const double x = amplitude * std::sin(juce::MathConstants<double>::twoPi * hz * i / 48000.0);
        in += x * x;
        out += (double)b.getSample(0, i) * b.getSample(0, i);
    }
    return 10.0 * std::log10(out / in);
}

cmz::test::ModuleFactory busyDrumBuss(bool oversample)
{
    return cmz::test::boundModuleFactory<DrumBuss>(
        layoutOf<DrumBuss>(prefix), prefix,
        {{"comp", 1}, {"drive", 60}, {"crunch", 40}, {"damp", 30}, {"transients", 60}, {"boom", 40}},
        [oversample](DrumBuss& d) { d.oversample2x = oversample; });
}

// The compressor as the drum bus prepares it, at 48 kHz.
DrumBuss::Compressor preparedCompressor()
{
    DrumBuss::Compressor c;
    c.threshold = -18.0f;
    c.slope = 0.75f;
    c.kneeWidth = 6.0f;
    c.makeup = 6.0f;
    c.updateGains();
    c.follower.sampleRate = 48000.0;
    c.follower.mode = 0;
    c.follower.attackMs = 0.4343f;
    c.follower.releaseMs = 52.116f;
    c.follower.updateCoefficients();
    return c;
}
} // namespace

namespace
{
// Every distortion type and mode, the transient stage both ways, boom and its audition, compression, crunch and
// damping, partial mixes; the transients move half way.
std::vector<ChannelsApartCase> drumChannelsApart()
{
    const std::vector<std::pair<std::string, float>> settings[] = {
        {{"drive", 40}, {"distType", 1}, {"distortionMode", 1}, {"transients", -100}, {"dryWet", 40}},
        {{"drive", 70}, {"distType", 1}, {"distortionMode", 0}, {"transients", 60}, {"boom", 30}},
        {{"drive", 50}, {"distType", 2}, {"crunch", 40}, {"damp", 30}},
        {{"drive", 90}, {"distType", 0}, {"boomAudition", 1}, {"decay", 80}},
        {{"drive", 60}, {"comp", 1}, {"distType", 1}},
        {{"drive", 40}, {"distType", 1}, {"distortionMode", 1}, {"transients", -100}, {"boom", 20}, {"decay", 100}},
        {{"drive", 25}, {"distType", 1}, {"distortionMode", 1}, {"dryWet", 17}, {"output", 6}},
        {{"drive", 80}, {"distType", 0}, {"transients", 50}, {"boomAudition", 1}},
        {{"drive", 50}, {"distType", 2}, {"transients", -30}, {"damp", 40}, {"dryWet", 70}},
    };
    std::vector<ChannelsApartCase> cases;
    for (const auto& s : settings)
        cases.push_back({s, {{"transients", 20}}, {}});
    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    DrumBuss, ModuleContract,
    ::testing::Values(boundModuleCase<DrumBuss>("DrumBuss"),
                      withChannelsApart(boundModuleCase<DrumBuss>("DrumBussBaseRate",
                                                                  []
                                                                  {
                                                                      auto d = std::make_unique<DrumBuss>();
                                                                      d->oversample2x = false;
                                                                      return d;
                                                                  }),
                                        drumChannelsApart())),
    moduleContractName);

TEST(DrumBuss, LayoutHasFourteenParametersWithDistortionModeLast)
{
    Rig rig;
    EXPECT_TRUE(cmz::test::layoutMatches(rig.host, prefix,
                                         {{"trim", "Trim", 0},
                                          {"comp", "Comp", 0},
                                          {"drive", "Drive", 40},
                                          {"distType", "Distortion", 1},
                                          {"crunch", "Crunch", 0},
                                          {"damp", "Damp", 0},
                                          {"transients", "Transients", 0},
                                          {"boom", "Boom", 0},
                                          {"freq", "Freq", 50},
                                          {"decay", "Decay", 0},
                                          {"boomAudition", "Boom Audition", 0},
                                          {"dryWet", "Dry/Wet", 50},
                                          {"output", "Output", 0},
                                          {"distortionMode", "Distortion Mode", 0}}));
}

struct KneePoint
{
    float levelDb;
    float expectedGainDb; // compressor gain including the 6 dB makeup
};

// Below the knee edge (-21 dBFS) only the makeup applies; in the knee the reduction grows as
// 0.75 sqrt((over + 3) / 6) (over + 3) / 2; above it the straight 4:1 law.
TEST(DrumBuss, CompressorMakeupAndKnee)
{
    const auto kneeGain = [](float over) { return 0.75f * std::sqrt((over + 3.0f) / 6.0f) * (over + 3.0f) * 0.5f; };
    const KneePoint points[] = {
        {-40.0f, 6.0f},
        {-21.5f, 6.0f},
        {-20.0f, 6.0f - kneeGain(-2.0f)},
        {-18.0f, 6.0f - kneeGain(0.0f)}, // at the threshold: 0.7955 dB of reduction
        {-16.0f, 6.0f - kneeGain(2.0f)},
        {-15.0f, 6.0f - 0.75f * 3.0f}, // the knee meets the straight law
        {-6.0f, 6.0f - 0.75f * 12.0f},
    };
    for (const auto& p : points)
    {
        auto c = preparedCompressor();
        const float x = std::pow(10.0f, p.levelDb / 20.0f);
        float y = 0.0f;
        for (int i = 0; i < 48000; ++i)
            y = c.processSample(x, x);
        EXPECT_NEAR(20.0f * std::log10(y / x), p.expectedGainDb, 2e-4f) << "level " << p.levelDb;
        EXPECT_NEAR(c.lastGain, p.expectedGainDb - 6.0f, 2e-4f) << "level " << p.levelDb;
    }
}

TEST(DrumBuss, FastLogAndPowerApproximations)
{
    for (const float x : {1e-9f, 0.001f, 0.1f, 0.5f, 1.0f, 1.7f, 3.0f, 1000.0f})
        EXPECT_NEAR(DrumBuss::fastLog2(x), std::log2(x), 4e-6f) << x;
    for (const float r : {-20.0f, -3.3f, -1.0f, 0.0f, 0.5f, 1.0f, 2.75f, 10.0f})
        EXPECT_NEAR(DrumBuss::fastPow2(r) / std::exp2(r), 1.0f, 1e-6f) << r;
    EXPECT_TRUE(std::isfinite(DrumBuss::fastPow2(std::nanf(""))));
    EXPECT_TRUE(std::isfinite(DrumBuss::fastPow2(1e9f)));
}

// Through the whole module a quiet signal gains the compressor's 6 dB makeup.
TEST(DrumBuss, CompressorMakeupLiftsQuietSignalsBySixDb)
{
    Rig rig;
    rig.clean();
    rig.set("comp", 1);
    EXPECT_NEAR(gainDb(rig.drum, 1000.0, 0.02f), 6.0, 0.03);
    Rig off;
    off.clean();
    EXPECT_NEAR(gainDb(off.drum, 1000.0, 0.02f), 0.0, 0.03);
}

TEST(DrumBuss, DryWetZeroAtTheBaseRateReturnsTheInput)
{
    Rig rig(false);
    rig.set("dryWet", 0);
    rig.set("comp", 1);
    rig.set("crunch", 80);
    juce::Random random(2);
    juce::AudioBuffer<float> in(2, 2048);
    cmz::test::fillNoise(in, random, 0.9f);
    auto out = in;
    cmz::test::processInPieces(rig.drum, out, 512);
    EXPECT_TRUE(cmz::test::bitIdentical(in, out));
}

// With oversampling, a fully dry mix is the input through the up- and down-sampling filters alone.
TEST(DrumBuss, DryWetZeroOversampledIsTheOversamplerAlone)
{
    Rig rig(true);
    rig.set("dryWet", 0);
    juce::Random random(2);
    juce::AudioBuffer<float> in(2, 2048);
    cmz::test::fillNoise(in, random, 0.9f);
    auto out = in;
    cmz::test::processInPieces(rig.drum, out, 512);

    juce::dsp::Oversampling<float> reference(2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                             false);
    reference.initProcessing(512);
    auto expected = in;
    for (int start = 0; start < 2048; start += 512)
    {
        juce::dsp::AudioBlock<float> block(expected.getArrayOfWritePointers(), 2, (size_t)start, 512);
        reference.processSamplesUp(block);
        reference.processSamplesDown(block);
    }
    EXPECT_TRUE(cmz::test::bitIdentical(out, expected));
}

struct CurveGain
{
    int type;
    int mode;
    double expectedDb;
};

// Drive 0 and a quiet signal: "Medium"/"SoftClip" scales by 1.31304 x 0.377 (tanh is linear near
// 0); "Medium"/"Legacy" leaves samples whose limiter level stays at or below 0.5 alone; "Soft" is
// x - x^3/3, near unity; "Hard" has a small-signal slope of 0.6 x 0.6366 x 8 + 0.4 x 8.
TEST(DrumBuss, DistortionCurvesOnQuietSignals)
{
    const CurveGain cases[] = {
        {1, 1, 20.0 * std::log10(1.31304 * 0.377)},
        {1, 0, 0.0},
        {0, 0, 0.0},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.clean();
        rig.set("distType", (float)c.type);
        rig.set("distortionMode", (float)c.mode);
        EXPECT_NEAR(gainDb(rig.drum, 1000.0, 0.01f), c.expectedDb, 0.02) << c.type << "/" << c.mode;
    }
    EXPECT_NEAR(DrumBuss::shapeByType(0.001f, 2) / 0.001f, 0.6f * 0.63661975f * 8.0f + 0.4f * 8.0f, 1e-3f);
    EXPECT_EQ(DrumBuss::shapeByType(1.5f, 0), 1.0f);
    EXPECT_EQ(DrumBuss::shapeByType(-1.5f, 0), -1.0f);
    EXPECT_FLOAT_EQ(DrumBuss::shapeByType(1.0f, 0), 0.6666667f);
    EXPECT_EQ(DrumBuss::shapeByType(0.3f, 7), 0.3f);
}

// The legacy soft limiter leaves a level up to 0.5 alone and pulls a steady level e above it
// to 0.5 + 0.5 tanh(2 (e - 0.5)).
TEST(DrumBuss, SoftLimiterHoldsLevelsAboveOneHalf)
{
    cmz::dsp::EnvelopeFollower f;
    f.sampleRate = 48000.0;
    f.mode = 0;
    f.attackMs = 0.0f;
    f.releaseMs = 0.0f;
    f.updateCoefficients();
    EXPECT_EQ(DrumBuss::softLimit(0.5f, f), 0.5f);
    EXPECT_NEAR(DrumBuss::softLimit(0.9f, f), 0.5f + 0.5f * std::tanh(0.8f), 1e-6f);
    EXPECT_NEAR(DrumBuss::softLimit(-2.0f, f), -(0.5f + 0.5f * std::tanh(3.0f)), 1e-6f);
}

// Damp moves the low-pass from 18 kHz (no effect on 5 kHz) down to 250 Hz (5 kHz falls away).
TEST(DrumBuss, DampSweepsTheLowPassFrom18kHzTo250Hz)
{
    Rig open;
    open.clean();
    EXPECT_NEAR(gainDb(open.drum, 5000.0, 0.01f), 0.0, 0.05);
    Rig closed;
    closed.clean();
    closed.set("damp", 100);
    EXPECT_LT(gainDb(closed.drum, 5000.0, 0.01f), -45.0);
    EXPECT_NEAR(gainDb(closed.drum, 50.0, 0.01f), 0.0, 0.3);
}

// Boom audition: only the resonant low-pass is heard, so a 2 kHz tone all but vanishes while a
// tone at the boom frequency stays.
TEST(DrumBuss, BoomAuditionPlaysTheResonantLowPassAlone)
{
    Rig rig;
    rig.clean();
    rig.set("boomAudition", 1);
    rig.set("freq", 80);
    EXPECT_LT(gainDb(rig.drum, 2000.0, 0.01f), -55.0);
    Rig low;
    low.clean();
    low.set("boomAudition", 1);
    low.set("freq", 80);
    low.set("decay", 0);
    EXPECT_NEAR(gainDb(low.drum, 80.0, 0.01f), -3.0, 0.3);
}

// Boom adds 4 x boom of the resonant low-pass back to the signal.
TEST(DrumBuss, BoomLiftsTheLowEnd)
{
    Rig rig;
    rig.clean();
    rig.set("boom", 50);
    rig.set("decay", 0);
    rig.set("freq", 100);
    EXPECT_GT(gainDb(rig.drum, 30.0, 0.01f), 20.0 * std::log10(2.8) - 0.2);
    EXPECT_NEAR(gainDb(rig.drum, 8000.0, 0.01f), 0.0, 0.1);
}

// On a decaying hit the fast follower leads the slow one in the attack and falls below it in the
// tail: the attack is lifted for either sign of "transients", the tail lifted for positive and
// cut for negative values.
TEST(DrumBuss, TransientsShapeAttackAndTail)
{
    const auto hitLevels = [](float transients)
    {
        Rig rig;
        rig.clean();
        rig.set("transients", transients);
        juce::AudioBuffer<float> b(2, 28800);
        b.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 4800; i < 28800; ++i)
            {
                const double t = (i - 4800) / 48000.0;
                b.setSample(
                    ch, i,
                    (float)(0.3 * std::exp(-t / 0.08) * std::sin(juce::MathConstants<double>::twoPi * 1000.0 * t)));
            }
        cmz::test::processInPieces(rig.drum, b, 512);
        return std::make_pair(b.getRMSLevel(0, 4800, 480), b.getRMSLevel(0, 4800 + 9600, 9600));
    };
    const auto [attack0, tail0] = hitLevels(0);
    const auto [attackUp, tailUp] = hitLevels(100);
    const auto [attackDown, tailDown] = hitLevels(-100);
    EXPECT_GT(attackUp, attack0 * 1.3f);
    EXPECT_GT(attackDown, attack0 * 1.3f);
    EXPECT_GT(tailUp, tail0 * 1.3f);
    EXPECT_LT(tailDown, tail0 * 0.7f);
}

TEST(DrumBuss, LowRatesKeepTheDampFilterBelowNyquist)
{
    for (const double rate : {8000.0, 22050.0, 32000.0})
    {
        Rig rig(false, rate);
        rig.set("crunch", 100);
        juce::Random random(5);
        juce::AudioBuffer<float> b(2, 8192);
        cmz::test::fillNoise(b, random, 0.9f);
        cmz::test::processInPieces(rig.drum, b, 512);
        EXPECT_TRUE(cmz::test::allFinite(b)) << rate;
        EXPECT_LT(cmz::test::peakOf(b), 10.0f) << rate;
    }
}

TEST(DrumBuss, ChannelsBeyondTheSecondAreUntouched)
{
    for (bool oversample : {false, true})
        cmz::test::expectExtraChannelsUntouched(busyDrumBuss(oversample));
}

TEST(DrumBuss, LongBlocksAreProcessedInPreparedSizePieces)
{
    for (bool oversample : {false, true})
        cmz::test::expectLongBlocksMatchPreparedPieces(busyDrumBuss(oversample));
}

TEST(DrumBuss, OversampledPathCapsChannelsToThePreparedCount)
{
    cmz::test::expectOversamplerChannelsCapped(busyDrumBuss(true));
}

TEST(DrumBuss, ResetGivesIdenticalOutput)
{
    for (bool oversample : {false, true})
        cmz::test::expectResetRepeatsOutput(busyDrumBuss(oversample));
}

// The distortion curves, the soft limiter and the transient gain run on fast tanh and power stand-ins; the
// output stays within rounding (below -100 dB) of what the library functions gave.
TEST(DrumBuss, FastCurvesStayWithinRoundingOfTheLibraryFunctions)
{
    const cmz::test::ReferenceCase cases[] = {
        {"soft clip, transients down",
         {{"drive", 40}, {"distType", 1}, {"distortionMode", 1}, {"transients", -100}, {"dryWet", 40}},
         0.5f,
         {-0.457905114f,  -0.141126558f, 0.361344755f,   0.264890075f,    -0.0812208652f, 0.0498896465f,
          -0.0435526855f, 0.0600200593f, 0.0188717861f,  -0.0284821298f,  -0.052488815f,  -0.0385946445f,
          -0.0165584926f, 0.373610139f,  0.307206631f,   -0.212004229f,   -0.024739461f,  0.0410886407f,
          0.121020123f,   0.0684003532f, -0.0670203865f, -0.00645024702f, -0.001260221f,  0.0280256327f}},
        {"legacy limiter, transients up, boom",
         {{"drive", 70}, {"distType", 1}, {"distortionMode", 0}, {"transients", 60}, {"boom", 30}, {"dryWet", 100}},
         0.8f,
         {-1.32286072f,   -0.496002614f, 0.52076304f,   0.594762087f,   -0.148787037f, 0.309075654f,
          0.0451547205f,  0.269321382f,  0.118012905f,  -0.0507661849f, -0.10401243f,  -0.15376921f,
          0.00702442974f, 1.34152985f,   0.749861598f,  -0.352652639f,  0.275632232f,  0.237127721f,
          0.440013498f,   0.319234848f,  -0.159123242f, -0.0696995109f, -0.11595118f,  0.0983842537f}},
        {"hard curve, compressor, crunch",
         {{"drive", 50}, {"distType", 2}, {"comp", 1}, {"crunch", 40}, {"damp", 30}, {"dryWet", 100}},
         0.5f,
         {-0.995683014f, -0.963032901f, 1.158494f,      1.02117145f,   0.277499855f,  -0.220541f,
          -0.602981806f, 0.0153899267f, 0.336274564f,   -0.217668831f, -0.287373364f, -0.532928884f,
          -0.559687078f, 0.988328934f,  1.02087879f,    -0.92380625f,  -0.347279966f, -0.150341317f,
          0.327600002f,  0.448760897f,  -0.0931923836f, -0.577771068f, -0.211769536f, 0.060215015f}},
    };
    cmz::test::expectMatchesRecordings<Rig>(cases, [](Rig& rig, juce::AudioBuffer<float>& b) { rig.drum.process(b); });
}
} // namespace WUMP_UNIT_ID
