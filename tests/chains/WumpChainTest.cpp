/*
 * Drives the WUMP chain as audio through a ChainRig subclass that sets each module's oversampling
 * before prepare. Each chunk refreshes the latency, then applies the macro and processes. Reported
 * latency is checked against a formula built from three 1.5 ms look-aheads and four saturator
 * oversamplers. At macro 0 the output must be the input delayed by exactly that latency. Other
 * tests cover the wet ramp closing, determinism, chunking, odd channel counts and fallback specs.
 */
#include "chains/ChainRig.h"
#include "chains/MultibandLatency.h"
#include "chains/WumpChain.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The WUMP chain as audio: latency, the latency-aligned dry copy, the wet ramp, odd buffers.
namespace
{
// The chain prepared as the processor prepares it for an oversampling order.
struct WumpRig : ChainRig<WumpChain>
{
    // Prepares on construction. Tests that change the oversampling order call prepare again on the
    // same rig.
    explicit WumpRig(double rate = 48000.0, int order = 0, int block = 256, int channels = 2)
    {
        prepare(rate, order, block, channels);
    }

    // The saturators take the oversampling order, multiband gets 2× only when the order is above
    // 0, and the remaining modules run without oversampling. The spec is passed to prepare after
    // these settings.
    void prepare(double rate, int order, int block, int channels)
    {
        chain->setSaturatorOversamplingOrder(order);
        chain->setMultibandOversampling(order > 0);
        chain->setDrumBussOversampling(false);
        chain->setChorusOversampling(false);
        chain->setOverdriveOversampling(false);
        chain->prepare({rate, (juce::uint32)block, (juce::uint32)channels});
    }

    // One chunk through the latency update, the macro mapping and the chain.
    void run(juce::AudioBuffer<float>& buffer, float macro)
    {
        // The latency is refreshed before each chunk, as the processor does, and only then does
        // the base rig apply the macro and process.
        chain->updateLatency();
        ChainRig::run(buffer, macro);
    }
};

// The latency the chain must report: its three look-aheads at base rate plus the Saturators' oversamplers.
int expectedLatency(double rate, int order)
{
    // Worked value: at 48 kHz, order 0, the look-ahead is round(72.0) = 72, so the latency is 3 ×
    // 72 = 216. At 44.1 kHz it is round(66.15) = 66, giving 198. Above order 0 the look-ahead is
    // computed at the doubled rate and halved, then one 2× oversampler's latency is added.
    const int lookahead = (int)(0.0015 * rate * (order > 0 ? 2.0 : 1.0) + 0.5);
    const float multiband = order > 0 ? (float)(lookahead / 2) + getOversamplerLatency(1) : (float)lookahead;
    return (int)std::lround(3.0f * multiband + 4.0f * getOversamplerLatency(order));
}

// Runs `length` samples holding a unit impulse at `at` through the rig at the macro, in blocks.
juce::AudioBuffer<float> impulseThrough(WumpRig& rig, int length, int at, float macro, int block)
{
    // Left and right carry different impulse values, so a channel swap or a shared delay line
    // would show.
    juce::AudioBuffer<float> signal(2, length);
    signal.clear();
    signal.setSample(0, at, 1.0f);
    signal.setSample(1, at, -0.5f);
    for (int start = 0; start < length; start += block)
    {
        // The view wraps the signal's own channel pointers, so each block is processed in place.
        // The last block is shorter when length is not a multiple of block.
        juce::AudioBuffer<float> view(signal.getArrayOfWritePointers(), 2, start, std::min(block, length - start));
        rig.run(view, macro);
    }
    return signal;
}

void expectOnlyAt(const juce::AudioBuffer<float>& out, int position, float left, float right)
{
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const float expectL = i == position ? left : 0.0f;
        const float expectR = i == position ? right : 0.0f;
        // Exact equality at every sample. ASSERT stops at the first mismatch, so one failure is
        // reported rather than thousands.
        ASSERT_EQ(out.getSample(0, i), expectL) << "sample " << i;
        ASSERT_EQ(out.getSample(1, i), expectR) << "sample " << i;
    }
}
} // namespace

TEST(WumpChain, LatencyAtOrderZeroIsTheThreeLookaheads)
{
    WumpRig at48k(48000.0);
    EXPECT_EQ(at48k.chain->getLatencySamples(), 216);
    EXPECT_EQ(at48k.chain->updateLatency(), 216);
    EXPECT_EQ(at48k.chain->getSaturatorOversamplingLatency(), 0.0f);

    WumpRig at44k(44100.0);
    EXPECT_EQ(at44k.chain->getLatencySamples(), 198);
}

TEST(WumpChain, LatencyFollowsTheOversamplers)
{
    WumpRig rig(48000.0, 0, 128);
    for (int order = 1; order <= 4; ++order)
    {
        rig.prepare(48000.0, order, 128, 2);
        EXPECT_EQ(rig.chain->getLatencySamples(), expectedLatency(48000.0, order)) << order;
        // The saturator share is always four times one oversampler's latency at the current order,
        // and it is 0 at order 0.
        EXPECT_FLOAT_EQ(rig.chain->getSaturatorOversamplingLatency(), 4.0f * getOversamplerLatency(order));
        EXPECT_GT(rig.chain->getLatencySamples(), 216);
    }
}

TEST(WumpChain, MultibandLatencyHalvesTheInternalLookaheadUnderOversampling)
{
    cmz::dsp::MultibandDynamics plain, doubled;
    doubled.oversample2x = true;
    plain.prepare({48000.0, 256, 2});
    doubled.prepare({48000.0, 256, 2});
    // 0.0015 × 48000 = 72 samples when plain. With 2× oversampling the module reports 144 at its
    // inner rate, and multibandLatencySamples turns that into 72 plus one 2× oversampler.
    EXPECT_EQ(multibandLatencySamples(plain), 72);
    EXPECT_EQ(doubled.getLatencySamples(), 144);
    EXPECT_EQ(multibandLatencySamples(doubled), (int)std::lround(72.0f + getOversamplerLatency(1)));
}

TEST(WumpChain, AtMacroZeroAnImpulseComesOutOnceAtTheLatency)
{
    struct Case
    {
        double rate;
        int order;
    };
    for (const Case c : {Case{48000.0, 0}, Case{44100.0, 0}, Case{48000.0, 2}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, order " << c.order);
        WumpRig rig(c.rate, c.order, 256);
        const int latency = rig.chain->getLatencySamples();
        ASSERT_EQ(latency, expectedLatency(c.rate, c.order));
        // At macro 0 only the latency-aligned dry copy reaches the output. The impulse at 100 must
        // reappear once, exactly at 100 + latency, with both channel values intact.
        const auto out = impulseThrough(rig, 2048, 100, 0.0f, 256);
        expectOnlyAt(out, 100 + latency, 1.0f, -0.5f);
    }
}

TEST(WumpChain, DryCopyStaysAlignedAtHighRatesWithOversampling)
{
    // Far beyond 511 samples: the dry delay lines are sized for the latency.
    for (const double rate : {176400.0, 192000.0})
    {
        // At 176.4 kHz, order 2, the look-ahead is round(529.2) = 529, halved to 264. Three of
        // these already make 792 samples before the oversampler terms are added.
        WumpRig rig(rate, 2, 512);
        const int latency = rig.chain->getLatencySamples();
        EXPECT_GT(latency, 511);
        EXPECT_EQ(latency, expectedLatency(rate, 2));
        const auto out = impulseThrough(rig, 4096, 300, 0.0f, 512);
        expectOnlyAt(out, 300 + latency, 1.0f, -0.5f);
    }
}

TEST(WumpChain, SecondPrepareKeepsTheLatencyAndStartsTheDryCopyFromSilence)
{
    WumpRig rig(48000.0, 0, 256);
    juce::AudioBuffer<float> impulse(2, 256);
    impulse.clear();
    impulse.setSample(0, 200, 1.0f);
    // With a latency of 216, the impulse at 200 would leave the dry delay at 416, in the chunk
    // after this one.
    rig.run(impulse, 0.0f);

    // Re-preparing must empty the dry delay, so the following 512 silent samples contain none of
    // the pending impulse.
    rig.prepare(48000.0, 0, 256, 2);
    EXPECT_EQ(rig.chain->getLatencySamples(), 216);
    juce::AudioBuffer<float> silence(2, 512);
    silence.clear();
    rig.run(silence, 0.0f);
    EXPECT_EQ(cmz::test::peakOf(silence), 0.0f);
}

TEST(WumpChain, WetRampClosesWithinTwentyMilliseconds)
{
    WumpRig rig(48000.0, 0, 480);
    juce::Random random(4);
    juce::AudioBuffer<float> block(2, 480);

    // Fully wet for a while, then the macro returns to 0.
    for (int i = 0; i < 20; ++i)
    {
        cmz::test::fillNoise(block, random, 0.3f);
        rig.run(block, 127.0f);
    }

    // Reference: the same input through the dry copy alone is the input delayed by the latency.
    juce::AudioBuffer<float> input(2, 1920), output(2, 1920);
    cmz::test::fillNoise(input, random, 0.3f);
    output.makeCopyOf(input);
    for (int start = 0; start < 1920; start += 480)
    {
        juce::AudioBuffer<float> view(output.getArrayOfWritePointers(), 2, start, 480);
        rig.run(view, 0.0f);
    }

    const int latency = rig.chain->getLatencySamples();
    // Mid-ramp the wet share still shows; from 960 samples (20 ms) on the output is the delayed input.
    EXPECT_NE(output.getSample(0, 480), input.getSample(0, 480 - latency));
    // From 960 samples (20 ms) on, every sample must equal the input delayed by the latency, bit
    // for bit.
    for (int i = 960; i < 1920; ++i)
        ASSERT_EQ(output.getSample(0, i), input.getSample(0, i - latency)) << i;
    EXPECT_EQ(rig.chain->getWetTarget(), 0.0f);
}

TEST(WumpChain, FullyWetOutputLinesUpWithTheDryCopy)
{
    // Low-level noise through the fully wet chain correlates best with the input delayed by the
    // reported latency, give or take the few samples of group delay of its filters.
    for (const int order : {0, 2})
    {
        SCOPED_TRACE(order);
        WumpRig rig(48000.0, order, 512);
        const int n = 24576;
        juce::AudioBuffer<float> input(2, n), output(2, n);
        juce::Random random(3);
        cmz::test::fillNoise(input, random, 0.05f);
        output.makeCopyOf(input);
        for (int start = 0; start < n; start += 512)
        {
            juce::AudioBuffer<float> view(output.getArrayOfWritePointers(), 2, start, 512);
            rig.run(view, 127.0f);
        }
        ASSERT_TRUE(cmz::test::allFinite(output));

        const int latency = rig.chain->getLatencySamples();
        int bestLag = -1;
        double best = 0.0;
        // Scans ±60 samples around the reported latency. The sum starts at 8192, so i - lag stays
        // within the buffer and the chain's start-up is skipped.
        for (int lag = latency - 60; lag <= latency + 60; ++lag)
        {
            double c = 0.0;
            for (int i = 8192; i < n; ++i)
                c += (double)input.getSample(0, i - lag) * output.getSample(0, i);
            if (std::abs(c) > best)
            {
                best = std::abs(c);
                bestLag = lag;
            }
        }
        // The best lag may trail the latency by up to 12 samples of filter group delay, but never
        // lead it.
        EXPECT_GE(bestLag, latency);
        EXPECT_LE(bestLag, latency + 12);
    }
}

TEST(WumpChain, SilenceStaysSilentAtFullMacro)
{
    WumpRig rig(48000.0, 0, 512);
    juce::AudioBuffer<float> block(2, 512);
    for (int i = 0; i < 10; ++i)
    {
        block.clear();
        rig.run(block, 127.0f);
        EXPECT_LT(cmz::test::peakOf(block), 1.0e-6f);
    }
}

TEST(WumpChain, TwoChainsGiveIdenticalOutput)
{
    // Two separately prepared chains, at oversampling order 1, must produce bit-identical output
    // from the same input.
    WumpRig a(48000.0, 1, 256), b(48000.0, 1, 256);
    juce::Random random(21);
    for (int i = 0; i < 8; ++i)
    {
        juce::AudioBuffer<float> x(2, 256);
        cmz::test::fillNoise(x, random, 0.5f);
        auto y = x;
        a.run(x, 90.0f);
        b.run(y, 90.0f);
        ASSERT_TRUE(cmz::test::bitIdentical(x, y));
    }
}

TEST(WumpChain, LongerChunksMatchPreparedPieces)
{
    WumpRig whole(48000.0, 0, 128), pieces(48000.0, 0, 128);
    juce::Random random(5);
    juce::AudioBuffer<float> a(2, 1000);
    cmz::test::fillNoise(a, random, 0.5f);
    auto b = a;

    // applyMacro and process are called directly, so the latency is never refreshed. A 1000-sample
    // buffer against a 128-sample prepare must equal the same audio fed in 128-sample views.
    whole.chain->applyMacro(whole.host.tree(), 127.0f);
    whole.chain->process(a);
    pieces.chain->applyMacro(pieces.host.tree(), 127.0f);
    for (int start = 0; start < 1000; start += 128)
    {
        juce::AudioBuffer<float> view(b.getArrayOfWritePointers(), 2, start, std::min(128, 1000 - start));
        pieces.chain->process(view);
    }
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));
    EXPECT_TRUE(cmz::test::allFinite(a));
}

TEST(WumpChain, OddChannelCountsGiveDefinedOutput)
{
    // Mono, prepared for mono: the dry copy is still delayed by the latency.
    {
        WumpRig rig(48000.0, 0, 256, 1);
        juce::AudioBuffer<float> mono(1, 512);
        mono.clear();
        mono.setSample(0, 10, 1.0f);
        rig.run(mono, 0.0f);
        // In mono the impulse at 10 reappears at 10 + 216. The peak of 1 shows nothing louder
        // appears anywhere else.
        EXPECT_EQ(mono.getSample(0, 10 + 216), 1.0f);
        EXPECT_EQ(cmz::test::peakOf(mono), 1.0f);
    }
    // More channels than prepared: the extra ones are silenced.
    {
        WumpRig rig(48000.0, 0, 256, 2);
        juce::AudioBuffer<float> wide(3, 256);
        juce::Random random(2);
        cmz::test::fillNoise(wide, random, 0.5f);
        rig.run(wide, 60.0f);
        EXPECT_TRUE(cmz::test::allFinite(wide));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(wide.getSample(2, i), 0.0f);
    }
    // An empty buffer does nothing.
    {
        WumpRig rig;
        juce::AudioBuffer<float> empty(2, 0);
        rig.run(empty, 60.0f);
    }
}

TEST(WumpChain, UnpreparedChainPassesTheBufferUnchanged)
{
    WumpChain chain;
    juce::AudioBuffer<float> x(2, 64);
    juce::Random random(1);
    cmz::test::fillNoise(x, random, 0.5f);
    auto y = x;
    chain.process(y);
    EXPECT_TRUE(cmz::test::bitIdentical(x, y));
    // An unprepared chain reports no latency and leaves the buffer untouched.
    EXPECT_EQ(chain.getLatencySamples(), 0);
}

TEST(WumpChain, ZeroRateAndBlockFallBackToDefaults)
{
    WumpRig rig(0.0, 0, 0, 0);
    // A zero rate is prepared as 44.1 kHz, giving 3 × 66 = 198. The right-channel impulse at 5
    // must come out at 203.
    EXPECT_EQ(rig.chain->getLatencySamples(), 198); // 44.1 kHz
    juce::AudioBuffer<float> x(2, 3000);
    x.clear();
    x.setSample(1, 5, 1.0f);
    rig.run(x, 0.0f);
    EXPECT_EQ(x.getSample(1, 5 + 198), 1.0f);
    EXPECT_EQ(cmz::test::peakOf(x), 1.0f);
}

TEST(WumpChain, AbsurdBlockSizeIsPreparedAsAModestOne)
{
    // A 2³⁰-sample block still prepares. A 1000-sample chunk then delays the impulse at 3 to 219,
    // the plain 48 kHz latency.
    WumpRig rig(48000.0, 0, 1 << 30);
    juce::AudioBuffer<float> x(2, 1000);
    x.clear();
    x.setSample(0, 3, 1.0f);
    rig.run(x, 0.0f);
    EXPECT_EQ(x.getSample(0, 3 + 216), 1.0f);
}

TEST(WumpChain, ProcessorSettersReachTheModules)
{
    WumpChain chain;
    // Order 7 is held to 4 and -3 to 0. The checks show the value reaching the saturators of both
    // r1 and r2.
    chain.setSaturatorOversamplingOrder(7);
    EXPECT_EQ(chain.r1Sat0.oversamplingOrder, 4);
    EXPECT_EQ(chain.r2Sat1.oversamplingOrder, 4);
    chain.setSaturatorOversamplingOrder(-3);
    EXPECT_EQ(chain.r1Sat1.oversamplingOrder, 0);
    chain.setMultibandOversampling(true);
    EXPECT_TRUE(chain.r1Mbd1.oversample2x && chain.r1Mbd2.oversample2x && chain.r2Mbd0.oversample2x);
    chain.setDrumBussOversampling(true);
    EXPECT_TRUE(chain.r1Drum0.oversample2x && chain.r1Drum1.oversample2x && chain.r2Drum0.oversample2x);
    chain.setChorusOversampling(true);
    EXPECT_TRUE(chain.r2Chr0.oversample2x);
    chain.setOverdriveOversampling(true);
    EXPECT_TRUE(chain.r1Od0.oversample2x);
}
