#include "chains/ChainRig.h"
#include "chains/FuzzChain.h"
#include "chains/SplitDisperser.h"
#include "chains/WideChain.h"
#include "chains/WumpChain.h"
#include "support/AllocationCount.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <memory>

// The chains' per-chunk work allocates nothing: no ID strings, no oversampler built for a latency
// question, no buffer growth.
namespace
{
// Fresh noise in level * (-0.5 .. 0.5) in every channel of each buffer in turn.
void refill(std::initializer_list<juce::AudioBuffer<float>*> buffers, juce::Random& random, float level = 1.0f)
{
    for (auto* b : buffers)
        for (int ch = 0; ch < b->getNumChannels(); ++ch)
            for (int n = 0; n < b->getNumSamples(); ++n)
                b->setSample(ch, n, level * (random.nextFloat() - 0.5f));
}
} // namespace

TEST(ChainRealTime, WumpChunksAllocateNothing)
{
    for (const int order : {0, 2})
    {
        SCOPED_TRACE(order);
        ChainRig<WumpChain> rig;
        auto& chain = rig.chain;
        auto& host = rig.host;
        chain->setSaturatorOversamplingOrder(order);
        chain->setMultibandOversampling(order > 0);
        chain->prepare({48000.0, 256, 2});

        juce::AudioBuffer<float> block(2, 256), longBlock(2, 700);
        juce::Random random(1);
        long count = 0;
        for (int i = 0; i < 6; ++i)
        {
            refill({&block, &longBlock}, random);

            AllocationCount allocationsNow;
            // A macro that moves every chunk, so every chunk writes all of its values.
            chain->getMultibandCrossovers();
            chain->updateLatency();
            chain->applyMacro(host.tree(), 20.0f * float(i));
            chain->process(block);
            chain->applyMacro(host.tree(), 127.0f - 20.0f * float(i));
            chain->process(longBlock);
            count += allocationsNow();
        }
        EXPECT_EQ(count, 0);
    }
}

TEST(ChainRealTime, SplitDisperserChunksAllocateNothing)
{
    ParameterTreeHost host(layoutOf<SplitDisperser>());
    SplitDisperser disp;
    disp.bindParameters(host.tree());
    disp.prepare({48000.0, 256, 2});

    juce::AudioBuffer<float> block(2, 256), longBlock(2, 700);
    juce::Random random(2);
    long count = 0;
    for (int i = 0; i < 6; ++i)
    {
        refill({&block, &longBlock}, random);

        AllocationCount allocationsNow;
        disp.reset();
        disp.setAmountAndFrequency(20.0f * float(i), 300.0f + 500.0f * float(i));
        disp.process(block);
        disp.process(longBlock);
        count += allocationsNow();
    }
    EXPECT_EQ(count, 0);
}

// Macro moving every chunk (so every chunk writes), tone on, a chunk longer than prepared and silence long
// enough to close the FUZZ gate: nothing on the way allocates.
// Rest (macro at 0 until the ramp has run down and a chunk found the chain idle), then wake again, which resets
// every module on the audio thread.
template <typename Chain> long allocationsOverRestAndWake(Chain& chain, ParameterTreeHost& host)
{
    juce::AudioBuffer<float> block(2, 256);
    block.clear();
    AllocationCount allocationsNow;
    for (int i = 0; i < 8; ++i)
    {
        chain.applyMacro(host.tree(), 0.0f);
        chain.process(block);
    }
    chain.applyMacro(host.tree(), 127.0f);
    chain.process(block);
    return allocationsNow();
}

template <typename Chain, typename BeforeChunk>
long allocationsOverChunks(Chain& chain, ParameterTreeHost& host, BeforeChunk&& beforeChunk)
{
    juce::AudioBuffer<float> block(2, 256), longBlock(2, 700);
    juce::Random random(3);
    long count = 0;
    for (int i = 0; i < 40; ++i)
    {
        const float level = i < 6 ? 0.5f : 0.0f;
        refill({&block, &longBlock}, random, level);

        AllocationCount allocationsNow;
        beforeChunk(i);
        chain.applyMacro(host.tree(), 10.0f + 3.0f * float(i));
        chain.process(block);
        chain.applyMacro(host.tree(), 127.0f - 3.0f * float(i));
        chain.process(longBlock);
        count += allocationsNow();
    }
    return count;
}

TEST(ChainRealTime, FuzzChunksAllocateNothing)
{
    ChainRig<FuzzChain> rig;
    auto& chain = rig.chain;
    auto& host = rig.host;
    chain->setSaturatorOversamplingOrder(2);
    chain->prepare({48000.0, 256, 2});
    const long count = allocationsOverChunks(
        *chain, host,
        [&](int i) {
            chain->tone = {i % 3 != 0, 500.0f + 400.0f * float(i), 0.5f + 0.1f * float(i % 30), chain->tone.active};
        });
    EXPECT_EQ(count, 0);
    EXPECT_EQ(allocationsOverRestAndWake(*chain, host), 0);
}

TEST(ChainRealTime, WideChunksAllocateNothing)
{
    ChainRig<WideChain> rig;
    auto& chain = rig.chain;
    auto& host = rig.host;
    chain->prepare({48000.0, 256, 2});
    EXPECT_EQ(allocationsOverChunks(*chain, host, [](int) {}), 0);
    EXPECT_EQ(allocationsOverRestAndWake(*chain, host), 0);
}

TEST(ChainRealTime, TheCountSeesAnAllocation)
{
    AllocationCount allocationsNow;
    juce::String id("r1_sat0_");
    id += "dryWet";
    EXPECT_GT(allocationsNow(), 0);
}
