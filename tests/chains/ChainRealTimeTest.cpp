#include "chains/SplitDisperser.h"
#include "chains/WumpChain.h"
#include "support/AllocationCount.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <memory>

// The chains' per-chunk work allocates nothing: no ID strings, no oversampler built for a latency
// question, no buffer growth.
namespace
{
template <typename Chain> juce::AudioProcessorValueTreeState::ParameterLayout layoutOf()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    Chain::addParameters(layout);
    return layout;
}
} // namespace

TEST(ChainRealTime, WumpChunksAllocateNothing)
{
    for (const int order : {0, 2})
    {
        SCOPED_TRACE(order);
        ParameterTreeHost host(layoutOf<WumpChain>());
        auto chain = std::make_unique<WumpChain>();
        chain->bindParameters(host.tree());
        chain->applyDefaultSettings(host.tree());
        chain->setSaturatorOversamplingOrder(order);
        chain->setMultibandOversampling(order > 0);
        chain->prepare({48000.0, 256, 2});

        juce::AudioBuffer<float> block(2, 256), longBlock(2, 700);
        juce::Random random(1);
        long count = 0;
        for (int i = 0; i < 6; ++i)
        {
            for (auto* b : {&block, &longBlock})
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < b->getNumSamples(); ++n)
                        b->setSample(ch, n, random.nextFloat() - 0.5f);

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
        for (auto* b : {&block, &longBlock})
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < b->getNumSamples(); ++n)
                    b->setSample(ch, n, random.nextFloat() - 0.5f);

        AllocationCount allocationsNow;
        disp.reset();
        disp.setAmountAndFrequency(20.0f * float(i), 300.0f + 500.0f * float(i));
        disp.process(block);
        disp.process(longBlock);
        count += allocationsNow();
    }
    EXPECT_EQ(count, 0);
}

TEST(ChainRealTime, TheCountSeesAnAllocation)
{
    AllocationCount allocationsNow;
    juce::String id("r1_sat0_");
    id += "dryWet";
    EXPECT_GT(allocationsNow(), 0);
}
