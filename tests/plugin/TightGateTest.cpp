#include "plugin/TightGate.h"

#include "plugin/FrameMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace WUMP_UNIT_ID
{

namespace
{
constexpr double rate = 48000.0;
constexpr int ms = 48; // samples per millisecond

juce::AudioBuffer<float> level(float value, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b(channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(ch, i, (i % 2 == 0 ? value : -value));
    return b;
}

// Runs the gate with the signal as its own detector in 1 ms blocks; returns the gain in dB after each block.
std::vector<float> run(TightGate& gate, float value, int millis, float amount)
{
    std::vector<float> gains;
    for (int k = 0; k < millis; ++k)
    {
        auto b = level(value, ms);
        const auto detector = b;
        gate.process(b, detector, amount);
        gains.push_back(gate.getGainDb());
    }
    return gains;
}

TEST(TightGate, AmountZeroLeavesTheSignalBitExact)
{
    TightGate gate;
    gate.prepare(rate);
    auto b = framemeasure::noise(2, 4800, 1);
    const auto original = b;
    gate.process(b, original, 0.0f);
    EXPECT_TRUE(framemeasure::identical(b, original, 0) && framemeasure::identical(b, original, 1));
    EXPECT_FALSE(gate.isRampingAmount());
}

TEST(TightGate, ClosesOnADecayAtTheRateOfTheAmount)
{
    for (float amount : {1.0f, 0.5f, 0.1f})
    {
        TightGate gate;
        gate.prepare(rate);
        run(gate, 1.0f, 300, amount);
        EXPECT_TRUE(gate.isOpen());
        // Silence: the fast follower (50 ms release) falls 14 dB under the slow one after about 80 ms.
        const auto gains = run(gate, 0.0f, 1000, amount);
        EXPECT_EQ(gains[75], 0.0f) << amount;
        EXPECT_LT(gains[85], 0.0f) << amount;
        int closedAt = 0;
        while (gains[size_t(closedAt)] == 0.0f)
            ++closedAt;
        const float dbPerSecond = 8.0f * std::pow(50.0f, std::pow(amount, 0.45f));
        const float expected = std::max(-dbPerSecond * 0.1f, TightGate::floorDb);
        EXPECT_NEAR(gains[size_t(closedAt + 100)], expected, 0.05f * dbPerSecond) << amount;
    }
}

TEST(TightGate, GainStopsAtTheFloorAndReopensIn2Ms)
{
    TightGate gate;
    gate.prepare(rate);
    run(gate, 1.0f, 300, 1.0f);
    const auto closed = run(gate, 0.0f, 600, 1.0f);
    EXPECT_EQ(closed.back(), TightGate::floorDb);

    // The gain is applied: a quiet signal leaves at -72 dB.
    auto quiet = level(0.001f, ms);
    juce::AudioBuffer<float> silentDetector(2, ms);
    silentDetector.clear();
    gate.process(quiet, silentDetector, 1.0f);
    EXPECT_NEAR(quiet.getMagnitude(0, ms), 0.001f * std::pow(10.0f, -72.0f / 20.0f), 1.0e-9f);

    const auto reopened = run(gate, 1.0f, 3, 1.0f);
    // 72 dB in 2 ms, once the fast follower has caught the onset a few samples in.
    EXPECT_LT(reopened[0], -30.0f);
    EXPECT_GT(reopened[1], -3.0f);
    EXPECT_EQ(reopened[2], 0.0f);
}

TEST(TightGate, SustainedSoundReopensTheGateAfterASecondOfSteadyLevel)
{
    TightGate gate;
    gate.prepare(rate);
    run(gate, 1.0f, 500, 1.0f);
    // A steady tone 20 dB down: a decay at first (the gate closes), then a level that stops falling.
    const auto gains = run(gate, 0.1f, 2500, 1.0f);
    EXPECT_EQ(gains[1000], TightGate::floorDb);
    // The fast level settles within 3 dB of the new level about 150 ms after the drop; one second later the
    // history agrees with it, and after a further second of hold the gate opens.
    EXPECT_EQ(gains[2100], TightGate::floorDb);
    EXPECT_EQ(gains[2200], 0.0f);
    EXPECT_EQ(gains.back(), 0.0f);
    EXPECT_TRUE(gate.isOpen());
}

TEST(TightGate, AmountRampsOutOver50Ms)
{
    TightGate gate;
    gate.prepare(rate);
    run(gate, 1.0f, 300, 1.0f);
    run(gate, 0.0f, 400, 1.0f);
    ASSERT_LT(gate.getGainDb(), -40.0f);
    run(gate, 0.0f, 49, 0.0f);
    EXPECT_TRUE(gate.isRampingAmount());
    run(gate, 0.0f, 1, 0.0f);
    EXPECT_FALSE(gate.isRampingAmount()); // 50 ms = 2400 samples
    auto b = framemeasure::noise(2, 480, 2);
    const auto original = b;
    juce::AudioBuffer<float> silent(2, 480);
    silent.clear();
    gate.process(b, silent, 0.0f);
    EXPECT_TRUE(framemeasure::identical(b, original, 0));
}

TEST(TightGate, OddDetectorsAreSafe)
{
    TightGate gate;
    gate.prepare(0.0);
    auto wet = framemeasure::noise(2, 1000, 3);
    const auto shortDetector = framemeasure::noise(1, 10, 4);
    gate.process(wet, shortDetector, 1.0f); // samples past the detector's end count as silence
    juce::AudioBuffer<float> noChannels(0, 1000);
    gate.process(wet, noChannels, 1.0f);
    auto bad = level(std::nanf(""), 1000);
    gate.process(wet, bad, std::nanf(""));
    gate.process(wet, bad, 1.0f);
    EXPECT_TRUE(framemeasure::allFinite(wet));
    juce::AudioBuffer<float> empty(2, 0);
    gate.process(empty, bad, 1.0f);
}
} // namespace
} // namespace WUMP_UNIT_ID
