/*
 * Tests how EffectKnobDimming turns an effect's level into a component alpha, what it does when
 * applied without a panel, and, inside a real editor, how switching an effect off fades only that
 * effect's controls. The fixture builds an editor with the advanced panel fully open. It moves
 * time only through a ManualAnimationClock plus explicit timerCallback calls, so a fade advances
 * only when a test moves the clock and then ticks. Each switch change therefore needs one tick to
 * be noticed, a clock advance, and a second tick to show the new alpha.
 */
#include "editor/EffectKnobDimming.h"

#include "controls/AdvancedPanel.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "support/ManualAnimationClock.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

namespace
{
// Component alphas are kept in 1/255 steps.
constexpr float alphaStep = 1.0f / 255.0f;

// Flips a boolean parameter through its normalised value, 1 for on and 0 for off, with
// notification, so the editor's listeners see the change.
void setSwitch(GainAudioProcessor& processor, const char* id, bool on)
{
    processor.apvts.getParameter(id)->setValueNotifyingHost(on ? 1.0f : 0.0f);
}
} // namespace

TEST(EffectKnobDimming, AlphaRunsFrom42PercentOffToFullOn)
{
    // Each pair is a level and its expected alpha: the level is clamped to 0..1 and mapped
    // linearly onto 0.42..1. For example, 0.5 gives 0.42 + 0.5 × 0.58 = 0.71, -1 clamps to 0.42,
    // and 2 clamps to 1.0.
    const std::pair<float, float> cases[] = {{0.0f, 0.42f}, {1.0f, 1.0f}, {0.5f, 0.71f}, {-1.0f, 0.42f}, {2.0f, 1.0f}};
    for (const auto& [level, alpha] : cases)
        EXPECT_FLOAT_EQ(EffectKnobDimming::alphaFor(level), alpha) << level;
}

TEST(EffectKnobDimming, WithoutAPanelEffectsShowInFullAndTightIsLeftAlone)
{
    juce::Component disp, shift, sync, transient, tight;
    EffectKnobDimming dimming;
    // Four follower groups, one per effect: disp, shift with its sync control, transient, and
    // tight. The null entry in the first group shows that an empty slot is tolerated.
    dimming.followers = {{{&disp, nullptr}, {&shift, &sync}, {&transient}, {&tight}}};
    for (auto* c : {&disp, &shift, &sync, &transient, &tight})
        c->setAlpha(0.5f);

    // With no panel, the first three groups are forced to full alpha and the tight group is not
    // touched.
    dimming.apply(nullptr);

    for (auto* c : {&disp, &shift, &sync, &transient})
        EXPECT_FLOAT_EQ(c->getAlpha(), 1.0f);
    // The check is near rather than equal because a stored alpha reads back quantised, so 0.5 does
    // not return exactly.
    EXPECT_NEAR(tight.getAlpha(), 0.5f, alphaStep);
}

class EffectKnobDimmingInEditor : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the temporary folders and the manual clock exist
    // before the processor and the editor that use them.
    TemporaryAppData folders;
    ManualAnimationClock clock;
    GainAudioProcessor processor;
    std::unique_ptr<GainAudioProcessorEditor> editor;

    void SetUp() override
    {
        editor = std::make_unique<GainAudioProcessorEditor>(processor);
        // Opens the panel and steps its animation by a whole second, so the open animation has
        // surely finished before any dimming is checked.
        editor->setAdvancedOpen(true);
        editor->stepAdvancedAnimation(1.0f);
        ASSERT_TRUE(editor->isAdvancedOpen());
        ASSERT_TRUE(editor->hasAdvancedPanel());
        // A first tick lets the dimming take in the current switch states, so every knob starts
        // from a settled alpha.
        tick();
    }

    void TearDown() override { editor.reset(); }

    // Runs one step of the editor's timer by hand, because the test never lets a real timer fire.
    void tick() { editor->timerCallback(); }

    float alphaOf(int knob) const { return editor->getKnob(knob)->getAlpha(); }
};

TEST_F(EffectKnobDimmingInEditor, SwitchingDispOffFadesOnlyItsTwoKnobs)
{
    using L = EditorLayout::Knob;
    for (int k = 0; k < EditorLayout::numKnobs; ++k)
        EXPECT_FLOAT_EQ(alphaOf(k), 1.0f) << k;

    setSwitch(processor, "disp_on", false);
    tick(); // the panel sees the switch and starts its 160 ms fade
    clock.advance(80);
    tick();
    // At 80 ms of the 160 ms fade, the alpha must lie strictly between the dimmed and full values,
    // at least one alpha step from each.
    EXPECT_GT(alphaOf(L::dispAmountKnob), 0.42f + alphaStep);
    EXPECT_LT(alphaOf(L::dispAmountKnob), 1.0f - alphaStep);

    // 80 + 100 = 180 ms is past the 160 ms fade, so the disp knobs must now rest at the dimmed
    // alpha.
    clock.advance(100);
    tick();
    for (const int k : {(int)L::dispAmountKnob, (int)L::dispFreqKnob})
        EXPECT_NEAR(alphaOf(k), 0.42f, alphaStep) << k;
    for (int k = 0; k < EditorLayout::numKnobs; ++k)
        if (k != L::dispAmountKnob && k != L::dispFreqKnob)
            EXPECT_FLOAT_EQ(alphaOf(k), 1.0f) << k;
    // The sync badge follows shift, not disp, so it stays opaque here.
    EXPECT_FLOAT_EQ(editor->getSyncBadge().getAlpha(), 1.0f);

    setSwitch(processor, "disp_on", true);
    tick();
    clock.advance(200);
    tick();
    EXPECT_FLOAT_EQ(alphaOf(L::dispAmountKnob), 1.0f);
}

TEST_F(EffectKnobDimmingInEditor, EachSwitchFadesItsOwnControls)
{
    using L = EditorLayout::Knob;
    struct Case
    {
        const char* id;
        std::vector<juce::Component*> dimmed;
    };
    // Each case pairs a switch with every component it should dim; shift also dims the sync badge.
    const Case cases[] = {
        {"shift_on", {editor->getKnob(L::shiftKnob), editor->getKnob(L::shiftFreqKnob), &editor->getSyncBadge()}},
        {"ts_on", {editor->getKnob(L::transientAmountKnob), editor->getKnob(L::decayKnob)}},
        {"tight_on", {editor->getKnob(L::tightKnob)}},
    };
    for (const auto& c : cases)
    {
        setSwitch(processor, c.id, false);
        tick();
        // 200 ms covers the whole 160 ms fade.
        clock.advance(200);
        tick();
        for (auto* component : c.dimmed)
            EXPECT_NEAR(component->getAlpha(), 0.42f, alphaStep) << c.id << " " << component->getName();
        // The disp knob serves as a bystander that no other switch may dim.
        EXPECT_FLOAT_EQ(alphaOf(L::dispAmountKnob), 1.0f) << c.id;

        // The switch is turned back on before the next case, so every case starts from full alpha.
        setSwitch(processor, c.id, true);
        tick();
        clock.advance(200);
        tick();
        for (auto* component : c.dimmed)
            EXPECT_FLOAT_EQ(component->getAlpha(), 1.0f) << c.id << " " << component->getName();
    }
}
