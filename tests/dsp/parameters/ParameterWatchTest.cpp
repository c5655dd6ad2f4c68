// A module skips reading its parameters while none of them moved; a missed change would leave it on stale settings.
#include "dsp/parameters/ParameterMakers.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/parameters/ParameterWrite.h"
#include "support/HiddenTreeHost.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <atomic>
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

// On a tree no host sees, the plug-in's own writers skip the tree's listeners (and their lock): the value is
// stored and the watches of that parameter are touched directly.
TEST(ParameterWatch, HearsLockFreeWritesOnAHiddenTree)
{
    HiddenTreeHost host(twoParameters());
    ParameterWatch watch;
    auto* gain = watch.bindRaw(host.tree(), "m.", "gain");
    ASSERT_TRUE(watch.changed());

    const auto target = ParameterWriteTarget::find(host.tree(), "m.gain");
    ASSERT_NE(target.watches, nullptr);
    setParameterValue(target, 6.0f);
    EXPECT_TRUE(watch.changed());
    EXPECT_EQ(gain->load(), 6.0f);
    EXPECT_EQ(host.tree().getParameter("m.gain")->getValue(), host.tree().getParameter("m.gain")->convertTo0to1(6.0f));
    EXPECT_FALSE(watch.changed());

    setParameterValue(target, 6.0f); // the same value is no change
    host.writeLockFree("m.freq", 500.0f);
    EXPECT_FALSE(watch.changed());

    setParameterValue(target, 100.0f); // clamped by the range, as a notified write is
    EXPECT_TRUE(watch.changed());
    EXPECT_EQ(gain->load(), 24.0f);

    // Notified writes still reach it too.
    host.setPlainValue("m.gain", -3.0f);
    EXPECT_TRUE(watch.changed());
    EXPECT_EQ(gain->load(), -3.0f);
}

TEST(ParameterWatch, LockFreeWritesReachOnlyWatchesStillBound)
{
    HiddenTreeHost host(twoParameters());
    const auto target = ParameterWriteTarget::find(host.tree(), "m.freq"); // looked up before any watch binds
    ParameterWatch first, second;
    first.bindRaw(host.tree(), "m.", "freq");
    second.bindRaw(host.tree(), "m.", "freq");
    EXPECT_TRUE(first.changed());
    EXPECT_TRUE(second.changed());

    setParameterValue(target, 300.0f);
    EXPECT_TRUE(first.changed());
    EXPECT_TRUE(second.changed());

    second.stop();
    EXPECT_TRUE(second.changed()); // stopping counts as a change
    setParameterValue(target, 400.0f);
    EXPECT_TRUE(first.changed());
    EXPECT_FALSE(second.changed());

    {
        ParameterWatch gone;
        gone.bindRaw(host.tree(), "m.", "freq");
    }
    setParameterValue(target, 500.0f); // the destroyed watch must not be called
    EXPECT_TRUE(first.changed());
}

TEST(ParameterWatch, ALockFreeChangeFromAnotherThreadIsSeenWithItsValue)
{
    HiddenTreeHost host(twoParameters());
    ParameterWatch watch;
    auto* freq = watch.bindRaw(host.tree(), "m.", "freq");
    ASSERT_TRUE(watch.changed());
    const auto target = ParameterWriteTarget::find(host.tree(), "m.freq");

    float lastSeen = freq->load();
    std::atomic<bool> done{false};
    std::thread writer(
        [&target, &done]
        {
            for (int i = 1; i <= 2000; ++i)
                setParameterValue(target, 20.0f + static_cast<float>(i));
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

// A tree a host sees keeps no routes: a write through a target notifies as before.
TEST(ParameterWatch, WritesOnAVisibleTreeStillNotify)
{
    ParameterTreeHost host(twoParameters());
    ParameterWatch watch;
    watch.bindRaw(host.tree(), "m.", "gain");
    ASSERT_TRUE(watch.changed());
    const auto target = ParameterWriteTarget::find(host.tree(), "m.gain");
    EXPECT_EQ(target.watches, nullptr);

    struct Counter : juce::AudioProcessorListener
    {
        int changes = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    } hostSide;
    host.addListener(&hostSide);
    setParameterValue(target, 5.0f);
    host.removeListener(&hostSide);
    EXPECT_EQ(hostSide.changes, 1);
    EXPECT_TRUE(watch.changed());
}
