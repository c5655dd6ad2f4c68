#include "dsp/modules/Shifter/Shifter.h"
#include "dsp/lanes/WideLanes.h"
#include "dsp/ModuleContract.h"
#include "support/ParameterTreeHost.h"
#include "support/ReferenceOutput.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace WUMP_UNIT_ID
{

using cmz::dsp::Shifter;

INSTANTIATE_TEST_SUITE_P(Shifter, ModuleContract, ::testing::Values(boundModuleCase<Shifter>("Shifter")),
                         moduleContractName);

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct ShifterRig
{
    ParameterTreeHost host{layoutOf<Shifter>("s_")};
    Shifter shifter;

    // Binds, prepares, lets the 20 ms ramps reach the settings and resets the rings and phases.
    explicit ShifterRig(const std::map<std::string, float>& settings)
    {
        shifter.bindParameters(host.tree(), "s_");
        for (const auto& [name, value] : settings)
            EXPECT_TRUE(host.setPlainValue("s_" + juce::String(name), value)) << name;
        shifter.prepare({rate, static_cast<juce::uint32>(blockSize), 2});
        juce::AudioBuffer<float> silence(2, 2048);
        silence.clear();
        run(silence);
        shifter.reset();
    }

    void run(juce::AudioBuffer<float>& buffer) { cmz::test::processInPieces(shifter, buffer, blockSize); }
};

double levelDb(const juce::AudioBuffer<float>& buffer, int channel, double hz)
{
    const float* p = buffer.getReadPointer(channel) + 4800;
    return cmz::test::magnitudeDbAt({p, p + 9600}, hz, rate);
}
} // namespace

// The taps move at 1/r of the writing speed: a positive coarse value lowers the pitch.
TEST(Shifter, PositiveCoarseLowersThePitch)
{
    struct Case
    {
        float coarse;
        double expectedHz;
        double otherHz[2];
    };
    const Case cases[] = {{12.0f, 500.0, {1000.0, 2000.0}},
                          {-12.0f, 2000.0, {1000.0, 500.0}},
                          {24.0f, 250.0, {1000.0, 500.0}},
                          {7.0f, 1000.0 / std::pow(2.0, 7.0 / 12.0), {1000.0, 1498.3}}};
    for (const auto& c : cases)
    {
        ShifterRig rig({{"coarse", c.coarse}, {"spread", 0.0f}, {"window", 40.0f}});
        auto buffer = cmz::test::sineBuffer(2, 4800 + 9600, 1000.0, rate, 0.5f);
        rig.run(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (const double other : c.otherHz)
                EXPECT_GT(levelDb(buffer, ch, c.expectedHz), levelDb(buffer, ch, other) + 12.0)
                    << "coarse " << c.coarse << ", channel " << ch << ", against " << other << " Hz";
    }
}

TEST(Shifter, SpreadRaisesTheLeftAndLowersTheRight)
{
    ShifterRig rig({{"coarse", 0.0f}, {"spread", 100.0f}, {"window", 40.0f}});
    auto buffer = cmz::test::sineBuffer(2, 4800 + 9600, 1000.0, rate, 0.5f);
    rig.run(buffer);
    const double up = 1000.0 * std::pow(2.0, 0.5 / 12.0);
    const double down = 1000.0 / std::pow(2.0, 0.5 / 12.0);
    EXPECT_GT(levelDb(buffer, 0, up), levelDb(buffer, 0, down) + 20.0);
    EXPECT_GT(levelDb(buffer, 1, down), levelDb(buffer, 1, up) + 20.0);
}

TEST(Shifter, StandingTapsDelayByHalfAWindow)
{
    // Window 10 ms = 480 samples: after reset each channel's live tap sits at 240 samples, the other at weight 0.
    for (const float dryWet : {100.0f, 50.0f})
    {
        ShifterRig rig({{"coarse", 0.0f}, {"spread", 0.0f}, {"window", 10.0f}, {"dryWet", dryWet}});
        juce::AudioBuffer<float> buffer(2, 1024);
        buffer.clear();
        buffer.setSample(0, 0, 1.0f);
        buffer.setSample(1, 0, 1.0f);
        rig.run(buffer);
        const float wet = std::sin(dryWet / 100.0f * juce::MathConstants<float>::halfPi);
        const float dry = std::cos(dryWet / 100.0f * juce::MathConstants<float>::halfPi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1024; ++i)
            {
                const float expected = i == 0 ? dry : (i == 240 ? wet : 0.0f);
                ASSERT_NEAR(buffer.getSample(ch, i), expected, 1.0e-4f) << "dryWet " << dryWet << ", at " << i;
            }
    }
}

TEST(Shifter, DryWetZeroPassesTheInputExactly)
{
    ShifterRig rig({{"coarse", 5.0f}, {"dryWet", 0.0f}});
    juce::AudioBuffer<float> buffer(2, 4096);
    juce::Random random(2);
    cmz::test::fillNoise(buffer, random, 0.5f);
    const auto input = buffer;
    rig.run(buffer);
    EXPECT_TRUE(cmz::test::bitIdentical(buffer, input));
}

// Taps that pass close to the newest sample must not reach round the ring into its oldest part:
// after a loud passage and enough silence to clear the window, the output is exactly silent.
TEST(Shifter, TapsNeverReadCloserThanOneSample)
{
    for (const float coarse : {-19.0f, -24.0f, -7.3f, 11.1f})
    {
        ShifterRig rig({{"coarse", coarse}, {"spread", 37.0f}, {"window", 10.0f}});
        juce::AudioBuffer<float> buffer(2, 16384 + 8000);
        buffer.clear();
        juce::Random random(8);
        juce::AudioBuffer<float> loud(buffer.getArrayOfWritePointers(), 2, 0, 16384);
        cmz::test::fillNoise(loud, random, 1.0f);
        rig.run(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 16384 + 600; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ(buffer.getSample(ch, i), 0.0f) << "coarse " << coarse << ", channel " << ch << " at " << i;
    }
}

TEST(Shifter, MonoBufferLeavesTheRightSideUntouched)
{
    ShifterRig rig({{"coarse", 0.0f}, {"spread", 0.0f}, {"window", 10.0f}});
    juce::AudioBuffer<float> mono(1, 2048);
    juce::Random random(6);
    cmz::test::fillNoise(mono, random, 0.5f);
    rig.run(mono);

    // The right ring is still empty and its phase still at half a window.
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    buffer.setSample(1, 0, 1.0f);
    rig.run(buffer);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(buffer.getSample(1, i), i == 240 ? 1.0f : 0.0f, 1.0e-4f) << i;
}

// Four shifters run as one give, bit for bit, the sum of each run on its own copy of the same audio: stereo and
// mono, settings that move mid-way, chunk sizes that do not divide the ramps.
TEST(Shifter, FourSummedEqualsFourAddedUp)
{
    const std::map<std::string, float> settings[4] = {
        {{"coarse", 0.0f}, {"spread", 10.8f}, {"window", 2.3f}},
        {{"coarse", 7.0f}, {"spread", 30.0f}, {"window", 40.0f}, {"dryWet", 50.0f}},
        {{"coarse", -5.0f}, {"spread", 100.0f}, {"window", 1.0f}, {"dryWet", 30.0f}},
        {{"coarse", 0.0f}, {"spread", 12.0f}, {"window", 2.0f}},
    };
    for (const int channels : {2, 1})
    {
        SCOPED_TRACE(channels);
        std::vector<std::unique_ptr<ShifterRig>> alone, together;
        for (const auto& s : settings)
        {
            alone.push_back(std::make_unique<ShifterRig>(s));
            together.push_back(std::make_unique<ShifterRig>(s));
        }
        juce::Random random(12);
        for (const int chunk : {37, 512, 100, 1, 300, 64})
        {
            if (chunk == 1)
                for (auto* rigs : {&alone, &together})
                    EXPECT_TRUE((*rigs)[1]->host.setPlainValue("s_coarse", -3.0f));
            juce::AudioBuffer<float> input(channels, chunk), sum(channels, chunk);
            cmz::test::fillNoise(input, random, 0.7f);
            sum.clear();
            for (auto& rig : alone)
            {
                juce::AudioBuffer<float> copy(input);
                rig->shifter.process(copy);
                for (int ch = 0; ch < channels; ++ch)
                    sum.addFrom(ch, 0, copy, ch, 0, chunk);
            }
            juce::AudioBuffer<float> buffer(input);
            Shifter::processFourSummed(together[0]->shifter, together[1]->shifter, together[2]->shifter,
                                       together[3]->shifter, buffer);
            ASSERT_TRUE(cmz::test::bitIdentical(buffer, sum)) << "chunk " << chunk;
        }
    }
}

// The eight-lane form gives the numbers of the four-lane loop: the WIDE chain's settings and far ones (a delay held at
// one sample, the longest window, half wet), stereo and mono, chunks that leave every remainder of four, settings
// that move mid-way (those blocks take the four-lane loop) and rest again, broken samples in the rings; at 100 and
// 200 Hz the rings are 32 and 64 samples long, so the longest window reaches round to the newest slots (at 100 Hz)
// and the broken samples come round to the slot the next sample takes while taps sit one sample back.
TEST(Shifter, FourSummedEightLanesEqualFourLanes)
{
    if (!cmz::dsp::wideLanesAvailable())
        GTEST_SKIP() << "no eight-lane form on this processor";

    const std::map<std::string, float> settings[4] = {
        {{"coarse", 0.0f}, {"spread", 10.8f}, {"window", 2.3f}},
        {{"coarse", 24.0f}, {"spread", 100.0f}, {"window", 200.0f}, {"dryWet", 50.0f}},
        {{"coarse", -24.0f}, {"spread", 100.0f}, {"window", 1.0f}, {"dryWet", 30.0f}},
        {{"coarse", 0.0f}, {"spread", 12.0f}, {"window", 2.0f}, {"dryWet", 0.0f}},
    };
    for (const double sampleRate : {rate, 100.0, 200.0})
        for (const int channels : {2, 1})
        {
            SCOPED_TRACE(channels);
            SCOPED_TRACE(sampleRate);
            std::vector<std::unique_ptr<ShifterRig>> wide, four;
            for (const auto& s : settings)
            {
                wide.push_back(std::make_unique<ShifterRig>(s));
                four.push_back(std::make_unique<ShifterRig>(s));
                for (auto* rig : {wide.back().get(), four.back().get()})
                    rig->shifter.prepare({sampleRate, static_cast<juce::uint32>(blockSize), 2});
            }
            juce::Random random(5);
            const int chunks[] = {512, 1, 2, 3, 37, 64, 1, 2000, 5, 300, 6, 7, 4096};
            for (size_t c = 0; c < std::size(chunks); ++c)
            {
                const int chunk = chunks[c];
                if (c == 4)
                    for (auto* rigs : {&wide, &four})
                        EXPECT_TRUE((*rigs)[2]->host.setPlainValue("s_coarse", 5.0f));
                juce::AudioBuffer<float> input(channels, chunk);
                cmz::test::fillNoise(input, random, 0.7f);
                if (c == 10)
                    for (int i = 0; i < chunk; ++i)
                        input.setSample(0, i, std::numeric_limits<float>::quiet_NaN());
                juce::AudioBuffer<float> a(input), b(input);
                Shifter::processFourSummed(wide[0]->shifter, wide[1]->shifter, wide[2]->shifter, wide[3]->shifter, a);
                Shifter::processFourSummed(four[0]->shifter, four[1]->shifter, four[2]->shifter, four[3]->shifter, b,
                                           Shifter::Lanes::fourLanes);
                ASSERT_TRUE(cmz::test::bitIdentical(a, b)) << "chunk " << c;
            }
        }
}

// The hidden parameter tree is built from this layout: IDs, order, names and defaults are fixed.
TEST(Shifter, ParameterLayout)
{
    struct Row
    {
        const char* suffix;
        juce::String name;
        float defaultValue;
    };
    const Row rows[] = {
        {"coarse", "Coarse", 0.0f},
        {"spread", "Spread", 12.0f},
        {"window", "Window", 10.0f},
        {"dryWet", "Dry/Wet", 100.0f},
    };
    ParameterTreeHost host{layoutOf<Shifter>("s_")};
    const auto& parameters = host.getParameters();
    ASSERT_EQ(parameters.size(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), "s_" + juce::String(rows[i].suffix));
        EXPECT_EQ(p->getName(100), rows[i].name) << rows[i].suffix;
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), rows[i].defaultValue, 1.0e-3f) << rows[i].suffix;
        EXPECT_EQ(p->getVersionHint(), 1);
    }
}

// Held to output recorded from the shifter as first written (taps read one at a time), so a faster tap path
// keeps the numbers.
TEST(Shifter, MatchesItsRecordedOutput)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> settings;
        std::vector<float> recorded;
    };
    const Case cases[] = {
        {"narrow window, light spread",
         {{"coarse", 0.0f}, {"spread", 10.8f}, {"window", 2.305464f}, {"dryWet", 100.0f}},
         {-0.0534130372f, -0.499732107f,  -0.300793231f,  0.411741585f,   0.242762417f,   -0.0631976724f,
          -0.121512473f,  -0.0115071554f, 0.00332564698f, 0.0694134682f,  0.0153789697f,  -0.049266696f,
          -0.0958171114f, 0.205415696f,   0.845457613f,   0.264571637f,   -0.0682483315f, -0.0865220428f,
          0.0119180353f,  0.0820795223f,  0.0445368886f,  -0.0349203572f, -0.0378455594f, 0.0101742186f}},
        {"fifth down, half wet",
         {{"coarse", 7.0f}, {"spread", 30.0f}, {"window", 40.0f}, {"dryWet", 50.0f}},
         {-0.368465364f, -0.246079564f, 0.262402415f,   0.264707297f,   -0.0387976654f, -0.00300362147f,
          -0.158355206f, 0.0493779629f, 0.0445038565f,  0.0478868745f,  -0.0027221106f, -0.0203204285f,
          -0.549478054f, 0.0208558142f, 0.307213962f,   -0.0260942653f, 0.498434186f,   0.404098868f,
          0.0728410855f, 0.0740786716f, -0.0953532904f, -0.0313285477f, 0.0164712276f,  0.0250657983f}},
        {"up, full spread, shortest window",
         {{"coarse", -5.0f}, {"spread", 100.0f}, {"window", 1.0f}, {"dryWet", 30.0f}},
         {-0.801634908f, -0.574841738f, 0.379591405f,   0.684888124f,   -0.0113992617f, -0.00898907892f,
          -0.168252945f, 0.0481360406f, 0.0834681019f,  0.0259811077f,  -0.0517432466f, -0.0647080615f,
          -0.330304593f, 0.632649004f,  0.810768962f,   -0.113403834f,  -0.0925037414f, 0.0354813114f,
          0.109690495f,  0.100350104f,  -0.0505163036f, -0.0507468022f, -0.0477432273f, 0.000406378735f}},
    };
    for (const auto& c : cases)
    {
        ShifterRig rig(c.settings);
        float rms = 0.0f;
        const auto picked = cmz::test::ReferenceOutput::run(
            0.7f, [&](juce::AudioBuffer<float>& b) { rig.shifter.process(b); }, &rms);
        EXPECT_LT(cmz::test::ReferenceOutput::differenceDb(picked, c.recorded, rms), -100.0) << c.name;
    }
}
} // namespace WUMP_UNIT_ID
