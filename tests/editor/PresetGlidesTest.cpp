#include "editor/PresetGlides.h"

#include "support/ManualAnimationClock.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout glideLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"mix", 1}, "MIX",
                                                           juce::NormalisableRange<float>(0.0f, 100.0f), 100.0f));
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{"freq", 1}, "FREQ", juce::NormalisableRange<float>(20.0f, 20000.0f, 0.0f, 0.25f), 1000.0f));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"disp_on", 1}, "DISP ON", false));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"shift_sync", 1}, "SYNC", false));
    return layout;
}

struct Fixture
{
    ParameterTreeHost host{glideLayout(), "Parameters"};
    ManualAnimationClock clock{5000};
    PresetGlides glides{host.tree()};
    const juce::StringArray ids{"mix", "freq", "disp_on", "shift_sync", "mix", "missing"};

    float value(const char* id) { return host.tree().getRawParameterValue(id)->load(); }

    // A load: snapshot, the new values land at once, glides start.
    void load(float mix, float freq, bool dispOn, bool sync)
    {
        glides.snapshot(ids);
        host.setPlainValue("mix", mix);
        host.setPlainValue("freq", freq);
        host.setPlainValue("disp_on", dispOn ? 1.0f : 0.0f);
        host.setPlainValue("shift_sync", sync ? 1.0f : 0.0f);
        glides.start();
    }
};
} // namespace

TEST(PresetGlides, ChangedParametersGlideFromOldToNewOverOneEightyMilliseconds)
{
    Fixture f;
    f.load(20.0f, 4000.0f, false, false);

    ASSERT_EQ(f.glides.getGlides().size(), 2u); // mix and freq; the rest did not change
    EXPECT_FALSE(f.glides.hasSnapshot());
    // Back at the old values before anything is painted or processed.
    EXPECT_NEAR(f.value("mix"), 100.0f, 1.0e-3f);
    EXPECT_NEAR(f.value("freq"), 1000.0f, 0.05f);

    struct Case
    {
        juce::uint32 at;
        float mix;
    };
    // Cubic ease-out: 87.5 % of the way at half time.
    for (const auto& c :
         {Case{45, 100.0f - 80.0f * (1.0f - 0.421875f)}, Case{90, 30.0f}, Case{179, 20.0f + 80.0f * 1.7e-7f}})
    {
        f.clock.set(5000 + c.at);
        f.glides.advance();
        EXPECT_NEAR(f.value("mix"), c.mix, 2.0e-3f) << c.at;
    }
    f.clock.set(5000 + 180);
    f.glides.advance();
    EXPECT_NEAR(f.value("mix"), 20.0f, 1.0e-3f);
    EXPECT_NEAR(f.value("freq"), 4000.0f, 0.05f);
    EXPECT_TRUE(f.glides.getGlides().empty());
}

TEST(PresetGlides, SyncIsWrittenOnceAtItsTargetWhileSwitchesGlide)
{
    Fixture f;
    struct Listener : juce::AudioProcessorValueTreeState::Listener
    {
        std::vector<float> seen;
        void parameterChanged(const juce::String&, float v) override { seen.push_back(v); }
    } sync;
    f.host.tree().addParameterListener("shift_sync", &sync);

    f.load(100.0f, 1000.0f, true, true);
    ASSERT_EQ(f.glides.getGlides().size(), 1u);
    EXPECT_EQ(f.glides.getGlides()[0].parameterID, "disp_on");
    EXPECT_EQ(f.value("disp_on"), 0.0f); // glided from off
    for (juce::uint32 t = 0; t <= 180; t += 16)
    {
        f.clock.set(5000 + t);
        f.glides.advance();
        EXPECT_EQ(f.value("shift_sync"), 1.0f);
    }
    f.clock.set(5200);
    f.glides.advance();
    EXPECT_EQ(f.value("disp_on"), 1.0f);
    f.host.tree().removeParameterListener("shift_sync", &sync);
    EXPECT_EQ(sync.seen, std::vector<float>{1.0f}); // the load's one write, never through 0.5 and back
}

TEST(PresetGlides, NothingChangedOrNoSnapshotStartsNothing)
{
    Fixture f;
    f.load(100.0f, 1000.0f, false, false);
    EXPECT_TRUE(f.glides.getGlides().empty());
    f.glides.start(); // a save fires the same hook: the snapshot is gone, nothing starts
    EXPECT_TRUE(f.glides.getGlides().empty());
}

TEST(PresetGlides, ASecondLoadRestartsFromWhereTheParameterStands)
{
    Fixture f;
    f.load(0.0f, 1000.0f, false, false);
    f.clock.set(5090);
    f.glides.advance();
    const float midway = f.value("mix");
    EXPECT_NEAR(midway, 12.5f, 2.0e-3f);

    f.load(50.0f, 2000.0f, false, false);
    ASSERT_EQ(f.glides.getGlides().size(), 2u);
    EXPECT_EQ(f.glides.getGlides()[0].parameterID, "freq");
    EXPECT_EQ(f.glides.getGlides()[1].parameterID, "mix");
    EXPECT_NEAR(f.glides.getGlides()[1].from, midway, 1.0e-3f);
    EXPECT_EQ(f.glides.getGlides()[1].start, 5090u);
}

TEST(PresetGlides, AGlideAcrossTheCounterWrapStillEnds)
{
    Fixture f;
    f.clock.set(0xffffff00u);
    f.load(0.0f, 1000.0f, false, false);
    f.clock.advance(200); // the 32-bit counter wraps past zero
    f.glides.advance();
    EXPECT_TRUE(f.glides.getGlides().empty());
    EXPECT_NEAR(f.value("mix"), 0.0f, 1.0e-3f);
}

TEST(PresetGlides, GlideWritesAreToldApartFromUserEdits)
{
    Fixture f;
    f.load(20.0f, 1000.0f, false, false);
    EXPECT_TRUE(f.glides.isGlideWrite("mix", 73.0f)); // while it glides, any value
    EXPECT_FALSE(f.glides.isGlideWrite("freq", 1000.0f));

    f.clock.set(5200);
    f.glides.advance();
    EXPECT_TRUE(f.glides.isGlideWrite("mix", 20.0f));  // the last write reaching the stored state
    EXPECT_FALSE(f.glides.isGlideWrite("mix", 20.0f)); // only once
    EXPECT_FALSE(f.glides.isGlideWrite("mix", 35.0f)); // then the user's

    f.load(60.0f, 1000.0f, false, false);
    f.clock.set(5400);
    f.glides.advance();
    f.clock.set(5400 + PresetGlides::settleMs + 1);
    EXPECT_FALSE(f.glides.isGlideWrite("mix", 60.0f)); // too late to be the glide's
}

TEST(PresetGlides, FinishLandsEveryGlideOnItsEndValueAsAGlideWrite)
{
    Fixture f;
    f.load(20.0f, 4000.0f, true, false);
    f.clock.set(5016);
    f.glides.advance(); // one tick in: every value still near its old one
    ASSERT_EQ(f.glides.getGlides().size(), 3u);

    f.glides.finish();
    EXPECT_TRUE(f.glides.getGlides().empty());
    EXPECT_NEAR(f.value("mix"), 20.0f, 1.0e-3f);
    EXPECT_NEAR(f.value("freq"), 4000.0f, 0.05f);
    EXPECT_EQ(f.value("disp_on"), 1.0f);
    // The writes reaching the stored state are the glides', not the user's.
    EXPECT_TRUE(f.glides.isGlideWrite("mix", 20.0f));
    EXPECT_TRUE(f.glides.isGlideWrite("disp_on", 1.0f));

    f.glides.finish(); // nothing running: nothing written
    EXPECT_TRUE(f.glides.getGlides().empty());
}

// Another hand takes a gliding parameter: a control's gesture, a value typed in, host automation without a gesture.
// From the moment it shows (its gesture begins, or the value is not the one the glide wrote last) the glide writes
// that parameter no more, the other glides go on, and the hand's value is an edit of its own. A closing editor does
// not land the taken parameter on the preset's value either.
TEST(PresetGlides, AParameterAnotherHandTakesIsGlidedNoMore)
{
    struct CountWrites : juce::AudioProcessorParameter::Listener
    {
        int count = 0;
        void parameterValueChanged(int, float) override { ++count; }
        void parameterGestureChanged(int, bool) override {}
    };
    enum class Hand
    {
        gesture,          // begin, write, end
        gestureThenWrite, // begin; a glide tick comes before the write
        automation        // a write with no gesture
    };
    for (const auto hand : {Hand::gesture, Hand::gestureThenWrite, Hand::automation})
        for (const bool closing : {false, true})
        {
            const auto where = juce::String("hand ") + juce::String((int)hand) + (closing ? ", closing" : ", ending");
            Fixture f;
            f.load(20.0f, 4000.0f, false, false);
            f.clock.set(5050);
            f.glides.advance();
            auto* mix = f.host.tree().getParameter("mix");
            CountWrites writes;
            mix->addListener(&writes);

            if (hand != Hand::automation)
                mix->beginChangeGesture();
            if (hand == Hand::gestureThenWrite)
            {
                const float held = f.value("mix");
                f.clock.set(5060);
                f.glides.advance();
                EXPECT_EQ(f.value("mix"), held) << where << ": the glide wrote under an open gesture";
                EXPECT_EQ(writes.count, 0) << where;
            }
            mix->setValueNotifyingHost(mix->convertTo0to1(73.0f));
            if (hand != Hand::automation)
                mix->endChangeGesture();
            ASSERT_EQ(writes.count, 1) << where;
            // The stored state may take the hand's value before the next tick: an edit already.
            EXPECT_FALSE(f.glides.isGlideWrite("mix", 73.0f)) << where;

            if (closing)
            {
                f.glides.finish();
            }
            else
            {
                for (juce::uint32 t = 5066; t <= 5200; t += 16)
                {
                    f.clock.set(t);
                    f.glides.advance();
                }
            }
            mix->removeListener(&writes);
            EXPECT_EQ(writes.count, 1) << where << ": a glide wrote over the hand's value";
            EXPECT_NEAR(f.value("mix"), 73.0f, 1.0e-3f) << where;
            EXPECT_NEAR(f.value("freq"), 4000.0f, 0.05f) << where << ": the other glide must go on to its end";
            EXPECT_TRUE(f.glides.getGlides().empty()) << where;
            EXPECT_FALSE(f.glides.isGlideWrite("mix", 73.0f)) << where << ": the hand's value is an edit";
            EXPECT_TRUE(f.glides.isGlideWrite("freq", 4000.0f)) << where;
        }
}
