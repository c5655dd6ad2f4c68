/*
 * Tests the Overdrive module. It is registered with the shared ModuleContract suite, then checked
 * for its parameter layout, dry/wet bypass, tone tilt against an analytic band-pass, dynamics
 * gain, a band-pass set above Nyquist, and block, channel and reset behaviour through shared
 * helpers. The fast curves are also checked against recorded output. Rig builds a parameter host
 * from the module's layout and binds the module to it. Tests change plain values and then call
 * settle before measuring.
 */
#include "dsp/ModuleChecks.h"
#include "dsp/ModuleContract.h"
#include "dsp/ModuleLayoutCheck.h"
#include "dsp/modules/Overdrive/Overdrive.h"
#include "dsp/filters/StateVariableFilter.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"
#include "support/ReferenceOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace WUMP_UNIT_ID
{

using cmz::dsp::Overdrive;

namespace
{
// Parameter ids are this prefix plus a suffix, as in "r1_od0_drive". The same prefix builds the
// layout and binds the module, so the two must agree.
const juce::String prefix = "r1_od0_";
constexpr double rate = 48000.0;

struct Rig
{
    // host is declared before od, so it already exists when the constructor binds od to its tree.
    ParameterTreeHost host{layoutOf<Overdrive>(prefix)};
    Overdrive od;

    // The oversampling flag is set before prepare, so prepare sees the chosen path. The module is
    // prepared for 512-sample blocks on two channels.
    explicit Rig(bool oversample = false, double sampleRate = rate)
    {
        od.bindParameters(host.tree(), prefix);
        od.oversample2x = oversample;
        od.prepare({sampleRate, 512, 2});
    }

    // A failed ASSERT here returns only from set, not from the calling test, which keeps running
    // with the old value.
    void set(const char* suffix, float value) { ASSERT_TRUE(host.setPlainValue(prefix + suffix, value)); }

    // Parameters take effect at the next block and filters glide from their prepared settings;
    // a block and a new prepare start the module on its settings.
    void settle()
    {
        juce::AudioBuffer<float> b(2, 16);
        b.clear();
        od.process(b);
        od.prepare({rate, 512, 2});
    }
};

// A sine is written to both channels and processed in 512-sample pieces. Channel 1's mean square
// over the second half, which skips the start-up transient, is divided by the sine's power a²/2.
// Output at the input's own amplitude gives a ratio of 1, which is 0 dB.
double sineGainDb(Overdrive& od, double hz, float amplitude)
{
    const int length = 24000;
    juce::AudioBuffer<float> b(2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample(ch, i, amplitude * (float)std::sin(juce::MathConstants<double>::twoPi * hz * i / rate));
    cmz::test::processInPieces(od, b, 512);
    double out = 0.0;
    for (int i = length / 2; i < length; ++i)
        out += (double)b.getSample(1, i) * b.getSample(1, i);
    return 10.0 * std::log10(out / (length / 2) / (0.5 * amplitude * amplitude));
}

// Magnitude of the unity-peak trapezoidal band-pass (k bp) at hz: the bilinear image of the
// analogue k s / (s^2 + k s + 1) with the cutoff prewarped.
double bandPassDb(double hz, double centre, double q)
{
    // w is the prewarped frequency ratio. At hz equal to centre, w = 1 and s = j, so the response
    // is kj / (-1 + kj + 1) = 1, which is 0 dB.
    const double w = std::tan(juce::MathConstants<double>::pi * hz / rate) /
                     std::tan(juce::MathConstants<double>::pi * centre / rate);
    const std::complex<double> s(0.0, w);
    const double k = 1.0 / q;
    return 20.0 * std::log10(std::abs(k * s / (s * s + k * s + 1.0)));
}

// Q = sqrt(2^N) / (2^N - 1). For N = 1 this gives about 1.414, and for the default 6.5 octaves it
// gives 9.51 / 89.5, about 0.106.
double widthToQ(double octaves)
{
    const double b = std::pow(2.0, octaves);
    return std::sqrt(b) / (b - 1.0);
}

// The drive, tone, dynamics and dryWet settings keep every stage active for the shared helpers,
// and the callback picks the oversampled or base-rate path.
cmz::test::ModuleFactory busyOverdrive(bool oversample)
{
    return cmz::test::boundModuleFactory<Overdrive>(layoutOf<Overdrive>(prefix), prefix,
                                                    {{"drive", 90}, {"tone", 30}, {"dynamics", 10}, {"dryWet", 80}},
                                                    [oversample](Overdrive& o) { o.oversample2x = oversample; });
}
} // namespace

// The contract suite runs twice. The first case uses default construction. The second turns
// oversampling off in its maker and is wrapped with two parameter sets by withChannelsApart.
INSTANTIATE_TEST_SUITE_P(
    Overdrive, ModuleContract,
    ::testing::Values(
        boundModuleCase<Overdrive>("Overdrive"),
        withChannelsApart(
            boundModuleCase<Overdrive>("OverdriveBaseRate",
                                       []
                                       {
                                           auto o = std::make_unique<Overdrive>();
                                           o->oversample2x = false;
                                           return o;
                                       }),
            {{{{"drive", 80}, {"dynamics", 0}, {"tone", 30}, {"dryWet", 100}}, {}, {}},
             {{{"drive", 20}, {"dynamics", 60}, {"tone", 80}, {"dryWet", 40}, {"bpFreq", 400}}, {{"drive", 50}}, {}}})),
    moduleContractName);

// Ids, display names and defaults must match the expected list in order.
TEST(Overdrive, LayoutHasSixParametersInOrder)
{
    Rig rig;
    EXPECT_TRUE(cmz::test::layoutMatches(rig.host, prefix,
                                         {{"bpFreq", "Bandpass Freq", 1250},
                                          {"bpBw", "Bandpass Width", 6.5f},
                                          {"drive", "Drive", 50},
                                          {"tone", "Tone", 50},
                                          {"dynamics", "Dynamics", 50},
                                          {"dryWet", "Dry/Wet", 50}}));
}

// Rig defaults to the base rate. The comparison is bitwise, so any wet leakage or rounding in the
// dry path fails, even at full drive.
TEST(Overdrive, DryWetZeroAtTheBaseRateReturnsTheInput)
{
    Rig rig;
    rig.set("dryWet", 0);
    rig.set("drive", 100);
    rig.settle();
    juce::Random random(9);
    juce::AudioBuffer<float> in(2, 2048);
    cmz::test::fillNoise(in, random, 0.9f);
    auto out = in;
    cmz::test::processInPieces(rig.od, out, 512);
    EXPECT_TRUE(cmz::test::bitIdentical(in, out));
}

struct ToneCase
{
    float tone;
    double hz;
    double expectedShelfDb; // what the tone stage adds to the band-pass response
    double tolerance;
};

// Drive 0 and dynamics 100 leave band-pass, linear tanh and tone: tone 50 is flat; tone 0 tilts
// towards +6 dB lows and -6 dB highs, tone 100 the other way.
TEST(Overdrive, ToneFiftyIsFlatAndTheEndsTilt)
{
    // The width is the default 6.5 octaves, so the analytic band-pass matches the module's.
    const double q = widthToQ(6.5);
    // The tone 50 rows allow 0.02 dB. The tilted rows at 40 Hz and 15 kHz allow 0.3 dB around ±6.
    const ToneCase cases[] = {
        {50, 60, 0, 0.02},   {50, 1000, 0, 0.02}, {50, 12000, 0, 0.02}, {0, 40, 6, 0.3},
        {0, 15000, -6, 0.3}, {100, 40, -6, 0.3},  {100, 15000, 6, 0.3},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.set("drive", 0);
        rig.set("dynamics", 100);
        rig.set("dryWet", 100);
        rig.set("tone", c.tone);
        rig.settle();
        // An amplitude of 0.001 keeps tanh almost linear. Subtracting the analytic band-pass at
        // the default 1250 Hz centre then leaves only the tone stage.
        const double measured = sineGainDb(rig.od, c.hz, 0.001f);
        EXPECT_NEAR(measured - bandPassDb(c.hz, 1250.0, q), c.expectedShelfDb, c.tolerance)
            << "tone " << c.tone << " at " << c.hz << " Hz";
    }
}

// Dynamics 100: ratio 1 and makeup 1, so at tone 50 the output is tanh(13^d x band-pass), to within the
// fast tanh's rounding.
TEST(Overdrive, DynamicsHundredLeavesTheDrivenSignalAlone)
{
    Rig rig;
    rig.set("drive", 100);
    rig.set("dynamics", 100);
    rig.set("dryWet", 100);
    rig.settle();

    // The reference filter repeats the module's width-to-Q step, including the 0.001 floor on b -
    // 1, and uses the default centre.
    cmz::dsp::StateVariableFilter bp;
    bp.setMode(cmz::dsp::StateVariableFilter::bandpassNormalised);
    const float b = std::pow(2.0f, 6.5f);
    bp.setCutoffAndQ(1250.0f, std::sqrt(b) / std::max(b - 1.0f, 0.001f));
    bp.prepare(rate);

    juce::Random random(12);
    juce::AudioBuffer<float> buffer(2, 4096);
    cmz::test::fillNoise(buffer, random, 0.8f);
    auto in = buffer;
    cmz::test::processInPieces(rig.od, buffer, 512);
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR(buffer.getSample(0, i), std::tanh(bp.processSample(in.getSample(0, i)) * 13.0f), 5.0e-7f) << i;
}

// Full drive with dynamics 0: ratio 5 above -18 dB with +5 dB makeup, so a loud signal comes out
// quieter than with the dynamics backed off, and a quiet one louder.
TEST(Overdrive, DynamicsZeroCompressesLoudAndLiftsQuietSignals)
{
    // Each call builds and settles a fresh Rig, so every measurement starts from a prepared
    // module.
    const auto level = [](float dynamics, float amplitude)
    {
        Rig rig;
        rig.set("drive", 100);
        rig.set("dynamics", dynamics);
        rig.set("dryWet", 100);
        rig.settle();
        return sineGainDb(rig.od, 1000.0, amplitude);
    };
    // A 0.5 sine must come out at least 3 dB quieter with dynamics 0 than with dynamics 100.
    EXPECT_LT(level(0, 0.5f), level(100, 0.5f) - 3.0);
    // A 0.001 sine differs by the 5 dB makeup within 0.05 dB, so at this level the compression
    // adds no gain change beyond the makeup.
    EXPECT_NEAR(level(0, 0.001f) - level(100, 0.001f), 5.0, 0.05);
}

TEST(Overdrive, BandPassAboveNyquistIsHeldBelowIt)
{
    // At 22050 and 32000 Hz, Nyquist is 11025 and 16000 Hz, both below the 18 kHz centre. The
    // narrow 0.5-octave width makes the response sharp. The output must stay finite and peak below
    // 10.
    for (const double r : {22050.0, 32000.0})
    {
        Rig rig(false, r);
        rig.set("bpFreq", 18000);
        rig.set("bpBw", 0.5f);
        rig.set("dryWet", 100);
        juce::Random random(5);
        juce::AudioBuffer<float> b(2, 8192);
        cmz::test::fillNoise(b, random, 0.9f);
        cmz::test::processInPieces(rig.od, b, 512);
        EXPECT_TRUE(cmz::test::allFinite(b)) << r;
        EXPECT_LT(cmz::test::peakOf(b), 10.0f) << r;
    }
}

// Each shared helper below runs on both the base-rate and the oversampled path, except the channel
// cap, which applies only when oversampling.
TEST(Overdrive, ChannelsBeyondTheSecondAreUntouched)
{
    for (bool oversample : {false, true})
        cmz::test::expectExtraChannelsUntouched(busyOverdrive(oversample));
}

TEST(Overdrive, LongBlocksAreProcessedInPreparedSizePieces)
{
    for (bool oversample : {false, true})
        cmz::test::expectLongBlocksMatchPreparedPieces(busyOverdrive(oversample));
}

TEST(Overdrive, OversampledPathCapsChannelsToThePreparedCount)
{
    cmz::test::expectOversamplerChannelsCapped(busyOverdrive(true));
}

TEST(Overdrive, ResetGivesIdenticalOutput)
{
    for (bool oversample : {false, true})
        cmz::test::expectResetRepeatsOutput(busyOverdrive(oversample));
}

// The drive curve and the dynamics run on fast tanh, log and power stand-ins; the output stays within
// rounding (below -100 dB) of what the library functions gave.
TEST(Overdrive, FastCurvesStayWithinRoundingOfTheLibraryFunctions)
{
    // Each case gives parameter settings, an input amplitude and 24 recorded output samples, which
    // the helper compares against the module's output.
    const cmz::test::ReferenceCase cases[] = {
        {"hard drive, no dynamics",
         {{"drive", 80}, {"dynamics", 0}, {"tone", 30}, {"dryWet", 100}},
         0.5f,
         {-0.461044878f,  0.0446212254f, 0.456847668f,  0.344521105f,  -0.285033196f, -0.0431096852f,
          -0.0896893591f, 0.0846676901f, 0.0538054928f, -0.092855148f, -0.135497108f, -0.0920866579f,
          0.0796699896f,  0.463922471f,  0.0843523294f, -0.440916091f, -0.174010575f, 0.024268914f,
          0.173111811f,   0.0985608548f, -0.110455789f, -0.065504685f, 0.0129935937f, 0.089767158f}},
        {"chain setting",
         {{"drive", 9.52f}, {"dynamics", 0}, {"bpFreq", 1063}, {"bpBw", 9}, {"dryWet", 100}},
         0.8f,
         {-0.62810719f,   -0.138427615f, 0.619421244f,  0.482428849f,   -0.0947533846f, 0.00986974034f,
          -0.116803534f,  0.0569203645f, 0.0278018508f, -0.0540516376f, -0.0978152454f, -0.0753088668f,
          -0.0114994962f, 0.541669965f,  0.342930317f,  -0.432542086f,  -0.261391729f,  -0.0660748631f,
          0.10266225f,    0.0940635055f, -0.109099612f, -0.0365101844f, -0.0255268812f, 0.0539814495f}},
    };
    // The helper builds its own Rigs, and this callback sends each whole buffer through process in
    // a single call.
    cmz::test::expectMatchesRecordings<Rig>(cases, [](Rig& rig, juce::AudioBuffer<float>& b) { rig.od.process(b); });
}
} // namespace WUMP_UNIT_ID
