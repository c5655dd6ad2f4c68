// A module skips reading its parameters while none of them moved; a missed change would leave it on stale settings.
#include "dsp/ParameterMakers.h"
#include "dsp/ParameterWatch.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <thread>

using cmz::dsp::ParameterWatch;

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout twoParameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(cmz::makeFloat({"m.gain", 1}, "Gain", {-24.0f, 24.0f, 0.01f}, 0.0f));
    layout.add(cmz::makeFloat({"m.freq", 1}, "Freq", {20.0f, 20000.0f, 0.01f}, 1000.0f));
    layout.add(cmz::makeFloat({"other", 1}, "Other", {0.0f, 1.0f, 0.01f}, 0.0f));
    return layout;
}
} // namespace

TEST(ParameterWatch, ReportsEachChangeOfAWatchedParameterOnce)
{
    ParameterTreeHost host(twoParameters());
    ParameterWatch watch;
    auto* gain = watch.bindRaw(host.tree(), "m.", "gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(watch.bindRaw(host.tree(), "m.", "missing"), nullptr);

    EXPECT_TRUE(watch.changed()); // the first look always reads
    EXPECT_FALSE(watch.changed());

    host.setPlainValue("m.gain", 6.0f);
    EXPECT_TRUE(watch.changed());
    EXPECT_EQ(gain->load(), 6.0f);
    EXPECT_FALSE(watch.changed());

    host.setPlainValue("m.gain", 6.0f);   // the same value is no change
    host.setPlainValue("m.freq", 500.0f); // not bound by this watch
    host.setPlainValue("other", 0.5f);
    EXPECT_FALSE(watch.changed());

    watch.touch();
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
}

TEST(ParameterWatch, ForgetsItsParametersWhenStoppedReboundOrGone)
{
    ParameterTreeHost first(twoParameters()), second(twoParameters());
    {
        ParameterWatch watch;
        watch.bindRaw(first.tree(), "m.", "gain");
        watch.bindRaw(second.tree(), "m.", "freq"); // another tree: the first one's parameter is let go
        EXPECT_TRUE(watch.changed());

        first.setPlainValue("m.gain", 3.0f);
        EXPECT_FALSE(watch.changed());
        second.setPlainValue("m.freq", 300.0f);
        EXPECT_TRUE(watch.changed());

        watch.stop();
        EXPECT_TRUE(watch.changed()); // stopping counts as a change: the bound values are gone
        second.setPlainValue("m.freq", 400.0f);
        EXPECT_FALSE(watch.changed());

        watch.bindRaw(second.tree(), "m.", "freq");
    }
    // The watch is gone and must no longer be called (the sanitizer build catches a call into it); the tree
    // still takes the value.
    second.setPlainValue("m.freq", 500.0f);
    EXPECT_FLOAT_EQ(second.tree().getRawParameterValue("m.freq")->load(), 500.0f);
}

TEST(ParameterWatch, AChangeFromAnotherThreadIsSeenWithItsValue)
{
    ParameterTreeHost host(twoParameters());
    ParameterWatch watch;
    auto* freq = watch.bindRaw(host.tree(), "m.", "freq");
    ASSERT_TRUE(watch.changed());

    // The reader takes a value only when the watch reports a change; once the writer is done, the last value it
    // took must be the last one written.
    float lastSeen = freq->load();
    std::atomic<bool> done{false};
    std::thread writer(
        [&host, &done]
        {
            for (int i = 1; i <= 2000; ++i)
                host.setPlainValue("m.freq", 20.0f + static_cast<float>(i));
            done = true;
        });
    while (!done)
        if (watch.changed())
            lastSeen = freq->load();
    writer.join();
    if (watch.changed())
        lastSeen = freq->load();
    EXPECT_EQ(lastSeen, 2020.0f);
}
