#include "chains/ChainRig.h"
#include "chains/WideChain.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

// The WIDE chain on its own, driven as the processor drives it (macro, then process, every chunk) through a tree
// built from the chain's own layout with its sound design written.
namespace
{
struct WideRig : ChainRig<WideChain>
{
    explicit WideRig(double rate = 48000.0, int blockSize = 480, int channels = 2)
    {
        chain->setEnsembleOversampling(false);
        chain->prepare({rate, (juce::uint32)blockSize, (juce::uint32)channels});
    }
};

using cmz::test::largestChange;
using cmz::test::sameBits;
} // namespace

TEST(WideChain, AtZeroTheChunkPassesUntouchedAndNothingRuns)
{
    WideRig rig;
    juce::Random random(1);
    for (int chunk = 0; chunk < 10; ++chunk)
    {
        juce::AudioBuffer<float> buffer(2, 480), input;
        cmz::test::fillNoise(buffer, random, 0.7f);
        input.makeCopyOf(buffer);
        rig.run(buffer, 0.0f);
        ASSERT_TRUE(cmz::test::bitIdentical(buffer, input));
    }
    EXPECT_TRUE(rig.chain->isIdle());
    // At 0 the mapping asks for a 7 dB side shelf: a shelf that had run would be active.
    EXPECT_EQ(rig.chain->shelfHighDb, 7.0f);
    EXPECT_FALSE(rig.chain->sideShelf.active);
}

TEST(WideChain, RaisingTheMacroStartsFromFreshModulesAndFadesInOverTwentyMilliseconds)
{
    WideRig rested, fresh;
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
    EXPECT_FALSE(rested.chain->isIdle());
    EXPECT_FLOAT_EQ(rested.chain->getWetLevel(), 1.0f);
    EXPECT_LT(largestChange(a, input, 0, 48), 0.2f * largestChange(a, input, 960, 1920));
}

TEST(WideChain, TheRampFollowsTheMappedTarget)
{
    WideRig rig;
    juce::AudioBuffer<float> buffer(2, 960);
    buffer.clear();
    rig.run(buffer, 22.0f);
    EXPECT_NEAR(rig.chain->getWetLevel(), rig.chain->getWetTarget(), 1.0e-6f);
    EXPECT_NEAR(rig.chain->getWetLevel(), 0.3096f, 5.0e-5f);
}

TEST(WideChain, ReturningToZeroFadesOutThenIdles)
{
    WideRig rig;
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
        EXPECT_FALSE(rig.chain->isIdle());
        EXPECT_GT(largestChange(buffer, input, 0, 100), 0.0f);
    }
    EXPECT_EQ(rig.chain->getWetLevel(), 0.0f);
    cmz::test::fillNoise(buffer, random, 0.4f);
    input.makeCopyOf(buffer);
    rig.run(buffer, 0.0f);
    EXPECT_TRUE(rig.chain->isIdle());
    EXPECT_TRUE(cmz::test::bitIdentical(buffer, input));
}

TEST(WideChain, IdenticalChannelsPassTheSideShelfUnchanged)
{
    WideRig rig;
    juce::Random random(4);
    for (const float macro : {0.0f, 10.0f, 22.0f, 60.0f, 90.0f, 127.0f})
    {
        SCOPED_TRACE(macro);
        rig.chain->applyMacro(rig.host.tree(), macro);
        juce::AudioBuffer<float> buffer(2, 480), input;
        cmz::test::fillNoise(buffer, random, 0.8f);
        buffer.copyFrom(1, 0, buffer, 0, 0, 480);
        input.makeCopyOf(buffer);
        rig.chain->sideShelf.process(buffer, rig.chain->shelfHz, rig.chain->shelfDb, rig.chain->shelfLowDb,
                                     rig.chain->shelfHighDb);
        EXPECT_TRUE(cmz::test::bitIdentical(buffer, input));
    }
}

TEST(WideChain, SilenceStaysSilentAtFullMacro)
{
    WideRig rig;
    juce::AudioBuffer<float> buffer(2, 480);
    for (int chunk = 0; chunk < 20; ++chunk)
    {
        buffer.clear();
        rig.run(buffer, 127.0f);
    }
    EXPECT_LT(cmz::test::peakOf(buffer), 1.0e-6f);
}

TEST(WideChain, ChannelsBeyondThePreparedOnesPassUnchanged)
{
    juce::Random random(5);
    for (const int prepared : {1, 2})
    {
        SCOPED_TRACE(prepared);
        WideRig rig(48000.0, 480, prepared);
        juce::AudioBuffer<float> buffer(3, 480), input;
        for (int chunk = 0; chunk < 4; ++chunk)
        {
            cmz::test::fillNoise(buffer, random, 0.5f);
            input.makeCopyOf(buffer);
            rig.run(buffer, 127.0f);
            for (int ch = prepared; ch < 3; ++ch)
                ASSERT_TRUE(sameBits(buffer.getReadPointer(ch), input.getReadPointer(ch), 480));
            ASSERT_FALSE(sameBits(buffer.getReadPointer(0), input.getReadPointer(0), 480));
            ASSERT_TRUE(cmz::test::allFinite(buffer));
        }
    }
}

TEST(WideChain, LongerChunksRunInPreparedPieces)
{
    juce::Random random(6);
    juce::AudioBuffer<float> input(2, 1000);
    cmz::test::fillNoise(input, random, 0.4f);

    WideRig whole(48000.0, 250), pieces(48000.0, 250);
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

TEST(WideChain, EmptyChunksAndUnpreparedChainsChangeNothing)
{
    WideRig rig;
    juce::AudioBuffer<float> empty(2, 0), none(0, 64);
    rig.run(empty, 127.0f);
    rig.run(none, 127.0f);
    EXPECT_EQ(rig.chain->getWetLevel(), 0.0f);
    EXPECT_FALSE(rig.chain->isIdle());

    ParameterTreeHost host(layoutOf<WideChain>());
    WideChain unprepared;
    unprepared.bindParameters(host.tree());
    unprepared.applyMacro(host.tree(), 127.0f);
    juce::Random random(7);
    juce::AudioBuffer<float> buffer(2, 128), input;
    cmz::test::fillNoise(buffer, random, 0.5f);
    input.makeCopyOf(buffer);
    unprepared.process(buffer);
    EXPECT_TRUE(cmz::test::bitIdentical(buffer, input));
}

TEST(WideChain, UnusableSpecFallsBackAndRunsFinite)
{
    WideRig rig(0.0, 0, 0);
    juce::Random random(8);
    juce::AudioBuffer<float> buffer(2, 512);
    for (int chunk = 0; chunk < 4; ++chunk)
    {
        cmz::test::fillNoise(buffer, random, 0.5f);
        rig.run(buffer, 127.0f);
        ASSERT_TRUE(cmz::test::allFinite(buffer));
    }
}

// One sample that is not a number may spoil its chunk, but the chain starts afresh with the next one.
TEST(WideChain, ANotANumberSampleDoesNotSpoilLaterChunks)
{
    WideRig rig;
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
