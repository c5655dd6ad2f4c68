/*
 * Runs the WIDE chain as audio through the shared chain_checks routines, using a ChainRig subclass
 * prepared at 48 kHz in 480-sample blocks. Each chunk goes through the rig's run, which applies
 * the macro and then processes. One test goes further and calls the side shelf directly with the
 * parameters the mapping left on the chain. The last test holds 24 picked output samples at two
 * macro positions to recorded values.
 */
#include "chains/ChainChecks.h"
#include "chains/WideChain.h"
#include "support/ParameterTreeHost.h"
#include "support/ReferenceOutput.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

// The WIDE chain on its own, driven as the processor drives it (macro, then process, every chunk) through a tree
// built from the chain's own layout with its sound design written.
namespace
{
// Ensemble oversampling is switched off before prepare. The rig's rate, block size and channel
// count then form the processing spec.
struct WideRig : ChainRig<WideChain>
{
    explicit WideRig(double rate = 48000.0, int blockSize = 480, int channels = 2)
    {
        chain->setEnsembleOversampling(false);
        chain->prepare({rate, (juce::uint32)blockSize, (juce::uint32)channels});
    }
};

// The idle predicate the shared checks use to tell whether the chain has come to rest.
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
    // 960 samples at 48 kHz is 20 ms, the fade length named in the ramp test. After it the wet
    // level must sit on the target.
    juce::AudioBuffer<float> buffer(2, 960);
    buffer.clear();
    rig.run(buffer, 22.0f);
    EXPECT_NEAR(rig.chain->getWetLevel(), rig.chain->getWetTarget(), 1.0e-6f);
    // Gives the same c as the design test's 22 row, (22/127/0.75)^0.8 = 0.3096.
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
    // Covers positions below, around and above the c = 1 point at 95.25.
    for (const float macro : {0.0f, 10.0f, 22.0f, 60.0f, 90.0f, 127.0f})
    {
        SCOPED_TRACE(macro);
        rig.chain->applyMacro(rig.host.tree(), macro);
        juce::AudioBuffer<float> buffer(2, 480), input;
        cmz::test::fillNoise(buffer, random, 0.8f);
        // Copies left into right, so the two channels are sample-for-sample equal before the shelf
        // runs.
        buffer.copyFrom(1, 0, buffer, 0, 0, 480);
        input.makeCopyOf(buffer);
        // The shelf is called with the fields applyMacro just set. Across every macro it must
        // leave equal channels bit-identical.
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
    // Empty chunks must not bring the chain to rest either.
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

// Held to output recorded from the chain as first written (every branch in its own buffer, the shifters one
// after another), so faster plumbing keeps the numbers.
TEST(WideChain, MatchesItsRecordedOutput)
{
    struct Case
    {
        float macro;
        std::vector<float> recorded;
    };
    // Each case holds the 24 samples ReferenceOutput picks from the run at that macro.
    const Case cases[] = {
        {22.0f, {-0.561328709f, -0.325829029f, 0.332055628f,    0.389935732f,    -0.0435991585f,  0.0347719006f,
                 -0.136316895f, 0.0408120528f, 0.000897057354f, 7.20203388e-06f, -0.00993831921f, -0.031581983f,
                 -0.130076185f, 0.463385105f,  0.615775347f,    -0.137894601f,   -0.0823101252f,  0.073479563f,
                 0.122620925f,  0.103114046f,  -0.0956161469f,  0.0407738201f,   -0.00237844023f, -0.0121093923f}},
        {127.0f, {-0.581818998f,  -0.188369095f,   0.432076156f,   0.308210939f,   -0.0694722086f, -0.277968198f,
                  -0.0477641448f, 0.194174185f,    0.00200303644f, -0.0507741123f, 0.147804439f,   -0.0834571421f,
                  -0.310575843f,  0.190691233f,    0.562194407f,   0.12516509f,    -0.0311716497f, 0.00362585485f,
                  0.187710598f,   -0.00682679564f, -0.12804842f,   0.212035239f,   -0.116910346f,  -0.086066559f}},
    };
    for (const auto& c : cases)
    {
        // The rig is prepared with ReferenceOutput's own block size, so the chunking matches the
        // reference run.
        WideRig rig(48000.0, cmz::test::ReferenceOutput::blockSize);
        float rms = 0.0f;
        const auto picked = cmz::test::ReferenceOutput::run(
            0.7f, [&](juce::AudioBuffer<float>& b) { rig.run(b, c.macro); }, &rms);
        // The picked samples must differ from the recorded ones by less than -100 dB, measured
        // against the run's RMS.
        EXPECT_LT(cmz::test::ReferenceOutput::differenceDb(picked, c.recorded, rms), -100.0) << c.macro;
    }
}
