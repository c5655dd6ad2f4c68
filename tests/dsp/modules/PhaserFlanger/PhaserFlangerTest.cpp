#include "dsp/modules/PhaserFlanger/PhaserFlanger.h"
#include "dsp/ModuleContract.h"
#include "support/ParameterTreeHost.h"
#include "support/ReferenceOutput.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <iterator>
#include <map>
#include <vector>

namespace WUMP_UNIT_ID
{

using cmz::dsp::PhaserFlanger;

INSTANTIATE_TEST_SUITE_P(PhaserFlanger, ModuleContract,
                         ::testing::Values(boundModuleCase<PhaserFlanger>("PhaserFlanger")), moduleContractName);

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct PhaserRig
{
    ParameterTreeHost host{layoutOf<PhaserFlanger>("p_")};
    PhaserFlanger module;

    explicit PhaserRig(const std::map<std::string, float>& settings, double sampleRate = rate)
    {
        module.bindParameters(host.tree(), "p_");
        for (const auto& [name, value] : settings)
            EXPECT_TRUE(host.setPlainValue("p_" + juce::String(name), value)) << name;
        module.prepare({sampleRate, static_cast<juce::uint32>(blockSize), 2});
    }

    void run(juce::AudioBuffer<float>& buffer) { cmz::test::processInPieces(module, buffer, blockSize); }

    juce::AudioBuffer<float> impulse(int length, float height = 1.0f)
    {
        juce::AudioBuffer<float> buffer(2, length);
        buffer.clear();
        buffer.setSample(0, 0, height);
        buffer.setSample(1, 0, height);
        run(buffer);
        return buffer;
    }
};

// Notches in the magnitude response: runs of FFT bins more than 20 dB below the response's peak.
int countNotches(const float* response, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<float> data(static_cast<size_t>(2 * size), 0.0f);
    std::copy(response, response + size, data.begin());
    fft.performFrequencyOnlyForwardTransform(data.data());
    const float peak = *std::max_element(data.begin(), data.begin() + size / 2 + 1);
    int notches = 0;
    bool inside = false;
    for (int bin = 0; bin <= size / 2; ++bin)
    {
        const bool deep = data[static_cast<size_t>(bin)] < 0.1f * peak;
        if (deep && !inside)
            ++notches;
        inside = deep;
    }
    return notches;
}
} // namespace

// With the sweep stopped and no spread every stage sits at the centre. First-order stages turn the
// phase by up to 180 degrees each, so 2 x notches of them give `notches` notches against the dry
// half; second-order stages turn it by 360 degrees and give twice as many.
TEST(PhaserFlanger, PhaserStageCounts)
{
    struct Case
    {
        int stageOrder;
        int notches;
        int expectedNotches;
    };
    const Case cases[] = {{1, 1, 1}, {1, 4, 4}, {1, 42, 42}, {2, 1, 2}, {2, 4, 8}, {2, 42, 84}};
    for (const auto& c : cases)
    {
        PhaserRig rig({{"mode", 0.0f},
                       {"amount", 0.0f},
                       {"spread", 0.0f},
                       {"centerFreq", 1000.0f},
                       {"notches", static_cast<float>(c.notches)},
                       {"stageOrder", static_cast<float>(c.stageOrder - 1)}});
        // A small impulse keeps the second-order wet path's tanh linear.
        const float height = 1.0e-3f;
        const auto out = rig.impulse(1 << 16, height);
        EXPECT_EQ(countNotches(out.getReadPointer(0), 16), c.expectedNotches)
            << "order " << c.stageOrder << ", notches " << c.notches;
    }
}

TEST(PhaserFlanger, DelayModesAverageTheInputWithTheDelay)
{
    struct Case
    {
        const char* what;
        std::map<std::string, float> settings;
        std::map<int, float> taps;
    };
    const Case cases[] = {
        {"flanger at rest", {{"mode", 1.0f}, {"amount", 0.0f}, {"flangerTime", 2.5f}}, {{0, 0.5f}, {120, 0.5f}}},
        {"doubler at rest", {{"mode", 2.0f}, {"amount", 0.0f}, {"doublerTime", 80.0f}}, {{0, 0.5f}, {3840, 0.5f}}},
        // Feedback 100 feeds back 0.95 of the previous wet sample: the second repeat is one sample late.
        {"doubler with full feedback",
         {{"mode", 2.0f}, {"amount", 0.0f}, {"doublerTime", 80.0f}, {"feedback", 100.0f}},
         {{0, 0.5f}, {3840, 0.5f}, {7681, 0.475f}}},
        {"inverted wet", {{"mode", 2.0f}, {"amount", 0.0f}, {"invertWet", 1.0f}}, {{0, -0.5f}, {3840, -0.5f}}},
        {"half wet", {{"mode", 2.0f}, {"amount", 0.0f}, {"dryWet", 50.0f}}, {{0, 0.75f}, {3840, 0.25f}}},
    };
    for (const auto& c : cases)
    {
        PhaserRig rig(c.settings);
        const auto out = rig.impulse(8000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const auto it = c.taps.find(i);
                ASSERT_NEAR(out.getSample(ch, i), it != c.taps.end() ? it->second : 0.0f, 1.0e-5f)
                    << c.what << ", channel " << ch << " at " << i;
            }
    }
}

TEST(PhaserFlanger, InvertWetNegatesOnlyTheWetPath)
{
    for (const int mode : {0, 1, 2})
    {
        PhaserRig plain({{"mode", static_cast<float>(mode)}, {"feedback", 40.0f}, {"warmth", 30.0f}});
        PhaserRig inverted(
            {{"mode", static_cast<float>(mode)}, {"feedback", 40.0f}, {"warmth", 30.0f}, {"invertWet", 1.0f}});
        auto a = cmz::test::noiseBuffer(2, 4096, 3, 0.5f);
        auto b = a;
        plain.run(a);
        inverted.run(b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ(b.getSample(ch, i), -a.getSample(ch, i)) << "mode " << mode << " at " << i;
    }
}

TEST(PhaserFlanger, DryWetZeroPassesTheInputExactly)
{
    PhaserRig rig({{"mode", 0.0f}, {"dryWet", 0.0f}, {"feedback", 80.0f}});
    auto buffer = cmz::test::noiseBuffer(2, 4096, 5, 0.5f);
    const auto input = buffer;
    rig.run(buffer);
    EXPECT_TRUE(cmz::test::bitIdentical(buffer, input));
}

// A low sine against an inverted doubler: through the effect it comes out inverted; with the safe
// bass split its low band goes round the effect and keeps its polarity.
TEST(PhaserFlanger, SafeBassKeepsTheLowsOutOfTheEffect)
{
    const auto lowSine = []
    {
        juce::AudioBuffer<float> buffer(2, 48000);
        for (int i = 0; i < 48000; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 20.0f * i / 48000.0f));
        return buffer;
    };
    const auto correlation = [](const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out)
    {
        double xy = 0, xx = 0, yy = 0;
        for (int i = 24000; i < 48000; ++i)
        {
            xy += in.getSample(0, i) * out.getSample(0, i);
            xx += in.getSample(0, i) * in.getSample(0, i);
            yy += out.getSample(0, i) * out.getSample(0, i);
        }
        return xy / std::sqrt(xx * yy);
    };
    for (const float safeBass : {0.0f, 4.9f, 300.0f})
    {
        PhaserRig rig(
            {{"mode", 2.0f}, {"amount", 0.0f}, {"doublerTime", 5.0f}, {"invertWet", 1.0f}, {"safeBassFreq", safeBass}});
        const auto input = lowSine();
        auto output = input;
        rig.run(output);
        if (safeBass < 5.0f)
            EXPECT_LT(correlation(input, output), -0.95) << safeBass;
        else
            EXPECT_GT(correlation(input, output), 0.95) << safeBass;
    }

    // Below 5 Hz the split is off: bit for bit the same as no split at all.
    PhaserRig off({{"mode", 0.0f}, {"safeBassFreq", 0.0f}});
    PhaserRig almost({{"mode", 0.0f}, {"safeBassFreq", 4.9f}});
    auto a = cmz::test::noiseBuffer(2, 4096, 9, 0.5f);
    auto b = a;
    off.run(a);
    almost.run(b);
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));
}

// The sweep of a high centre reaches far above half the rate; every stage stays below 0.49 x the rate.
TEST(PhaserFlanger, SweptStagesStayBelowHalfTheRate)
{
    for (const int stageOrder : {1, 2})
        for (const double sampleRate : {22050.0, 44100.0})
        {
            PhaserRig rig({{"mode", 0.0f},
                           {"amount", 100.0f},
                           {"modFreq", 20.0f},
                           {"centerFreq", 15000.0f},
                           {"spread", 100.0f},
                           {"notches", 42.0f},
                           {"stageOrder", static_cast<float>(stageOrder - 1)},
                           {"stageQ", 15.0f},
                           {"feedback", 100.0f}},
                          sampleRate);
            auto buffer = cmz::test::noiseBuffer(2, 8192, 12, 0.5f);
            rig.run(buffer);
            ASSERT_TRUE(cmz::test::allFinite(buffer)) << "order " << stageOrder << " at " << sampleRate;
            // The wet half is bounded by the loop gain of 0.95 (first order) or the tanh (second order).
            EXPECT_LT(cmz::test::peakOf(buffer), stageOrder == 2 ? 1.0f : 12.0f)
                << "order " << stageOrder << " at " << sampleRate;
        }
}

TEST(PhaserFlanger, ModPhaseOffsetsTheRightChannel)
{
    for (const int mode : {0, 1, 2})
    {
        PhaserRig together({{"mode", static_cast<float>(mode)}, {"modFreq", 5.0f}, {"modPhaseDeg", 0.0f}});
        PhaserRig apart({{"mode", static_cast<float>(mode)}, {"modFreq", 5.0f}, {"modPhaseDeg", 90.0f}});
        juce::AudioBuffer<float> a(2, 4096);
        juce::Random random(21);
        cmz::test::fillNoise(a, random, 0.5f);
        a.copyFrom(1, 0, a, 0, 0, 4096); // the same signal on both channels
        auto b = a;
        together.run(a);
        apart.run(b);
        EXPECT_TRUE(std::equal(a.getReadPointer(0), a.getReadPointer(0) + 4096, a.getReadPointer(1))) << mode;
        EXPECT_FALSE(std::equal(b.getReadPointer(0), b.getReadPointer(0) + 4096, b.getReadPointer(1))) << mode;
        // The left channel runs the same either way.
        EXPECT_TRUE(std::equal(a.getReadPointer(0), a.getReadPointer(0) + 4096, b.getReadPointer(0))) << mode;
    }
}

TEST(PhaserFlanger, WarmthBoundsTheWetPath)
{
    PhaserRig rig({{"mode", 2.0f}, {"warmth", 100.0f}, {"feedback", 100.0f}});
    auto buffer = cmz::test::noiseBuffer(2, 8192, 4, 8.0f);
    rig.run(buffer);
    EXPECT_LE(cmz::test::peakOf(buffer), 1.0f);
}

TEST(PhaserFlanger, NonFiniteInputLeavesTheFeedbackClean)
{
    for (const int mode : {0, 1, 2})
        for (const int stageOrder : {0, 1})
        {
            PhaserRig rig({{"mode", static_cast<float>(mode)},
                           {"feedback", 90.0f},
                           {"safeBassFreq", 200.0f},
                           {"stageOrder", static_cast<float>(stageOrder)}});
            juce::AudioBuffer<float> buffer(2, 4096);
            buffer.clear();
            buffer.setSample(0, 0, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample(1, 0, std::numeric_limits<float>::infinity());
            rig.run(buffer);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE(cmz::test::allFinite(buffer.getReadPointer(ch) + 1, 4095))
                    << "mode " << mode << ", order " << stageOrder + 1;
        }
}

// The sweep retunes every stage from its own arithmetic; with the right LFO held at the centre of
// its swing (a quarter period in, very slow) the swept right channel sounds as the still phaser.
TEST(PhaserFlanger, SweptStagesMatchTheStillTuning)
{
    for (const int stageOrder : {0, 1})
    {
        const std::map<std::string, float> common{
            {"mode", 0.0f},    {"centerFreq", 1200.0f}, {"spread", 60.0f},
            {"notches", 6.0f}, {"feedback", 50.0f},     {"stageOrder", static_cast<float>(stageOrder)},
            {"stageQ", 2.0f},  {"modFreq", 0.01f},      {"modPhaseDeg", 90.0f}};
        auto stillSettings = common;
        stillSettings["amount"] = 0.0f;
        auto sweptSettings = common;
        sweptSettings["amount"] = 0.1f;
        PhaserRig still(stillSettings);
        PhaserRig swept(sweptSettings);
        auto a = cmz::test::noiseBuffer(2, blockSize, 15, 0.5f);
        auto b = a;
        still.run(a);
        swept.run(b);
        // The first block, before the LFO has moved the stages measurably.
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR(b.getSample(1, i), a.getSample(1, i), 1.0e-5f) << "order " << stageOrder + 1 << " at " << i;
    }
}

// The hidden parameter tree is built from this layout: IDs, order, names and defaults are fixed.
TEST(PhaserFlanger, ParameterLayout)
{
    struct Row
    {
        const char* suffix;
        juce::String name;
        float defaultValue;
    };
    const Row rows[] = {
        {"mode", "Mode", 1.0f},
        {"amount", "Amount", 75.0f},
        {"modFreq", "Mod Freq", 0.15f},
        {"modPhaseDeg", "Mod Phase", 0.0f},
        {"centerFreq", "Center Freq", 400.0f},
        {"spread", "Spread", 35.0f},
        {"notches", "Notches", 4.0f},
        {"flangerTime", "Flanger Time", 2.5f},
        {"doublerTime", "Doubler Time", 80.0f},
        {"feedback", "Feedback", 0.0f},
        {"warmth", "Warmth", 0.0f},
        {"dryWet", "Dry/Wet", 100.0f},
        {"invertWet", "Invert Wet", 0.0f},
        {"safeBassFreq", "Safe Bass", 0.0f},
        {"stageOrder", "Stage Order", 0.0f},
        {"stageQ", "Stage Q", 0.7071f}, // shown on its 0.01 grid as 0.71
    };
    ParameterTreeHost host{layoutOf<PhaserFlanger>("p_")};
    const auto& parameters = host.getParameters();
    ASSERT_EQ(parameters.size(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), "p_" + juce::String(rows[i].suffix));
        EXPECT_EQ(p->getName(100), rows[i].name) << rows[i].suffix;
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), rows[i].defaultValue, 5.0e-3f) << rows[i].suffix;
        EXPECT_EQ(p->getVersionHint(), 1);
    }
}

// Held to output recorded from the delay modes as first written (channels one at a time), so a faster path
// keeps the numbers.
TEST(PhaserFlanger, DelayModesMatchTheirRecordedOutput)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> settings;
        std::vector<float> recorded;
    };
    const Case cases[] = {
        {"gentle flanger, inverted",
         {{"mode", 1.0f}, {"amount", 7.9365f}, {"modFreq", 2.068283f}, {"flangerTime", 4.751991f}, {"invertWet", 1.0f}},
         {0.266077608f,    0.156964362f,   -0.138295829f, 0.0247575492f, 0.122254632f,   -0.215989113f,
          0.0586296096f,   -0.0211955048f, 0.0201744102f, 0.0263893325f, 0.0279660318f,  -0.0173213258f,
          0.0688499659f,   -0.237280935f,  -0.248700142f, 0.0219407268f, -0.330958694f,  -0.136838257f,
          -0.00210464373f, 0.0122478046f,  0.0237930156f, -0.028035447f, -0.0358572453f, 0.0236699209f}},
        {"flanger with feedback and a right phase offset",
         {{"mode", 1.0f}, {"feedback", 60.0f}, {"modPhaseDeg", 90.0f}, {"modFreq", 5.0f}},
         {-0.263601184f,  -0.591874242f, -0.262148887f,  0.753718734f,    0.222916603f,   0.000780199654f,
          -0.0767274946f, 0.0272023901f, 0.0539548099f,  -0.00360179413f, 0.0345266573f,  -0.0898979008f,
          -0.268658519f,  0.71828872f,   0.967511594f,   -0.165293917f,   -0.0562432036f, -0.0198082607f,
          0.0564309619f,  0.135548353f,  0.00923563167f, -0.0521712266f,  -0.0513204671f, -0.0146352695f}},
        {"warm doubler, half wet, safe bass",
         {{"mode", 2.0f}, {"feedback", 40.0f}, {"warmth", 50.0f}, {"dryWet", 60.0f}, {"safeBassFreq", 300.0f}},
         {-0.58143115f,  -0.342240065f, 0.286379814f,   0.434670657f,    -0.0031498f,    0.0199185666f,
          -0.10622739f,  0.0357396714f, 0.0317346454f,  0.00554982759f,  -0.0291415416f, -0.0340145603f,
          -0.127818197f, 0.447435766f,  0.671358049f,   -0.119201608f,   -0.16847828f,   0.112082943f,
          0.119725928f,  0.0784783214f, -0.0337273963f, 0.000961128622f, -0.0201097801f, -0.000818174332f}},
    };
    for (const auto& c : cases)
    {
        PhaserRig rig(c.settings);
        float rms = 0.0f;
        const auto picked = cmz::test::ReferenceOutput::run(
            0.7f, [&](juce::AudioBuffer<float>& b) { rig.module.process(b); }, &rms);
        EXPECT_LT(cmz::test::ReferenceOutput::differenceDb(picked, c.recorded, rms), -100.0) << c.name;
    }
}

// The delay modes read a stretch of samples four at a time where the delays allow it and sample by sample where
// they are short or the block is: every block size gives the same numbers.
TEST(PhaserFlanger, DelayModesGiveTheSameNumbersInEveryBlockSize)
{
    const std::vector<std::map<std::string, float>> cases = {
        {{"mode", 1.0f}, {"flangerTime", 4.5f}, {"amount", 20.0f}, {"modFreq", 3.0f}, {"feedback", 60.0f}},
        {{"mode", 1.0f}, {"flangerTime", 0.3f}, {"amount", 100.0f}, {"feedback", 40.0f}, {"modPhaseDeg", 90.0f}},
        {{"mode", 2.0f}, {"doublerTime", 20.0f}, {"feedback", 30.0f}, {"invertWet", 1.0f}}};
    for (const auto& settings : cases)
    {
        // Long enough for the writes to go round the ring and its guard.
        constexpr int length = 20000;
        const auto input = cmz::test::noiseBuffer(2, length, 21, 0.5f);
        auto whole = input;
        PhaserRig(settings).run(whole);
        for (int piece : {1, 37})
        {
            PhaserRig rig(settings);
            auto pieces = input;
            cmz::test::processInPieces(rig.module, pieces, piece);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ(std::memcmp(whole.getReadPointer(ch), pieces.getReadPointer(ch), length * sizeof(float)), 0)
                    << "piece " << piece << ", channel " << ch;
        }
    }
}
} // namespace WUMP_UNIT_ID
