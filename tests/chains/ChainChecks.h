#pragma once

#include "chains/ChainRig.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <limits>

// Checks that hold for every macro chain that rests at 0 and fades its wet path in and out over 20 ms (FUZZ,
// WIDE). `asleep(rig)` tells whether the chain is resting; each test adds what is particular to its chain.
namespace chain_checks
{
template <typename Rig, typename Asleep> void expectZeroPassesChunksUntouched(Rig& rig, Asleep&& asleep)
{
    juce::Random random(1);
    for (int chunk = 0; chunk < 10; ++chunk)
    {
        juce::AudioBuffer<float> buffer(2, 480), input;
        cmz::test::fillNoise(buffer, random, 0.7f);
        input.makeCopyOf(buffer);
        rig.run(buffer, 0.0f);
        ASSERT_TRUE(cmz::test::bitIdentical(buffer, input));
    }
    EXPECT_TRUE(asleep(rig));
}

// One chain rests through a stretch of audio first, the other is raised straight away: both start from reset
// modules, so their outputs agree bit for bit.
template <typename Rig, typename Asleep> void expectRaisingStartsFreshAndFadesIn(Asleep&& asleep)
{
    Rig rested, fresh;
    juce::Random random(2);
    for (int chunk = 0; chunk < 5; ++chunk)
    {
        juce::AudioBuffer<float> buffer(2, 480);
        cmz::test::fillNoise(buffer, random, 0.5f);
        rested.run(buffer, 0.0f);
    }

    juce::AudioBuffer<float> input(2, 480 * 4);
    cmz::test::fillNoise(input, random, 0.3f);
    juce::AudioBuffer<float> a, b;
    a.makeCopyOf(input);
    b.makeCopyOf(input);
    for (int start = 0; start < input.getNumSamples(); start += 480)
    {
        juce::AudioBuffer<float> va(a.getArrayOfWritePointers(), 2, start, 480);
        juce::AudioBuffer<float> vb(b.getArrayOfWritePointers(), 2, start, 480);
        rested.run(va, 127.0f);
        fresh.run(vb, 127.0f);
        if (start == 0)
            EXPECT_NEAR(rested.chain->getWetLevel(), 0.5f, 1.0e-5f); // 480 of the 960 steps of 20 ms
    }
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));
    EXPECT_FALSE(asleep(rested));
    EXPECT_FLOAT_EQ(rested.chain->getWetLevel(), 1.0f);

    // The effect grows along the ramp: little of it in the first 48 samples, plenty once the ramp is up.
    EXPECT_LT(cmz::test::largestChange(a, input, 0, 48), 0.2f * cmz::test::largestChange(a, input, 960, 1920));
}

// Two chunks of 480 samples take the ramp down in exactly 20 ms; the chain runs meanwhile, then rests.
template <typename Rig, typename Asleep> void expectReturningToZeroFadesOutThenRests(Rig& rig, Asleep&& asleep)
{
    juce::Random random(3);
    juce::AudioBuffer<float> buffer(2, 480), input;
    for (int chunk = 0; chunk < 6; ++chunk)
    {
        cmz::test::fillNoise(buffer, random, 0.4f);
        rig.run(buffer, 127.0f);
    }
    for (int chunk = 0; chunk < 2; ++chunk)
    {
        cmz::test::fillNoise(buffer, random, 0.4f);
        input.makeCopyOf(buffer);
        rig.run(buffer, 0.0f);
        EXPECT_FALSE(asleep(rig));
        EXPECT_GT(cmz::test::largestChange(buffer, input, 0, 100), 0.0f);
    }
    EXPECT_EQ(rig.chain->getWetLevel(), 0.0f);
    cmz::test::fillNoise(buffer, random, 0.4f);
    input.makeCopyOf(buffer);
    rig.run(buffer, 0.0f);
    EXPECT_TRUE(asleep(rig));
    EXPECT_TRUE(cmz::test::bitIdentical(buffer, input));
}

template <typename Rig> void expectSilenceStaysSilentAtFullMacro(Rig& rig)
{
    juce::AudioBuffer<float> buffer(2, 480);
    for (int chunk = 0; chunk < 20; ++chunk)
    {
        buffer.clear();
        rig.run(buffer, 127.0f);
    }
    EXPECT_LT(cmz::test::peakOf(buffer), 1.0e-6f);
}

// Chains prepared for one and for two channels, fed three: the extra ones pass bit for bit, the first is processed
// (and, with alsoFinite, every sample stays finite).
template <typename Rig> void expectChannelsBeyondThePreparedOnesPass(int seed, bool alsoFinite)
{
    juce::Random random(seed);
    for (const int prepared : {1, 2})
    {
        SCOPED_TRACE(prepared);
        Rig rig(48000.0, 480, prepared);
        juce::AudioBuffer<float> buffer(3, 480), input;
        for (int chunk = 0; chunk < 4; ++chunk)
        {
            cmz::test::fillNoise(buffer, random, 0.5f);
            input.makeCopyOf(buffer);
            rig.run(buffer, 127.0f);
            for (int ch = prepared; ch < 3; ++ch)
                ASSERT_TRUE(cmz::test::sameBits(buffer.getReadPointer(ch), input.getReadPointer(ch), 480));
            ASSERT_FALSE(cmz::test::sameBits(buffer.getReadPointer(0), input.getReadPointer(0), 480));
            if (alsoFinite)
                ASSERT_TRUE(cmz::test::allFinite(buffer));
        }
    }
}

// 1000 samples in one chunk match the same run as four chunks of the prepared 250.
template <typename Rig> void expectLongerChunksRunInPreparedPieces(int seed)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> input(2, 1000);
    cmz::test::fillNoise(input, random, 0.4f);

    Rig whole(48000.0, 250), pieces(48000.0, 250);
    juce::AudioBuffer<float> a, b;
    a.makeCopyOf(input);
    b.makeCopyOf(input);
    whole.run(a, 90.0f);
    for (int start = 0; start < 1000; start += 250)
    {
        juce::AudioBuffer<float> view(b.getArrayOfWritePointers(), 2, start, 250);
        pieces.run(view, 90.0f);
    }
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));
}

template <typename Rig> void expectEmptyChunksChangeNothing(Rig& rig)
{
    juce::AudioBuffer<float> empty(2, 0), none(0, 64);
    rig.run(empty, 127.0f);
    rig.run(none, 127.0f);
    EXPECT_EQ(rig.chain->getWetLevel(), 0.0f);
}

template <typename Chain> void expectUnpreparedChainChangesNothing(int seed)
{
    ParameterTreeHost host(layoutOf<Chain>());
    Chain unprepared;
    unprepared.bindParameters(host.tree());
    unprepared.applyMacro(host.tree(), 127.0f);
    juce::Random random(seed);
    juce::AudioBuffer<float> buffer(2, 128), input;
    cmz::test::fillNoise(buffer, random, 0.5f);
    input.makeCopyOf(buffer);
    unprepared.process(buffer);
    EXPECT_TRUE(cmz::test::bitIdentical(buffer, input));
}

// A rate, block size and channel count of 0: the chain falls back to usable values and runs finite.
template <typename Rig> void expectUnusableSpecRunsFinite(int seed)
{
    Rig rig(0.0, 0, 0);
    juce::Random random(seed);
    juce::AudioBuffer<float> buffer(2, 512);
    for (int chunk = 0; chunk < 4; ++chunk)
    {
        cmz::test::fillNoise(buffer, random, 0.5f);
        rig.run(buffer, 127.0f);
        ASSERT_TRUE(cmz::test::allFinite(buffer));
    }
}

// One sample that is not a number may spoil its chunk, but the chain starts afresh with the next one.
template <typename Rig> void expectANotANumberSampleDoesNotSpoilLaterChunks(Rig& rig)
{
    juce::AudioBuffer<float> buffer(2, 480);
    buffer.clear();
    buffer.setSample(0, 3, std::numeric_limits<float>::quiet_NaN());
    rig.run(buffer, 127.0f);
    juce::Random random(11);
    for (int chunk = 0; chunk < 4; ++chunk)
    {
        cmz::test::fillNoise(buffer, random, 0.5f);
        rig.run(buffer, 127.0f);
        ASSERT_TRUE(cmz::test::allFinite(buffer)) << chunk;
    }
}
} // namespace chain_checks
