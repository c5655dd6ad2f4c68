#include "chains/ChainChecks.h"
#include "chains/FuzzChain.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// The FUZZ chain on its own, driven as the processor drives it: macro, tone settings, process, chunk by chunk,
// through a tree built from the chain's own layout with its sound design written.
namespace
{
struct FuzzRig : ChainRig<FuzzChain>
{
    explicit FuzzRig(double rate = 48000.0, int blockSize = 480, int channels = 2)
    {
        chain->prepare({rate, (juce::uint32)blockSize, (juce::uint32)channels});
    }
};

bool resting(FuzzRig& rig)
{
    return rig.chain->isResting();
}

using cmz::test::fillSine;
using cmz::test::largestChange;
using namespace chain_checks;
} // namespace

TEST(FuzzChain, AtBuzzZeroTheChunkPassesUntouchedAndNothingRuns)
{
    FuzzRig rig;
    rig.chain->tone.on = true;
    expectZeroPassesChunksUntouched(rig, resting);
    EXPECT_FALSE(rig.chain->tone.active);
    EXPECT_EQ(rig.chain->c2DcBlockers[0].previousInput, 0.0f);
    EXPECT_EQ(rig.chain->c0Voc.noiseStates[0], NoiseVocoder::leftSeed);
}

TEST(FuzzChain, RaisingTheMacroStartsFromFreshModulesAndFadesInOverTwentyMilliseconds)
{
    expectRaisingStartsFreshAndFadesIn<FuzzRig>(resting);
}

TEST(FuzzChain, ReturningToZeroFadesOutThenRests)
{
    FuzzRig rig;
    expectReturningToZeroFadesOutThenRests(rig, resting);
}

// A tone just below the silence level still drives the branches hard. Chunk peaks below 0.001 for more than
// 0.15 s of samples (7200 at 48 kHz) close the gate over 50 ms; the dry signal passes all the while.
TEST(FuzzChain, SilenceGateClosesAfterMoreThanOneHundredFiftyMilliseconds)
{
    FuzzRig rig;
    juce::AudioBuffer<float> warm(2, 480);
    fillSine(warm, 300.0f, 48000.0, 0.5f, 0);
    for (int chunk = 0; chunk < 4; ++chunk)
        rig.run(warm, 127.0f);

    int offset = 0;
    for (int chunk = 1; chunk <= 24; ++chunk, offset += 480)
    {
        SCOPED_TRACE(chunk);
        juce::AudioBuffer<float> buffer(2, 480), input;
        fillSine(buffer, 300.0f, 48000.0, 0.0009f, offset);
        input.makeCopyOf(buffer);
        rig.run(buffer, 127.0f);
        // 15 chunks make exactly 7200 samples: not yet more than the limit.
        if (chunk <= 15)
        {
            EXPECT_EQ(rig.chain->getGateLevel(), 1.0f);
            EXPECT_GT(largestChange(buffer, input, 0, 480), 1.0e-3f);
        }
        if (chunk == 16)
            EXPECT_NEAR(rig.chain->getGateLevel(), 1.0f - 480.0f / 2400.0f, 1.0e-4f);
        if (chunk >= 21) // chunks 16 to 20, five of 480 samples, make the 50 ms
            EXPECT_TRUE(cmz::test::bitIdentical(buffer, input));
    }

    // The count stops once past its limit, however long the silence lasts.
    const auto held = rig.chain->getSilentSamples();
    EXPECT_GT(held, 7200);
    for (int chunk = 0; chunk < 10; ++chunk)
    {
        juce::AudioBuffer<float> buffer(2, 480);
        buffer.clear();
        rig.run(buffer, 127.0f);
    }
    EXPECT_EQ(rig.chain->getSilentSamples(), held);

    // One chunk that reaches 0.001 opens it again.
    juce::AudioBuffer<float> loud(2, 480);
    fillSine(loud, 300.0f, 48000.0, 0.0011f, 0);
    rig.run(loud, 127.0f);
    EXPECT_EQ(rig.chain->getSilentSamples(), 0);
    EXPECT_NEAR(rig.chain->getGateLevel(), 0.2f, 1.0e-4f);
}

TEST(FuzzChain, ToneFilterIsSkippedFromWidthThreeOn)
{
    juce::Random random(4);
    juce::AudioBuffer<float> input(2, 480 * 6);
    cmz::test::fillNoise(input, random, 0.3f);

    auto render = [&](bool on, float width)
    {
        FuzzRig rig;
        rig.chain->tone = {on, 2500.0f, width, false};
        juce::AudioBuffer<float> out;
        out.makeCopyOf(input);
        for (int start = 0; start < out.getNumSamples(); start += 480)
        {
            juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), 2, start, 480);
            rig.run(view, 100.0f);
        }
        EXPECT_EQ(rig.chain->tone.active, on && width < 3.0f);
        return out;
    };

    const auto off = render(false, 1.0f);
    EXPECT_TRUE(cmz::test::bitIdentical(render(true, 3.0f), off));
    EXPECT_TRUE(cmz::test::bitIdentical(render(true, 7.5f), off));
    EXPECT_FALSE(cmz::test::bitIdentical(render(true, 2.9f), off));
    EXPECT_FALSE(cmz::test::bitIdentical(render(true, 1.0f), off));
}

TEST(FuzzChain, ToneFilterRestartsFromClearedStateAfterAPause)
{
    juce::Random random(5);
    juce::AudioBuffer<float> input(2, 480);
    cmz::test::fillNoise(input, random, 0.3f);

    // One chain pauses its filter with width 3, the other by switching the tone off; both filters carry the
    // state of the first chunk. The paused one is given a wildly stale state on top: a filter that did not start
    // afresh would show it.
    FuzzRig paused, switchedOff;
    paused.chain->tone = {true, 3000.0f, 1.0f, false};
    switchedOff.chain->tone = {true, 3000.0f, 1.0f, false};
    juce::AudioBuffer<float> a, b;
    for (int chunk = 0; chunk < 3; ++chunk)
    {
        a.makeCopyOf(input);
        b.makeCopyOf(input);
        if (chunk == 1)
        {
            paused.chain->tone.width = 3.0f;
            switchedOff.chain->tone.on = false;
        }
        if (chunk == 2)
        {
            paused.chain->tone.width = 1.0f;
            switchedOff.chain->tone.on = true;
            EXPECT_FALSE(paused.chain->tone.active);
            for (auto& f : paused.chain->toneFilters)
                f.ic1eq = f.ic2eq = 1000.0f;
        }
        paused.run(a, 127.0f);
        switchedOff.run(b, 127.0f);
    }
    EXPECT_TRUE(paused.chain->tone.active);
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));
}

TEST(FuzzChain, ToneFrequencyAboveHalfTheRateStaysStable)
{
    FuzzRig rig(22050.0, 256);
    rig.chain->tone = {true, 18000.0f, 0.5f, false};
    juce::Random random(6);
    juce::AudioBuffer<float> buffer(2, 256);
    for (int chunk = 0; chunk < 40; ++chunk)
    {
        cmz::test::fillNoise(buffer, random, 0.5f);
        rig.run(buffer, 127.0f);
        ASSERT_TRUE(cmz::test::allFinite(buffer));
    }
    EXPECT_LT(cmz::test::peakOf(buffer), 20.0f);
    for (const auto& f : rig.chain->toneFilters)
        EXPECT_FLOAT_EQ(f.cutoffHz, 0.49f * 22050.0f);

    // Below the bottom of the range, or not a number: 10 Hz.
    for (const float hz : {2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        rig.chain->tone.freqHz = hz;
        rig.run(buffer, 127.0f);
        EXPECT_TRUE(cmz::test::allFinite(buffer));
        EXPECT_FLOAT_EQ(rig.chain->toneFilters[0].cutoffHz, 10.0f);
    }
}

TEST(FuzzChain, SilenceStaysSilentAtFullMacro)
{
    FuzzRig rig;
    expectSilenceStaysSilentAtFullMacro(rig);
}

TEST(FuzzChain, ChannelsBeyondThePreparedOnesPassUnchanged)
{
    expectChannelsBeyondThePreparedOnesPass<FuzzRig>(7, false);
}

TEST(FuzzChain, LongerChunksRunInPreparedPieces)
{
    expectLongerChunksRunInPreparedPieces<FuzzRig>(8);
}

TEST(FuzzChain, EmptyChunksAndUnpreparedChainsChangeNothing)
{
    FuzzRig rig;
    expectEmptyChunksChangeNothing(rig);
    expectUnpreparedChainChangesNothing<FuzzChain>(9);
}

TEST(FuzzChain, UnusableSpecFallsBackAndRunsFinite)
{
    expectUnusableSpecRunsFinite<FuzzRig>(10);
}

TEST(FuzzChain, InputTrimActsEvenWhileResting)
{
    FuzzRig rig;
    ASSERT_TRUE(rig.host.setPlainValue("bz_input_trim", -6.0f));
    juce::AudioBuffer<float> buffer(2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample(ch, i, 0.5f);
    rig.run(buffer, 0.0f);
    EXPECT_TRUE(rig.chain->isResting());
    EXPECT_FLOAT_EQ(buffer.getSample(1, 10), 0.5f * std::pow(10.0f, -6.0f / 20.0f));
}

TEST(FuzzChain, ANotANumberSampleDoesNotSpoilLaterChunks)
{
    FuzzRig rig;
    expectANotANumberSampleDoesNotSpoilLaterChunks(rig);
}
