#include "dsp/primitives/OversamplerLatency.h"
#include "dsp/modules/Saturator/Saturator.h"
#include "dsp/ModuleContract.h"
#include "dsp/ModuleChecks.h"
#include "dsp/ModuleLayoutCheck.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"
#include "support/ReferenceOutput.h"

#include <gtest/gtest.h>

#include <cmath>

namespace WUMP_UNIT_ID
{

using cmz::dsp::Saturator;

namespace
{
const juce::String prefix = "r1_sat0_";

struct Rig
{
    ParameterTreeHost host{layoutOf<Saturator>(prefix)};
    Saturator sat;

    explicit Rig(int order = 0, double rate = 48000.0, int block = 512, int channels = 2)
    {
        sat.bindParameters(host.tree(), prefix);
        sat.oversamplingOrder = order;
        sat.prepare({rate, (juce::uint32)block, (juce::uint32)channels});
    }

    void set(const char* suffix, float value) { ASSERT_TRUE(host.setPlainValue(prefix + suffix, value)); }

    // Lets the 20 ms ramps reach the current parameter values, then starts from cleared state.
    void settle(double rate = 48000.0, int block = 512, int channels = 2)
    {
        juce::AudioBuffer<float> silence(channels, 16);
        silence.clear();
        sat.process(silence);
        sat.prepare({rate, (juce::uint32)block, (juce::uint32)channels});
    }
};

double rmsDb(const juce::AudioBuffer<float>& b, int channel, int from)
{
    double sum = 0.0;
    for (int i = from; i < b.getNumSamples(); ++i)
        sum += (double)b.getSample(channel, i) * b.getSample(channel, i);
    return 10.0 * std::log10(sum / (b.getNumSamples() - from));
}

} // namespace

namespace
{
// Every curve, with colour on and off and every post clipper; then partial mixes with the colour at rest (also with
// both amounts at 0), where the stereo path shapes and mixes in one pass and the mono one sample by sample.
std::vector<ChannelsApartCase> saturatorChannelsApart()
{
    std::vector<ChannelsApartCase> cases;
    for (int curve = 0; curve < 8; ++curve)
        cases.push_back({{{"curve", (float)curve},
                          {"drive", 14},
                          {"colorOn", curve % 2 == 0 ? 1.0f : 0.0f},
                          {"amtLo", 30},
                          {"amtHi", -20},
                          {"postClip", (float)(curve % 3)},
                          {"wsDepth", 40},
                          {"wsDamp", 30}},
                         {},
                         {}});
    cases.push_back(
        {{{"drive", 9.3f}, {"colorOn", 1}, {"colorWidth", 0.3f}, {"output", -9.4f}, {"dryWet", 34.6f}}, {}, {}});
    cases.push_back(
        {{{"drive", 14}, {"colorOn", 1}, {"amtLo", 30}, {"amtHi", -20}, {"postClip", 1}, {"dryWet", 60}}, {}, {}});
    cases.push_back(
        {{{"drive", 36}, {"curve", 5}, {"colorOn", 1}, {"colorFreq", 67}, {"amtHi", 7.7f}, {"postClip", 2}}, {}, {}});
    cases.push_back({{{"drive", 20}, {"curve", 3}, {"colorOn", 0}, {"dryWet", 25}}, {{"dryWet", 60}}, {}});
    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Saturator, ModuleContract,
                         ::testing::Values(withChannelsApart(boundModuleCase<Saturator>("Saturator"),
                                                             saturatorChannelsApart()),
                                           boundModuleCase<Saturator>("SaturatorOrder3",
                                                                      []
                                                                      {
                                                                          auto s = std::make_unique<Saturator>();
                                                                          s->oversamplingOrder = 3;
                                                                          return s;
                                                                      })),
                         moduleContractName);

TEST(Saturator, LayoutHasSeventeenParametersInOrder)
{
    Rig rig;
    EXPECT_TRUE(cmz::test::layoutMatches(rig.host, prefix,
                                         {{"drive", "Drive", 0},
                                          {"curve", "Curve", 1},
                                          {"output", "Output", 0},
                                          {"dryWet", "Dry/Wet", 100},
                                          {"postClip", "Post Clip", 0},
                                          {"colorOn", "Color", 0},
                                          {"amtLo", "Amt Lo", 0},
                                          {"amtHi", "Amt Hi", 0},
                                          {"colorFreq", "Frequency", 1000},
                                          {"colorWidth", "Width", 30},
                                          {"bassThresh", "Bass Threshold", -6},
                                          {"wsDrive", "WS Drive", 100},
                                          {"wsCurve", "WS Curve", 5},
                                          {"wsDepth", "WS Depth", 0},
                                          {"wsLinear", "WS Linear", 50},
                                          {"wsDamp", "WS Damp", 0},
                                          {"wsPeriod", "WS Period", 0}}));
    auto* curve = dynamic_cast<juce::AudioParameterChoice*>(rig.host.tree().getParameter(prefix + "curve"));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->choices.joinIntoString(","),
              "Analog Clip,Soft Sine,Medium,Hard,Sinoid Fold,Digital Clip,Waveshaper,Bass Shaper");
}

struct CurvePoint
{
    int curve;
    float drive;
    float x;
    float expected;
};

// Each curve at the points where its shape is stated.
TEST(Saturator, CurvesAtTheirStatedPoints)
{
    const float t = std::pow(10.0f, -6.0f / 20.0f); // bass threshold at the default -6 dB
    const CurvePoint points[] = {
        {Saturator::analogClip, 0, 0.5f, std::sin(0.5f)},
        {Saturator::analogClip, 0, 1.6f, 1.0f},
        {Saturator::analogClip, 0, -1.6f, -1.0f},
        // The default curve is not unity gain: 1.4299 tanh(1.2837 x) at drive 0 (+5.27 dB small-signal).
        {Saturator::softSine, 0, 0.01f, 1.4299f * std::tanh(1.2837f * 0.01f)},
        {Saturator::softSine, 0, 1.0f, 1.4299f * std::tanh(1.2837f)},
        {Saturator::softSine, 36, 0.01f, 1.00385f * std::tanh(58.0749f * 0.01f)},
        {Saturator::medium, 0, 1.0f, 0.6666667f},
        {Saturator::medium, 0, 1.0001f, 1.0f},
        {Saturator::medium, 0, -1.0001f, -1.0f},
        {Saturator::medium, 0, 0.5f, 0.5f - 0.125f / 3.0f},
        {Saturator::hard, 0, 0.1f, 0.6f * 0.63661975f * std::atan(0.8f) + 0.4f * std::tanh(0.8f)},
        {Saturator::sinoidFold, 0, 3.0f, std::sin(3.0f)},
        {Saturator::digitalClip, 0, 1.5f, 1.0f},
        {Saturator::digitalClip, 0, -0.25f, -0.25f},
        {Saturator::waveshaper, 0, 1.0f, 0.55f},
        {Saturator::waveshaper, 0, -0.5f, -0.05f * 0.125f - 0.25f},
        {Saturator::bassShaper, 0, 0.5f, 0.5f},
        {Saturator::bassShaper, 0, -0.501f, -0.501f},
        {Saturator::bassShaper, 0, 1.0f, 1.0f},
        {Saturator::bassShaper, 0, 0.8f, std::sin((0.8f - t) / (1.0f - t) * 1.5707963f) * (1.0f - t) + t},
    };
    for (const auto& p : points)
    {
        Rig rig;
        rig.set("curve", (float)p.curve);
        rig.set("drive", p.drive);
        rig.sat.updateParameters();
        EXPECT_NEAR(rig.sat.applyCurve(p.x), p.expected, 2e-6f * std::max(1.0f, std::abs(p.expected)))
            << "curve " << p.curve << " at " << p.x;
    }
}

// Default settings ("Soft Sine", drive 0, fully wet): a quiet sine comes out 5.27 dB louder.
TEST(Saturator, DefaultSoftSineRaisesQuietSignalsByFivePointTwoSevenDb)
{
    Rig rig;
    auto b = cmz::test::sineBuffer(2, 9600, 1000.0, 48000.0, 0.001f);
    cmz::test::processInPieces(rig.sat, b, 512);
    EXPECT_NEAR(rmsDb(b, 0, 4800) - 20.0 * std::log10(0.001 / std::sqrt(2.0)), 5.275, 0.02);
    EXPECT_EQ(rig.sat.getLatencySamples(), 0);
}

// At order 0 the wet signal is not delayed: with the digital clip at drive 0 an impulse comes
// straight through (the DC blocker only subtracts a tiny tail afterwards).
TEST(Saturator, OrderZeroShapesTheSameSample)
{
    Rig rig;
    rig.set("curve", Saturator::digitalClip);
    rig.settle();
    juce::AudioBuffer<float> b(2, 64);
    b.clear();
    b.setSample(0, 10, 0.5f);
    b.setSample(1, 10, 0.5f);
    rig.sat.process(b);
    EXPECT_FLOAT_EQ(b.getSample(0, 10), 0.5f);
    EXPECT_FLOAT_EQ(b.getSample(1, 10), 0.5f);
    EXPECT_EQ(b.getSample(0, 9), 0.0f);
    EXPECT_LT(std::abs(b.getSample(0, 11)), 0.001f);
}

// With the oversampler on, the dry path is delayed by the whole samples of its latency, so a
// fully dry mix is the input delayed by exactly ceil(latency); the module still reports 0.
TEST(Saturator, OversamplingDelaysTheDryPathByTheCeilingOfItsLatency)
{
    for (int order = 1; order <= 4; ++order)
    {
        Rig rig(order);
        rig.set("dryWet", 0);
        rig.settle();
        const int expected = (int)std::ceil(cmz::dsp::getOversamplerLatency(order));
        EXPECT_EQ(rig.sat.getDryDelaySamples(), expected) << "order " << order;
        EXPECT_EQ(rig.sat.getLatencySamples(), 0);
        EXPECT_FLOAT_EQ(rig.sat.getOversamplerLatencySamples(), cmz::dsp::getOversamplerLatency(order));

        juce::AudioBuffer<float> b(2, 256);
        b.clear();
        b.setSample(0, 3, 1.0f);
        b.setSample(1, 3, -1.0f);
        rig.sat.process(b);
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            EXPECT_EQ(b.getSample(0, i), i == 3 + expected ? 1.0f : 0.0f) << "order " << order << " at " << i;
            EXPECT_EQ(b.getSample(1, i), i == 3 + expected ? -1.0f : 0.0f) << "order " << order << " at " << i;
        }
    }
}

TEST(Saturator, OversamplerLatencyGrowsWithTheOrderAndIsZeroWithout)
{
    EXPECT_EQ(cmz::dsp::getOversamplerLatency(0), 0.0f);
    EXPECT_EQ(cmz::dsp::getOversamplerLatency(-3), 0.0f);
    float previous = 0.0f;
    for (int order = 1; order <= 4; ++order)
    {
        const float l = cmz::dsp::getOversamplerLatency(order);
        EXPECT_GT(l, previous);
        previous = l;
    }
}

// Half wet at order 0: exactly the mean of the input and the shaped signal (digital clip).
TEST(Saturator, HalfMixIsTheMeanOfDryAndShaped)
{
    Rig rig;
    rig.set("curve", Saturator::digitalClip);
    rig.set("drive", 12);
    rig.set("dryWet", 50);
    rig.settle();
    juce::AudioBuffer<float> in(1, 8);
    const float values[] = {0.0f, 0.2f, 0.2f, 0.2f, -0.1f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        in.setSample(0, i, values[i]);
    auto out = in;
    rig.sat.process(out);

    // The DC blocker runs first, then the drive of 12 dB and the clip.
    const float r = (float)juce::jlimit(0.0, 0.999999, 1.0 - juce::MathConstants<double>::twoPi * 5.0 / 48000.0);
    const float g = std::pow(10.0f, 12.0f * 0.05f);
    float px = 0.0f, py = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        const float y = values[i] - px + r * py;
        px = values[i];
        py = y;
        const float wet = juce::jlimit(-1.0f, 1.0f, g * y);
        EXPECT_NEAR(out.getSample(0, i), 0.5f * values[i] + 0.5f * wet, 1e-6f) << i;
    }
}

// A constant offset is removed from the wet path by the 5 Hz DC blocker.
TEST(Saturator, DcIsRemovedFromTheWetPath)
{
    for (int order : {0, 2})
    {
        Rig rig(order);
        rig.set("curve", Saturator::digitalClip);
        rig.settle();
        juce::AudioBuffer<float> b(2, 48000);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(b.getWritePointer(ch), 0.5f, b.getNumSamples());
        cmz::test::processInPieces(rig.sat, b, 512);
        EXPECT_LT(std::abs(b.getSample(0, 47999)), 1e-4f) << "order " << order;
        EXPECT_LT(std::abs(b.getSample(1, 47999)), 1e-4f) << "order " << order;
    }
}

namespace
{
// A busy setting for the checks shared by the oversampling modules.
cmz::test::ModuleFactory busySaturator(int order)
{
    return cmz::test::boundModuleFactory<Saturator>(
        layoutOf<Saturator>(prefix), prefix,
        {{"drive", 9}, {"dryWet", 70}, {"colorOn", 1}, {"amtLo", 40}, {"amtHi", -30}},
        [order](Saturator& s) { s.oversamplingOrder = order; });
}
} // namespace

// Only the first two channels are shaped and delayed; the others are left exactly as they came.
TEST(Saturator, ChannelsBeyondTheSecondAreUntouched)
{
    for (int order : {0, 1, 3})
    {
        SCOPED_TRACE(order);
        cmz::test::expectExtraChannelsUntouched(busySaturator(order));
    }
}

// A block longer than prepared goes through the oversampler in prepared-size pieces: the result
// equals feeding those pieces one by one.
TEST(Saturator, LongBlocksAreProcessedInPreparedSizePieces)
{
    for (int order : {0, 1, 4})
    {
        SCOPED_TRACE(order);
        cmz::test::expectLongBlocksMatchPreparedPieces(busySaturator(order));
    }
}

// An oversampler prepared for one channel only ever touches channel 0 of a wider buffer.
TEST(Saturator, OversampledPathCapsChannelsToThePreparedCount)
{
    cmz::test::expectOversamplerChannelsCapped(busySaturator(2));
}

// Reset clears every state: the same input then gives the same output, bit for bit.
TEST(Saturator, ResetGivesIdenticalOutput)
{
    for (int order : {0, 2})
    {
        SCOPED_TRACE(order);
        cmz::test::expectResetRepeatsOutput(busySaturator(order));
    }
}

// Colour frequencies near or above half the working rate are held below it and stay stable.
TEST(Saturator, ColourFilterStaysStableAtTheTopOfItsRange)
{
    Rig rig(0, 22050.0);
    rig.set("colorOn", 1);
    rig.set("colorFreq", 16000);
    rig.set("amtLo", 100);
    rig.set("amtHi", -100);
    rig.set("colorWidth", 0);
    juce::Random random(4);
    juce::AudioBuffer<float> b(2, 22050);
    cmz::test::fillNoise(b, random, 0.5f);
    cmz::test::processInPieces(rig.sat, b, 512);
    EXPECT_TRUE(cmz::test::allFinite(b));
    EXPECT_LT(cmz::test::peakOf(b), 100.0f);
}

// Post clip: "Hard Clip" bounds the output to +-1 and "Soft Clip" to the sine clip's +-1.
TEST(Saturator, PostClipBoundsTheWetOutput)
{
    for (int mode : {1, 2})
    {
        Rig rig;
        rig.set("curve", Saturator::waveshaper);
        rig.set("output", 24);
        rig.set("postClip", (float)mode);
        rig.settle();
        auto b = cmz::test::sineBuffer(2, 4800, 200.0, 48000.0, 0.9f);
        rig.sat.process(b);
        EXPECT_LE(cmz::test::peakOf(b), 1.0f) << "mode " << mode;
        EXPECT_GT(cmz::test::peakOf(b), 0.99f) << "mode " << mode;
    }
}

namespace
{
struct SaturatorReferenceCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    int order;
    float level;
    std::vector<float> recorded;
};
} // namespace

// "Soft Sine" and "Hard" run on a fast tanh; the output stays within rounding (below -100 dB) of what the
// library's tanh gave.
TEST(Saturator, FastTanhStaysWithinRoundingOfTheLibraryFunction)
{
    const SaturatorReferenceCase cases[] = {
        {"soft sine with colour, part wet",
         {{"drive", 10},
          {"curve", 1},
          {"colorOn", 1},
          {"amtLo", 40},
          {"amtHi", -30},
          {"output", -9},
          {"dryWet", 78.7f}},
         0,
         0.5f,
         {-0.212010697f, -0.160311416f, 0.213155717f,  0.174329549f,   0.130087435f,   0.0575296246f,
          -0.101556621f, 0.0694091842f, 0.0583372638f, 0.0114363618f,  -0.0243177321f, -0.0307950117f,
          -0.142625228f, 0.195678115f,  0.199569106f,  -0.0353154615f, -0.0485387035f, 0.031710688f,
          0.0951741561f, 0.0775846988f, -0.085637413f, -0.0285503846f, -0.0242979918f, -0.0127358651f}},
        {"hard curve",
         {{"drive", 12}, {"curve", 3}},
         0,
         0.5f,
         {-0.970757723f, -0.94253993f, 0.956188321f,  0.9627918f,    0.0324348472f, 0.582096457f,
          -0.813831687f, 0.704431057f, 0.62747848f,   0.181689337f,  -0.274286062f, -0.341190219f,
          -0.800571561f, 0.965073705f, 0.970172048f,  -0.901804447f, -0.810371399f, 0.438363016f,
          0.764735937f,  0.68681109f,  -0.774559259f, -0.270106137f, -0.338532746f, -0.215858057f}},
        {"soft sine oversampled",
         {{"drive", 20}, {"curve", 1}, {"postClip", 1}},
         1,
         0.5f,
         {-0.867791355f, -0.867947102f, 0.865546227f,  0.868092299f,  0.0540630035f, -0.302901238f,
          -0.459154248f, 0.200573236f,  0.439032912f,  0.326399446f,  -0.519985557f, -0.234955296f,
          -0.725975513f, 0.868180752f,  0.86809957f,   -0.760020852f, -0.73939687f,  -0.848645806f,
          0.576329887f,  0.631148756f,  -0.444321394f, -0.7956146f,   -0.224790007f, -0.0989489108f}},
    };
    for (const auto& c : cases)
    {
        Rig rig(c.order);
        for (const auto& [suffix, value] : c.settings)
            rig.set(suffix, value);
        float rms = 0.0f;
        const auto picked = cmz::test::ReferenceOutput::run(
            c.level, [&](juce::AudioBuffer<float>& b) { rig.sat.process(b); }, &rms);
        EXPECT_LT(cmz::test::ReferenceOutput::differenceDb(picked, c.recorded, rms), -100.0) << c.name;
    }
}
} // namespace WUMP_UNIT_ID
