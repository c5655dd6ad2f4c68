#include "plugin/SilenceGate.h"

#include "plugin/FrameMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace WUMP_UNIT_ID
{

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480; // 10 ms

juce::AudioBuffer<float> constant(float level, int numSamples = block, int channels = 2)
{
    juce::AudioBuffer<float> b(channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill(b.getWritePointer(ch), level, numSamples);
    return b;
}

float dbToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// Feeds blocks of a steady level; returns the gate's gain after them.
float feed(SilenceGate& gate, float level, int blocks)
{
    for (int i = 0; i < blocks; ++i)
    {
        auto b = constant(level);
        gate.process(b);
    }
    return gate.getGain();
}

TEST(SilenceGate, FreshGateFadesOutUnlessTheFirstBlockIsLoud)
{
    SilenceGate quiet, loud;
    quiet.prepare(rate);
    loud.prepare(rate);
    EXPECT_LT(feed(quiet, 0.0f, 1), 1.0f);
    EXPECT_EQ(feed(loud, dbToGain(-70.0f), 1), 1.0f);
}

TEST(SilenceGate, HoldsAQuarterSecondThenFadesWithTheReleaseTime)
{
    SilenceGate gate;
    gate.prepare(rate);
    feed(gate, dbToGain(-60.0f), 1);
    // 250 ms = 25 blocks: the 25th block of silence fills the hold and starts the fade.
    EXPECT_EQ(feed(gate, 0.0f, 24), 1.0f);
    const float quiet = dbToGain(-90.0f);
    auto b = constant(quiet);
    gate.process(b);
    const float expectedFirst = 1.0f - (1.0f - std::exp(-1.0f / (0.12f * float(rate))));
    EXPECT_NEAR(b.getSample(0, 0) / quiet, expectedFirst, 1.0e-6f);
    // 120 ms one-pole: after 120 ms the gain is about 1 / e.
    EXPECT_NEAR(feed(gate, 0.0f, 11), std::exp(-1.0f), 0.02f);
    // It ends at exactly 0 and silences the buffer.
    feed(gate, 0.0f, 300);
    EXPECT_EQ(gate.getGain(), 0.0f);
    auto quietBlock = constant(dbToGain(-90.0f));
    gate.process(quietBlock);
    EXPECT_EQ(quietBlock.getMagnitude(0, block), 0.0f);
}

TEST(SilenceGate, InBetweenLevelsNeitherOpenNorAdvanceTheHold)
{
    SilenceGate gate;
    gate.prepare(rate);
    feed(gate, dbToGain(-60.0f), 1);
    feed(gate, 0.0f, 20);                               // 200 ms of the hold used
    EXPECT_EQ(feed(gate, dbToGain(-78.0f), 100), 1.0f); // a second at -78 dB adds nothing
    EXPECT_EQ(feed(gate, 0.0f, 4), 1.0f);
    EXPECT_LT(feed(gate, 0.0f, 1), 1.0f);

    // Closed, -78 dB does not open it either.
    feed(gate, 0.0f, 300);
    EXPECT_EQ(feed(gate, dbToGain(-78.0f), 10), 0.0f);
}

TEST(SilenceGate, OneLoudSampleReopensAtTheAttackRate)
{
    SilenceGate gate;
    gate.prepare(rate);
    feed(gate, 0.0f, 300);
    ASSERT_EQ(gate.getGain(), 0.0f);
    auto b = constant(0.0f, 48);
    b.setSample(1, 47, dbToGain(-74.0f));
    gate.process(b);
    EXPECT_NEAR(gate.getGain(), 1.0f - std::exp(-1.0f), 0.01f); // 1 ms time constant
    EXPECT_EQ(feed(gate, 0.0f, 10), 1.0f);                      // back at exactly 1, held open
    auto pass = framemeasure::noise(2, block, 1, 0.3f);
    const auto original = pass;
    gate.process(pass);
    EXPECT_TRUE(framemeasure::identical(pass, original, 0));
}

TEST(SilenceGate, BadInputIsHandled)
{
    SilenceGate gate;
    gate.prepare(0.0); // counts as 48 kHz
    juce::AudioBuffer<float> none(0, 0);
    gate.process(none);
    auto b = constant(std::nanf(""), 64, 3);
    gate.process(b);
    EXPECT_TRUE(std::isfinite(gate.getGain()));
}
} // namespace
} // namespace WUMP_UNIT_ID
