#include "chains/ChainChecks.h"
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

bool idle(WideRig& rig)
{
    return rig.chain->isIdle();
}

using namespace chain_checks;
} // namespace

TEST(WideChain, AtZeroTheChunkPassesUntouchedAndNothingRuns)
{
    WideRig rig;
    expectZeroPassesChunksUntouched(rig, idle);
    // At 0 the mapping asks for a 7 dB side shelf: a shelf that had run would be active.
    EXPECT_EQ(rig.chain->shelfHighDb, 7.0f);
    EXPECT_FALSE(rig.chain->sideShelf.active);
}

TEST(WideChain, RaisingTheMacroStartsFromFreshModulesAndFadesInOverTwentyMilliseconds)
{
    expectRaisingStartsFreshAndFadesIn<WideRig>(idle);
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
    expectReturningToZeroFadesOutThenRests(rig, idle);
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
    expectSilenceStaysSilentAtFullMacro(rig);
}

TEST(WideChain, ChannelsBeyondThePreparedOnesPassUnchanged)
{
    expectChannelsBeyondThePreparedOnesPass<WideRig>(5, true);
}

TEST(WideChain, LongerChunksRunInPreparedPieces)
{
    expectLongerChunksRunInPreparedPieces<WideRig>(6);
}

TEST(WideChain, EmptyChunksAndUnpreparedChainsChangeNothing)
{
    WideRig rig;
    expectEmptyChunksChangeNothing(rig);
    EXPECT_FALSE(rig.chain->isIdle());
    expectUnpreparedChainChangesNothing<WideChain>(7);
}

TEST(WideChain, UnusableSpecFallsBackAndRunsFinite)
{
    expectUnusableSpecRunsFinite<WideRig>(8);
}

TEST(WideChain, ANotANumberSampleDoesNotSpoilLaterChunks)
{
    WideRig rig;
    expectANotANumberSampleDoesNotSpoilLaterChunks(rig);
}
