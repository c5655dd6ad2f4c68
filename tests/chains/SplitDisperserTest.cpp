/*
 * Tests SplitDisperser, which splits the input into a low and a high band at crossoverHz, runs
 * each through its own cmz::dsp::Disperser and sums the two. setAmountAndFrequency converts a DISP
 * amount and a frequency into per-band overrides, which tests read back from lowDisperser and
 * highDisperser. DispRig binds the parameter tree, prepares the processor and measures impulse
 * responses in 512-sample blocks. Further tests check that chunking does not change the output,
 * that reset returns to silence, that odd buffers and an unprepared processor give defined output,
 * which shared parameters exist, and that the result matches juce's Linkwitz-Riley filter followed
 * by both dispersers bit for bit.
 */
#include "chains/SplitDisperser.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The split disperser: the DISP table written into both dispersers, and the split-and-sum as audio.
namespace
{
struct DispRig
{
    // The rig binds the tree before preparing; the channel count defaults to 2.
    explicit DispRig(double rate = 48000.0, int block = 512, int channels = 2) : sampleRate(rate)
    {
        disp.bindParameters(host.tree());
        disp.prepare({rate, (juce::uint32)block, (juce::uint32)channels});
    }

    void run(juce::AudioBuffer<float>& buffer, float amount, float frequency)
    {
        disp.setAmountAndFrequency(amount, frequency);
        disp.process(buffer);
    }

    // Left and right impulse responses at a setting, after the output gain has settled.
    std::vector<std::vector<float>> impulseResponses(float amount, float frequency, float height, int length)
    {
        // 4096 silent samples run at the setting, then reset clears the signal state before the
        // impulse is sent.
        juce::AudioBuffer<float> settle(2, 4096);
        settle.clear();
        run(settle, amount, frequency);
        disp.reset();

        juce::AudioBuffer<float> x(2, length);
        x.clear();
        x.setSample(0, 0, height);
        x.setSample(1, 0, height);
        // The impulse is processed in place through 512-sample views of one buffer. The last view
        // is shorter when length is not a multiple of 512, and dividing by height normalises the
        // result.
        for (int start = 0; start < length; start += 512)
        {
            juce::AudioBuffer<float> view(x.getArrayOfWritePointers(), 2, start, std::min(512, length - start));
            run(view, amount, frequency);
        }
        std::vector<std::vector<float>> responses(2);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                responses[size_t(ch)].push_back(x.getSample(ch, i) / height);
        return responses;
    }

    ParameterTreeHost host{layoutOf<SplitDisperser>()};
    SplitDisperser disp;
    double sampleRate;
};

// Spread from 30 Hz to 18 kHz, with three close points at 480, 500 and 520 Hz.
const double probeFrequencies[] = {30, 70, 150, 300, 480, 500, 520, 800, 1500, 3000, 7000, 12000, 18000};
} // namespace

TEST(SplitDisperser, CentresAndStageCountsFollowTheDispTable)
{
    struct Case
    {
        float disp, freq;
        float notches, extraHigh, lowCentre, highCentre;
    };
    // DISP 127 gives 40 notches, plus 44 extra stages on the high band. Half of that gives 20 and
    // 22, values above 127 act as 127, and negative or NaN values give none. The low centre is
    // raised to 70 Hz, the high centre to 750 Hz, 20000 Hz is held at 18500, and a NaN frequency
    // becomes 1500.
    const Case cases[] = {
        {127.0f, 1500.0f, 40.0f, 44.0f, 1500.0f, 1500.0f},
        {127.0f, 100.0f, 40.0f, 44.0f, 100.0f, 750.0f},
        {63.5f, 20000.0f, 20.0f, 22.0f, 18500.0f, 18500.0f},
        {0.0f, 300.0f, 0.0f, 0.0f, 300.0f, 750.0f},
        {200.0f, 4000.0f, 40.0f, 44.0f, 4000.0f, 4000.0f},
        {-3.0f, 10.0f, 0.0f, 0.0f, 70.0f, 750.0f},
        {std::nanf(""), std::nanf(""), 0.0f, 0.0f, 1500.0f, 1500.0f},
    };
    SplitDisperser disp;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.disp << " at " << c.freq << " Hz");
        disp.setAmountAndFrequency(c.disp, c.freq);
        EXPECT_FLOAT_EQ(disp.lowDisperser.notchesOverride, c.notches);
        EXPECT_FLOAT_EQ(disp.highDisperser.notchesOverride, c.notches);
        EXPECT_FLOAT_EQ(disp.lowDisperser.extraStages, 0.0f);
        EXPECT_FLOAT_EQ(disp.highDisperser.extraStages, c.extraHigh);
        EXPECT_FLOAT_EQ(disp.lowDisperser.centerOverride, c.lowCentre);
        EXPECT_FLOAT_EQ(disp.highDisperser.centerOverride, c.highCentre);
    }
}

TEST(SplitDisperser, FixedFieldsOfBothBands)
{
    SplitDisperser disp;
    disp.setAmountAndFrequency(127.0f, 1500.0f);
    struct Row
    {
        const char* field;
        // A pointer to member lets one loop compare the same field on both dispersers.
        float cmz::dsp::Disperser::*member;
        float low, high;
    };
    using D = cmz::dsp::Disperser;
    const Row rows[] = {
        {"spread", &D::spreadOverride, 29.92f, 29.92f},
        {"dryWet", &D::dryWetOverride, 100.0f, 100.0f},
        {"output", &D::outputOverride, -2.5f, -2.5f},
        {"spreadScale", &D::spacingScale, 1.3f, 1.3f},
        {"qScale", &D::qScale, 1.0f, 1.0f},
        {"envDepth", &D::envDepth, 3.5f, 3.5f},
        {"envAttack", &D::envAttackMs, 6.0f, 6.0f},
        {"envRelease", &D::envReleaseMs, 200.0f, 200.0f},
        {"rangeLow", &D::rangeLowHz, 70.0f, 500.0f},
        {"rangeQ", &D::rangeQ, 1.0f, 1.0f},
        {"topQ", &D::topQ, 0.0f, 40.0f},
        {"tiltStart", &D::pivotHz, 500.0f, 500.0f},
        {"tiltExponent", &D::qCurve, 2.0f, 2.5f},
    };
    for (const Row& r : rows)
    {
        EXPECT_FLOAT_EQ(disp.lowDisperser.*r.member, r.low) << r.field;
        EXPECT_FLOAT_EQ(disp.highDisperser.*r.member, r.high) << r.field;
    }
}

TEST(SplitDisperser, AtZeroTheSplitAndSumIsFlat)
{
    DispRig rig;
    // At DISP 0 every probe must sit within 0.01 dB of -2.5 dB, the output override.
    const auto responses = rig.impulseResponses(0.0f, 1500.0f, 1.0f, 16384);
    for (const auto& response : responses)
        for (const double f : probeFrequencies)
            EXPECT_NEAR(cmz::test::magnitudeDbAt(response, f, rig.sampleRate), -2.5, 0.01) << f << " Hz";
}

TEST(SplitDisperser, FullDispSpreadsAnImpulseOutInTime)
{
    // Samples until 90 % of the response's energy has arrived.
    auto arrival = [](const std::vector<float>& r)
    {
        double total = 0.0;
        for (float x : r)
            total += double(x) * x;
        double sum = 0.0;
        for (size_t i = 0; i < r.size(); ++i)
            if ((sum += double(r[i]) * r[i]) >= 0.9 * total)
                return int(i);
        return int(r.size());
    };
    DispRig rig;
    const int atZero = arrival(rig.impulseResponses(0.0f, 1500.0f, 0.01f, 16384)[0]);
    const int atFull = arrival(rig.impulseResponses(127.0f, 1500.0f, 0.01f, 16384)[0]);
    // Full DISP must take more than four times as long to deliver 90 % of the energy as DISP 0.
    EXPECT_GT(atFull, 4 * atZero);
}

TEST(SplitDisperser, LongerChunksMatchPreparedPieces)
{
    // Both rigs are prepared for 128-sample blocks. One processes all 1000 samples in a single
    // call; the other uses seven 128-sample pieces and a final 104.
    DispRig whole(48000.0, 128), pieces(48000.0, 128);
    juce::Random random(6);
    juce::AudioBuffer<float> a(2, 1000);
    cmz::test::fillNoise(a, random, 0.5f);
    auto b = a;
    whole.run(a, 127.0f, 900.0f);
    pieces.disp.setAmountAndFrequency(127.0f, 900.0f);
    for (int start = 0; start < 1000; start += 128)
    {
        juce::AudioBuffer<float> view(b.getArrayOfWritePointers(), 2, start, std::min(128, 1000 - start));
        pieces.disp.process(view);
    }
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));
    EXPECT_TRUE(cmz::test::allFinite(a));
}

TEST(SplitDisperser, ResetStartsFromSilence)
{
    DispRig rig;
    juce::Random random(7);
    juce::AudioBuffer<float> x(2, 2048);
    cmz::test::fillNoise(x, random, 0.8f);
    rig.run(x, 127.0f, 1500.0f);
    rig.disp.reset();
    juce::AudioBuffer<float> silence(2, 2048);
    silence.clear();
    rig.run(silence, 127.0f, 1500.0f);
    // After reset, silence must come out exactly silent, with no tail from the earlier noise.
    EXPECT_EQ(cmz::test::peakOf(silence), 0.0f);
}

TEST(SplitDisperser, OddBuffersGiveDefinedOutput)
{
    // More channels than prepared: the extra one passes unchanged.
    {
        // Prepared for two channels but given three; the third must pass unchanged.
        DispRig rig(48000.0, 256, 2);
        juce::AudioBuffer<float> x(3, 256);
        juce::Random random(8);
        cmz::test::fillNoise(x, random, 0.5f);
        auto in = x;
        rig.run(x, 100.0f, 2000.0f);
        EXPECT_TRUE(cmz::test::allFinite(x));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(x.getSample(2, i), in.getSample(2, i));
    }
    // Mono, a zero rate and block size, and an empty buffer.
    {
        // A zero rate, block size and channel count, then a 3000-sample mono buffer and an empty
        // stereo one.
        DispRig rig(0.0, 0, 0);
        juce::AudioBuffer<float> mono(1, 3000);
        juce::Random random(9);
        cmz::test::fillNoise(mono, random, 0.5f);
        rig.run(mono, 127.0f, 18500.0f);
        EXPECT_TRUE(cmz::test::allFinite(mono));
        juce::AudioBuffer<float> empty(2, 0);
        rig.run(empty, 127.0f, 18500.0f);
    }
    // An absurd block size.
    {
        // A block size of 2^30 at prepare time; a 1000-sample buffer must still come out finite.
        DispRig rig(48000.0, 1 << 30, 2);
        juce::AudioBuffer<float> x(2, 1000);
        juce::Random random(11);
        cmz::test::fillNoise(x, random, 0.5f);
        rig.run(x, 127.0f, 1500.0f);
        EXPECT_TRUE(cmz::test::allFinite(x));
    }
    // Never prepared: unchanged.
    {
        // Never prepared: output must be bit-identical to the input even after a setting is
        // applied.
        SplitDisperser disp;
        juce::AudioBuffer<float> x(2, 64);
        juce::Random random(10);
        cmz::test::fillNoise(x, random, 0.5f);
        auto in = x;
        disp.setAmountAndFrequency(127.0f, 1500.0f);
        disp.process(x);
        EXPECT_TRUE(cmz::test::bitIdentical(in, x));
    }
}

TEST(SplitDisperser, BothDispersersReadTheSharedParameters)
{
    DispRig rig;
    // The dispz_ prefix carries notches and output, but not spreadScale, which is set directly on
    // each disperser as spacingScale.
    EXPECT_NE(rig.host.tree().getParameter("dispz_notches"), nullptr);
    EXPECT_NE(rig.host.tree().getParameter("dispz_output"), nullptr);
    EXPECT_EQ(rig.host.tree().getParameter("dispz_spreadScale"), nullptr);
}

// The split runs both channels in the lanes of one register; it must give the numbers of juce::dsp's
// Linkwitz-Riley filter followed by the two dispersers and the sum, at every DISP and block size.
TEST(SplitDisperser, MatchesTheLibraryCrossoverAndBothDispersersBitForBit)
{
    // The 37-sample block is not a power of two.
    for (int block : {512, 64, 37})
        for (float amount : {0.0f, 40.0f, 127.0f})
        {
            DispRig rig(48000.0, block);
            DispRig reference(48000.0, block);
            juce::dsp::LinkwitzRileyFilter<float> crossover;
            crossover.prepare({48000.0, (juce::uint32)block, 2});
            crossover.setCutoffFrequency(static_cast<float>(SplitDisperser::crossoverHz));

            juce::Random random(5);
            // Forty passes carry filter state across block boundaries in both paths.
            for (int pass = 0; pass < 40; ++pass)
            {
                juce::AudioBuffer<float> x(2, block), high(2, block);
                cmz::test::fillNoise(x, random, 0.4f);
                juce::AudioBuffer<float> expected;
                expected.makeCopyOf(x);

                rig.run(x, amount, 1500.0f);

                reference.disp.setAmountAndFrequency(amount, 1500.0f);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        float* l = expected.getWritePointer(ch);
                        // processSample writes the low band back into expected in place and the
                        // high band into high.
                        crossover.processSample(ch, l[i], l[i], *high.getWritePointer(ch, i));
                    }
                // The reference rig's own dispersers process each band, and the bands are summed
                // in the next loop.
                reference.disp.lowDisperser.process(expected);
                reference.disp.highDisperser.process(high);
                for (int ch = 0; ch < 2; ++ch)
                    expected.addFrom(ch, 0, high, ch, 0, block);

                // ASSERT stops at the first mismatching pass and reports its block size and DISP.
                ASSERT_TRUE(cmz::test::bitIdentical(x, expected)) << "block " << block << ", DISP " << amount;
            }
        }
}
