/*
 * Tests the Delay module through DelayRig, which binds the module to a parameter tree under the
 * prefix "d_", applies plain parameter values, prepares at 48 kHz for two channels and processes
 * in 512-sample pieces. Most checks feed a unit impulse and use expectTaps to require exact echo
 * positions and levels, with near-zero everywhere else. Other tests measure spectra of echo
 * segments for the loop filter, hold the output to recorded reference numbers, check the parameter
 * layout, and require bit-identical results between a steady delay time and one held by a square
 * oscillator.
 */
#include "dsp/modules/Delay/Delay.h"
#include "dsp/ModuleContract.h"
#include "support/ParameterTreeHost.h"
#include "support/ReferenceOutput.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <iterator>
#include <map>
#include <vector>

namespace WUMP_UNIT_ID
{

using cmz::dsp::Delay;

// Runs the shared ModuleContract suite on a Delay instance.
INSTANTIATE_TEST_SUITE_P(Delay, ModuleContract, ::testing::Values(boundModuleCase<Delay>("Delay")), moduleContractName);

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// √0.5 ≈ 0.7071. At the default dryWet of 50, the dry path and the wet path are each scaled by
// this, as the first case of FirstEchoAtTimeLWithItsLevel expects.
const float equalPower = std::sqrt(0.5f);

struct DelayRig
{
    ParameterTreeHost host{layoutOf<Delay>("d_")};
    Delay delay;

    // Settings are applied before prepare, so prepare sees them. Each name gets the "d_" prefix,
    // and a name the tree does not know fails the test, reported with that name.
    explicit DelayRig(const std::map<std::string, float>& settings = {}, double sampleRate = rate)
    {
        delay.bindParameters(host.tree(), "d_");
        for (const auto& [name, value] : settings)
            EXPECT_TRUE(host.setPlainValue("d_" + juce::String(name), value)) << name;
        delay.prepare({sampleRate, static_cast<juce::uint32>(blockSize), 2});
    }

    // Pieces of blockSize never exceed the size given to prepare.
    void run(juce::AudioBuffer<float>& buffer) { cmz::test::processInPieces(delay, buffer, blockSize); }

    // The response to a unit impulse on the chosen channels.
    juce::AudioBuffer<float> impulse(int length, bool left = true, bool right = true)
    {
        juce::AudioBuffer<float> buffer(2, length);
        buffer.clear();
        // The impulse goes at sample 0 on each chosen channel, so echo positions equal delay
        // lengths in samples.
        buffer.setSample(0, 0, left ? 1.0f : 0.0f);
        buffer.setSample(1, 0, right ? 1.0f : 0.0f);
        run(buffer);
        return buffer;
    }
};

std::vector<float> segment(const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    const float* p = buffer.getReadPointer(channel) + start;
    // Copies length samples from start. The caller must keep start + length within the buffer.
    return {p, p + length};
}

// Every sample of the channel is (close to) 0 except at the listed positions, which hold the listed values.
void expectTaps(const juce::AudioBuffer<float>& buffer, int channel, const std::map<int, float>& taps, const char* what)
{
    // Every sample must be within 1e-4 of its expected value. ASSERT stops at the first mismatch,
    // so a wrong response reports only one position.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto it = taps.find(i);
        const float expected = it != taps.end() ? it->second : 0.0f;
        ASSERT_NEAR(buffer.getSample(channel, i), expected, 1.0e-4f) << what << ", channel " << channel << " at " << i;
    }
}
} // namespace

TEST(Delay, FirstEchoAtTimeLWithItsLevel)
{
    struct Case
    {
        const char* what;
        std::map<std::string, float> settings;
        std::map<int, float> taps;
    };
    // At 48 kHz, 10 ms is 480 samples. Repeat n lands at n·480 + (n − 1): 480, 961, 1442. With the
    // default feedback of 30 the levels fall by 0.3 each time. 2.5 ms is 120 samples. Feedback 100
    // is held to 0.97 per pass.
    const Case cases[] = {
        // 10 ms = 480 samples; the loop adds the one-sample feedback memory to every later repeat.
        {"defaults at 10 ms",
         {{"timeL", 10.0f}},
         {{0, equalPower}, {480, equalPower}, {961, 0.3f * equalPower}, {1442, 0.09f * equalPower}}},
        {"all wet, no feedback", {{"timeL", 2.5f}, {"dryWet", 100.0f}, {"feedback", 0.0f}}, {{120, 1.0f}}},
        {"all dry", {{"timeL", 2.5f}, {"dryWet", 0.0f}}, {{0, 1.0f}}},
        {"feedback 100 acts as 0.97",
         {{"timeL", 10.0f}, {"dryWet", 100.0f}, {"feedback", 100.0f}},
         {{480, 1.0f}, {961, 0.97f}, {1442, 0.97f * 0.97f}}},
    };
    for (const auto& c : cases)
    {
        DelayRig rig(c.settings);
        const auto out = rig.impulse(1600);
        expectTaps(out, 0, c.taps, c.what);
        expectTaps(out, 1, c.taps, c.what);
    }
}

TEST(Delay, StereoLinkChoosesTheRightTime)
{
    // Linked (the default) makes the right channel use timeL. 5 ms gives 240 samples, not the 480
    // timeR would give.
    DelayRig linked({{"timeL", 5.0f}, {"timeR", 10.0f}, {"dryWet", 100.0f}, {"feedback", 0.0f}});
    expectTaps(linked.impulse(1000), 1, {{240, 1.0f}}, "linked");

    DelayRig free({{"stereoLink", 0.0f}, {"timeL", 5.0f}, {"timeR", 10.0f}, {"dryWet", 100.0f}, {"feedback", 0.0f}});
    const auto out = free.impulse(1000);
    expectTaps(out, 0, {{240, 1.0f}}, "free left");
    expectTaps(out, 1, {{480, 1.0f}}, "free right");
}

TEST(Delay, PingPongAlternatesFromTheLeft)
{
    // A left-only impulse: the first echo is on the left at 480, the second on the right at 961
    // with 0.5, and the third back on the left at 1442 with 0.25.
    DelayRig rig({{"timeL", 10.0f}, {"dryWet", 100.0f}, {"feedback", 50.0f}, {"pingPong", 1.0f}});
    const auto out = rig.impulse(1900, true, false);
    expectTaps(out, 0, {{480, 1.0f}, {1442, 0.25f}}, "ping-pong");
    expectTaps(out, 1, {{961, 0.5f}}, "ping-pong");
}

TEST(Delay, LfoMovesTheTimeByHalf)
{
    // A square LFO holds +1 for the first half second: the delay is 1.5 x timeL there.
    DelayRig rig({{"timeL", 10.0f},
                  {"dryWet", 100.0f},
                  {"feedback", 0.0f},
                  {"lfoShape", 3.0f},
                  {"lfoRate", 1.0f},
                  {"lfoDelayAmt", 100.0f}});
    // +1 on the LFO at 100% depth gives 1.5 × 480 = 720 samples.
    expectTaps(rig.impulse(1000), 0, {{720, 1.0f}}, "square LFO");
}

TEST(Delay, LoopFilterShapesEveryRepeatAndNeverTheDry)
{
    DelayRig rig({{"timeL", 100.0f}, {"filterOn", 1.0f}, {"filterFreq", 1000.0f}, {"feedback", 50.0f}});
    const auto out = rig.impulse(4 * 4800);
    EXPECT_FLOAT_EQ(out.getSample(0, 0), equalPower);

    const auto contrastDb = [&](int echo)
    {
        // At 100 ms, echo k sits at k·4800 + (k − 1). The window starts 200 samples before it and
        // is 4800 long. For k = 1 it covers 4601–9400, which holds echo 1 at 4800 but not echo 2
        // at 9601.
        const auto s = segment(out, 0, echo * 4800 + echo - 200, 4800);
        // The contrast is the level at 1 kHz, the filter centre, minus the level at 100 Hz, in dB.
        // Passing through the filter twice should roughly double it.
        return cmz::test::magnitudeDbAt(s, 1000.0, rate) - cmz::test::magnitudeDbAt(s, 100.0, rate);
    };
    const double first = contrastDb(1);
    const double second = contrastDb(2);
    EXPECT_GT(first, 15.0);
    EXPECT_NEAR(second, 2.0 * first, 1.0); // filtered once more
}

// The second repeat against the first at the filter centre: the loop gain. A narrow band-pass peaks at
// Q = 14.4; the feedback is held back so the loop stays at 0.97. A wide one (Q 0.4) keeps its feedback.
TEST(Delay, LoopGainAtTheFilterCentreNeverExceedsTheLimit)
{
    struct Case
    {
        float widthOctaves;
        double expectedLoopGain;
    };
    // Q for a band-pass N octaves wide is 1/(2·sinh(N·ln2/2)), and 0.34657359 is ln2/2. For 3
    // octaves: sinh(1.0397) ≈ 1.237, so Q ≈ 0.404. The test expects this wide filter's centre gain
    // to scale the loop gain by that Q.
    const double wideQ = 1.0 / (2.0 * std::sinh(0.34657359 * 3.0));
    const Case cases[] = {{0.1f, Delay::maxLoopGain}, {3.0f, Delay::maxLoopGain * wideQ}};
    for (const auto& c : cases)
    {
        DelayRig rig({{"timeL", 100.0f},
                      {"dryWet", 100.0f},
                      {"feedback", 100.0f},
                      {"filterOn", 1.0f},
                      {"filterFreq", 1000.0f},
                      {"filterWidth", c.widthOctaves}});
        const int d = 4800;
        // The feedback memory makes repeats d + 1 = 4801 samples apart after the first. Each
        // window starts 50 samples before k·4801 and holds exactly one echo: 4800 for k = 1, 9601
        // for k = 2.
        const auto out = rig.impulse(4 * (d + 1));
        const auto echo = [&](int k) { return segment(out, 0, k * (d + 1) - 50, d + 1); };
        const double gainDb =
            cmz::test::magnitudeDbAt(echo(2), 1000.0, rate) - cmz::test::magnitudeDbAt(echo(1), 1000.0, rate);
        // Converts the dB difference between the second and first echoes to a linear loop gain,
        // with a tolerance of 0.01.
        EXPECT_NEAR(std::pow(10.0, gainDb / 20.0), c.expectedLoopGain, 0.01) << "width " << c.widthOctaves;
    }
}

TEST(Delay, NarrowLoopFilterAtFullFeedbackDecays)
{
    // At 22050 Hz the 18 kHz filter frequency lies above Nyquist (11025 Hz). Full feedback, a
    // 0.1-octave width and a filter LFO add to the stress.
    for (const double sampleRate : {22050.0, 48000.0})
    {
        DelayRig rig({{"timeL", 1.0f},
                      {"feedback", 100.0f},
                      {"filterOn", 1.0f},
                      {"filterFreq", 18000.0f},
                      {"filterWidth", 0.1f},
                      {"lfoRate", 5.0f},
                      {"lfoFiltAmt", 100.0f},
                      {"dryWet", 100.0f}},
                     sampleRate);
        const int total = static_cast<int>(sampleRate * 3);
        juce::AudioBuffer<float> buffer(2, total);
        buffer.clear();
        juce::Random random(11);
        // Only the first tenth of a second carries noise. The rest stays silent, so the tail is
        // pure repeats.
        juce::AudioBuffer<float> burst(buffer.getArrayOfWritePointers(), 2, 0, static_cast<int>(sampleRate / 10));
        cmz::test::fillNoise(burst, random, 0.5f);
        rig.run(buffer);

        ASSERT_TRUE(cmz::test::allFinite(buffer)) << sampleRate;
        const int second = static_cast<int>(sampleRate);
        // getMagnitude gives the peak over 0.1–0.6 s (early) and over 2–3 s (late). The late peak
        // must be below the early one, so the loop decays rather than growing.
        const float early = buffer.getMagnitude(0, second / 10, second / 2);
        const float late = buffer.getMagnitude(0, 2 * second, second);
        EXPECT_LT(early, 20.0f) << sampleRate;
        EXPECT_LT(late, early) << sampleRate;
    }
}

TEST(Delay, NonFiniteInputLeavesTheLoopClean)
{
    DelayRig rig({{"timeL", 10.0f}, {"feedback", 90.0f}});
    juce::AudioBuffer<float> buffer(2, 4800);
    buffer.clear();
    buffer.setSample(0, 0, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample(1, 0, std::numeric_limits<float>::infinity());
    rig.run(buffer);
    // Sample 0 is skipped because it carries the non-finite dry input itself. Every later sample,
    // including all repeats, must be finite.
    EXPECT_TRUE(cmz::test::allFinite(buffer.getReadPointer(0) + 1, 4799));
    EXPECT_TRUE(cmz::test::allFinite(buffer.getReadPointer(1) + 1, 4799));
}

TEST(Delay, MonoBufferEchoesOnItsOneChannel)
{
    DelayRig rig({{"timeL", 10.0f}, {"dryWet", 100.0f}, {"feedback", 0.0f}});
    juce::AudioBuffer<float> mono(1, 1000);
    mono.clear();
    mono.setSample(0, 0, 1.0f);
    rig.run(mono);
    expectTaps(mono, 0, {{480, 1.0f}}, "mono");
}

TEST(Delay, ResetClearsTheRepeats)
{
    DelayRig rig({{"timeL", 10.0f}, {"feedback", 90.0f}});
    // A 700-sample impulse leaves repeats still in the line, such as the one due at 961. After
    // reset, silence in must give exactly 0 out.
    rig.impulse(700);
    rig.delay.reset();
    juce::AudioBuffer<float> silence(2, 4800);
    silence.clear();
    rig.run(silence);
    EXPECT_EQ(cmz::test::peakOf(silence), 0.0f);
}

// A fractional delay reads with the same interpolation at every write position: deep into a long
// ring a periodic input still comes out periodic.
TEST(Delay, FractionalDelayStaysSteadyAcrossTheRing)
{
    DelayRig rig({{"timeL", 10.37f}, {"dryWet", 100.0f}, {"feedback", 0.0f}});
    const int total = 500000; // the write index passes 2^18 and more
    juce::AudioBuffer<float> buffer(2, total);
    for (int i = 0; i < total; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample(ch, i,
                             std::sin(2.0f * juce::MathConstants<float>::pi * static_cast<float>(i % 48) / 9.6f));
    rig.run(buffer);
    // 5 kHz repeats every 48 samples at 48 kHz.
    for (const int late : {300000, 450000, 499000})
    {
        // start is rounded down to a multiple of 48 so it is in phase with 1008 (21 × 48). 1008 is
        // well after the 10.37 ms delay, about 497.76 samples, has filled.
        const int start = late / 48 * 48;
        for (int j = 0; j < 48; ++j)
            ASSERT_NEAR(buffer.getSample(0, start + j), buffer.getSample(0, 1008 + j), 1.0e-5f) << late + j;
    }
}

// The hidden parameter tree is built from this layout: IDs, order, names and defaults are fixed.
TEST(Delay, ParameterLayout)
{
    struct Row
    {
        const char* suffix;
        juce::String name;
        float defaultValue;
    };
    const Row rows[] = {
        {"stereoLink", "Stereo Link", 1.0f},
        {"timeL", "Time L", 250.0f},
        {"timeR", "Time R", 250.0f},
        {"feedback", "Feedback", 30.0f},
        {"pingPong", "Ping Pong", 0.0f},
        {"filterOn", "Filter On", 0.0f},
        {"filterFreq", "Filter Freq", 1000.0f},
        {"filterWidth", "Filter Width", 1.0f},
        {"lfoRate", "LFO Rate", 1.0f},
        {"lfoShape", "LFO Wave", 0.0f},
        {"lfoDelayAmt",
         juce::String::fromUTF8("LFO\xe2\x86\x92"
                                "Delay"),
         0.0f},
        {"lfoFiltAmt",
         juce::String::fromUTF8("LFO\xe2\x86\x92"
                                "Filter"),
         0.0f},
        {"smoothing", "Smoothing", 0.0f},
        {"dryWet", "Dry/Wet", 50.0f},
    };
    ParameterTreeHost host{layoutOf<Delay>("d_")};
    const auto& parameters = host.getParameters();
    // The tree must hold exactly one parameter per row, in row order.
    ASSERT_EQ(parameters.size(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), "d_" + juce::String(rows[i].suffix));
        EXPECT_EQ(p->getName(100), rows[i].name) << rows[i].suffix;
        // The default is stored normalised. convertFrom0to1 turns it into the plain value listed
        // in the row.
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), rows[i].defaultValue, 1.0e-3f) << rows[i].suffix;
        EXPECT_EQ(p->getVersionHint(), 1);
    }
}

// Held to output recorded from the delay as first written (channels one at a time), so a faster path keeps the
// numbers.
TEST(Delay, MatchesItsRecordedOutput)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> settings;
        std::vector<float> recorded;
    };
    const Case cases[] = {
        {"short stereo times, fully wet",
         {{"stereoLink", 0.0f}, {"timeL", 15.0f}, {"timeR", 20.0f}, {"feedback", 0.0f}, {"dryWet", 100.0f}},
         {-0.0289175566f, -0.410803378f,   0.0889368057f,  -0.0137201929f, -0.0377782658f, -0.0492365956f,
          0.0391013324f,  -0.0107422108f,  -0.0506455526f, 0.0658885986f,  -0.18277131f,   -0.199192122f,
          0.0196766667f,  -0.156316921f,   -0.0736989453f, 0.00789768621f, 0.0548752695f,  -0.08985544f,
          -0.0485606007f, -0.00819933414f, -0.119996823f,  0.0549436472f,  0.755351722f,   -0.0998575836f}},
        {"ping-pong with the time swept",
         {{"timeL", 7.3f}, {"feedback", 60.0f}, {"pingPong", 1.0f}, {"lfoDelayAmt", 30.0f}, {"lfoRate", 3.0f}},
         {-0.467114359f, -0.193642572f, 0.398521185f,   0.236889303f,  -0.174930766f,  -0.303880394f,
          -0.232689381f, 0.333265901f,  0.0286499672f,  -0.247865468f, -0.209914386f,  -0.0863103271f,
          0.137257993f,  0.360106736f,  0.263920248f,   -0.220543891f, -0.0643750057f, 0.149480015f,
          0.563081861f,  0.164143249f,  -0.0928623825f, -0.050913766f, 0.0843237415f,  0.305845976f}},
        {"swept loop filter",
         {{"stereoLink", 0.0f},
          {"timeL", 11.0f},
          {"timeR", 13.0f},
          {"feedback", 80.0f},
          {"filterOn", 1.0f},
          {"lfoFiltAmt", 50.0f},
          {"lfoShape", 5.0f}},
         {-0.423361897f,  -0.247450218f,  0.211120874f,    0.32733205f,   -0.0327387042f, 0.0258179046f,
          -0.22874935f,   -0.0832269192f, 0.0617352128f,   0.0238521956f, -0.0231451206f, 0.00793314911f,
          -0.0357080102f, 0.329890072f,   0.450889766f,    -0.100310944f, -0.0921358988f, 0.000478938222f,
          -0.0260393918f, 0.00122373924f, -0.00338571146f, 0.0223746039f, 0.013019043f,   0.00365367532f}},
    };
    for (const auto& c : cases)
    {
        DelayRig rig(c.settings);
        float rms = 0.0f;
        // ReferenceOutput::run drives the delay with its programme at level 0.7, returns the
        // sampled values and fills rms. differenceDb measures the mismatch relative to that rms
        // and must stay below -100 dB.
        const auto picked = cmz::test::ReferenceOutput::run(
            0.7f, [&](juce::AudioBuffer<float>& b) { rig.delay.process(b); }, &rms);
        EXPECT_LT(cmz::test::ReferenceOutput::differenceDb(picked, c.recorded, rms), -100.0) << c.name;
    }
}

// Steady long delays read a whole piece before writing it. A square oscillator at its slowest rate sits at +1 for
// many seconds, so an oscillator-moved time (which keeps the sample-by-sample loop) can equal a steady one exactly:
// both must give the same numbers, whole and fractional delays, with and without ping-pong.
TEST(Delay, SteadyLongDelaysGiveTheNumbersOfTheSampleBySampleLoop)
{
    struct Case
    {
        float timeL, timeR, steadyL, steadyR; // at 44.1 kHz: times x 1.5 are whole or quarter samples
        float pingPong;
    };
    const Case cases[] = {
        {20.0f, 30.0f, 30.0f, 45.0f, 0.0f}, {20.0f, 30.0f, 30.0f, 45.0f, 1.0f}, {10.0f, 20.0f, 15.0f, 30.0f, 1.0f}};
    for (const auto& c : cases)
        for (const int block : {512, 37})
        {
            const std::map<std::string, float> common = {
                {"stereoLink", 0.0f}, {"feedback", 60.0f}, {"pingPong", c.pingPong}, {"dryWet", 70.0f}};
            // insert adds only keys that are absent. common holds no time or LFO keys, so nothing
            // in it is overwritten.
            auto moved = common, steady = common;
            // A square LFO at 0.01 Hz sits at +1 for its first 50 s, far beyond 8000 samples. At
            // 100% depth it holds each time at 1.5 × its setting: 20 → 30 ms and 30 → 45 ms. At
            // 44.1 kHz those are 1323 and 1984.5 samples.
            moved.insert({{"timeL", c.timeL},
                          {"timeR", c.timeR},
                          {"lfoShape", 3.0f},
                          {"lfoRate", 0.01f},
                          {"lfoDelayAmt", 100.0f}});
            steady.insert({{"timeL", c.steadyL}, {"timeR", c.steadyR}});
            DelayRig a(moved, 44100.0), b(steady, 44100.0);

            juce::Random random(9);
            juce::AudioBuffer<float> x(2, 8000);
            cmz::test::fillNoise(x, random, 0.5f);
            // y copies x before either is processed, so both delays get the same noise.
            juce::AudioBuffer<float> y(x);
            cmz::test::processInPieces(a.delay, x, block);
            cmz::test::processInPieces(b.delay, y, block);
            // bitIdentical allows no tolerance: the two paths must give exactly the same numbers
            // at both block sizes.
            EXPECT_TRUE(cmz::test::bitIdentical(x, y)) << c.timeL << " / " << c.pingPong << " / " << block;
        }
}
} // namespace WUMP_UNIT_ID
