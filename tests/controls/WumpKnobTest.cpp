/*
 * Drives a WumpKnob, a rotary control on a parameter in a ControlRig, through drags, typed values,
 * reset glides and painting, then reads back the parameter and the rig's gesture log. KnobScene
 * builds the rig, a ManualAnimationClock and the knob, so time moves only when a test advances the
 * clock and calls advanceAnimations. The tests fix the 200 px coarse travel, the 8 px fine step,
 * the 180 ms glide and the text parsing. They also require each edit that changes the value to be
 * one gesture around all its writes, and an edit that changes nothing to send nothing.
 */
#include "controls/WumpKnob.h"
#include "controls/ControlRig.h"
#include "controls/KnobTexts.h"
#include "controls/MouseEvents.h"
#include "support/ManualAnimationClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <memory>

namespace
{
// rig and clock are declared before knob, so both exist before the knob is built and are destroyed
// after it, which lets tests reset the knob and still read the log.
struct KnobScene
{
    KnobScene(const juce::String& id, const juce::String& unit)
        : knob(std::make_unique<WumpKnob>(rig.tree(), id, id.toUpperCase(), unit)), id(id)
    {
        knob->setBounds(0, 0, 80, 80);
    }

    // Whatever the edit left queued (a posted commit, the tree's own updates)
    // runs before the parameter is read.
    float value()
    {
        mouse::runMessages();
        return rig.value(id);
    }
    // Writes through the rig and runs the queue, so the knob has seen the new value before the
    // test acts on it.
    void set(float plain)
    {
        rig.set(id, plain);
        mouse::runMessages();
    }
    juce::Point<float> face() const { return knob->getKnobCentre(); }
    // A point 5 px below labelTop, inside the label strip, where a double-click opens the editor
    // instead of starting a glide.
    juce::Point<float> strip() const { return {40.0f, knob->labelTop + 5.0f}; }

    void type(const juce::String& text, const juce::KeyPress& key = juce::KeyPress(juce::KeyPress::returnKey))
    {
        // A right press on the face opens the value editor; this helper relies on that and not on
        // a double-click.
        knob->mouseDown(mouse::at(*knob, face(), mouse::right));
        auto* editor = knob->getValueEditor();
        ASSERT_NE(editor, nullptr);
        // Select everything first, so the typed text replaces the shown value.
        editor->selectAll();
        editor->insertTextAtCaret(text);
        editor->keyPressed(key);
        mouse::runMessages();
    }

    ControlRig rig;
    ManualAnimationClock clock{5000}; // the glides' and animations' time: moves only when a test says
    std::unique_ptr<WumpKnob> knob;
    juce::String id;
};
} // namespace

TEST(WumpKnob, ValueTextsFollowTheUnitOrTheCustomText)
{
    // Hz switches to kHz from a thousand up; decibels show two decimals for 2.5 but none for -3;
    // percent has no space; wd_wide's 127 shows as 100%; an empty unit gives the bare number.
    const struct
    {
        const char* id;
        const char* unit;
        float value;
        const char* text;
    } cases[] = {
        {"in_hp", "Hz", 1500.0f, "1.5 kHz"}, {"in_hp", "Hz", 80.0f, "80 Hz"}, {"in_gain", "dB", -3.0f, "-3 dB"},
        {"in_gain", "dB", 2.5f, "2.50 dB"},  {"tight", "%", 42.0f, "42%"},    {"wd_wide", "%", 127.0f, "100%"},
        {"shift", "", 64.0f, "64"},
    };
    for (const auto& c : cases)
    {
        KnobScene s(c.id, c.unit);
        s.set(c.value);
        EXPECT_EQ(s.knob->getValueText(), juce::String(c.text)) << c.id;
    }

    KnobScene custom("in_gain", "dB");
    // A custom text function replaces the unit formatting entirely, here with one decimal.
    custom.knob->setValueTextFunction([](double v) { return juce::String(v, 1) + " decibels"; });
    custom.set(-6.0f);
    EXPECT_EQ(custom.knob->getValueText(), "-6.0 decibels");
}

TEST(WumpKnob, ACoarseDragCovers200Pixels)
{
    KnobScene s("in_gain", "dB"); // -24..24, starts at 0
    s.rig.log.clear();
    // Pressed at y 40 and ended at -10: 50 px up, a quarter of 200, so 0 dB plus a quarter of the
    // 48 dB span gives 12.
    mouse::drag(*s.knob, {40.0f, 40.0f}, {{40.0f, 30.0f}, {40.0f, -10.0f}});
    EXPECT_NEAR(s.value(), 12.0f, 0.051f);

    // 200 px from the bottom reach the top; further movement is clamped, and the
    // way back responds at once.
    s.set(-24.0f);
    // 300 to 100 is exactly 200 px, the full travel from -24 to 24.
    mouse::drag(*s.knob, {40.0f, 300.0f}, {{40.0f, 100.0f}});
    EXPECT_NEAR(s.value(), 24.0f, 1e-4f);
    s.set(-24.0f);
    // After going past the top, the end at y 150 is 150 px above the press, so -24 + 48 * 150 /
    // 200 = 12.
    mouse::drag(*s.knob, {40.0f, 300.0f}, {{40.0f, 100.0f}, {40.0f, 0.0f}, {40.0f, 150.0f}});
    EXPECT_NEAR(s.value(), -24.0f + 48.0f * 150.0f / 200.0f, 0.051f);

    // Edits reach the host through the framework's attachment: never a gesture
    // left open.
    EXPECT_EQ(s.rig.log.all().begins, s.rig.log.all().ends);
    EXPECT_LE(s.rig.log.all().maxOpen, 1);
}

TEST(WumpKnob, ACoarseDragFollowsTheParameterRangeAndInversion)
{
    KnobScene s("in_hp", "Hz"); // 20..20000, skewed range
    s.set(20.0f);
    // 100 px is half the travel, so starting from the bottom the value is whatever the skewed
    // range puts at 0.5, not the arithmetic midpoint.
    mouse::drag(*s.knob, {40.0f, 140.0f}, {{40.0f, 40.0f}});
    const auto& range = s.rig.parameter("in_hp").getNormalisableRange();
    EXPECT_NEAR(s.value(), range.convertFrom0to1(0.5f), 0.1f);

    KnobScene inverted("in_gain", "dB");
    inverted.knob->inverted = true;
    // 50 px up is a quarter of the travel; inverted, the value falls from 0 to -12 dB while the
    // knob's own normalised position reads 0.75.
    mouse::drag(*inverted.knob, {40.0f, 140.0f}, {{40.0f, 90.0f}});
    EXPECT_NEAR(inverted.value(), -12.0f, 0.051f) << "up moves an inverted knob down its range";
    EXPECT_NEAR(inverted.knob->getNormalisedValue(), 0.75, 1e-3);
}

TEST(WumpKnob, FineDragStepsFromTheAnchorValue)
{
    // Each 8 px is one step: 0.1 dB for in_gain, 1 % for tight and 10 Hz for in_hp from 1000 Hz,
    // while one step up from 999 Hz lands on 1000; -4 px is half a step and rounds to a whole one;
    // 23.95 dB plus ten steps clamps at 24.
    const struct
    {
        const char* id;
        const char* unit;
        float start;
        float dy;
        float expected;
    } cases[] = {
        {"in_hp", "Hz", 999.0f, 8.0f, 1000.0f},   {"in_hp", "Hz", 1000.0f, 8.0f, 1010.0f},
        {"in_hp", "Hz", 1000.0f, -16.0f, 980.0f}, {"tight", "%", 40.0f, 24.0f, 43.0f},
        {"in_gain", "dB", 1.0f, 8.0f, 1.1f},      {"in_gain", "dB", 1.0f, -4.0f, 0.9f},
        {"in_gain", "dB", 23.95f, 80.0f, 24.0f},
    };
    for (const auto& c : cases)
    {
        KnobScene s(c.id, c.unit);
        s.set(c.start);
        mouse::drag(*s.knob, {40.0f, 100.0f}, {{40.0f, 100.0f - c.dy}}, mouse::leftShift);
        EXPECT_NEAR(s.value(), c.expected, 0.02f) << c.id << " from " << c.start << " by " << c.dy;
    }
}

TEST(WumpKnob, ShiftChangedMidDragReanchorsWithoutAJump)
{
    KnobScene s("in_gain", "dB");
    s.knob->mouseDown(mouse::at(*s.knob, {40.0f, 100.0f}, mouse::left, 1, {40.0f, 100.0f}));
    s.knob->mouseDrag(mouse::at(*s.knob, {40.0f, 50.0f})); // coarse 50 px: +12 dB
    EXPECT_NEAR(s.knob->getSlider().getValue(), 12.0, 0.051);
    // Turning on Shift at the same point re-anchors there, so the value stays at 12.
    s.knob->mouseDrag(mouse::at(*s.knob, {40.0f, 50.0f}, mouse::leftShift));
    EXPECT_NEAR(s.knob->getSlider().getValue(), 12.0, 0.051);
    s.knob->mouseDrag(mouse::at(*s.knob, {40.0f, 34.0f},
                                mouse::leftShift)); // fine 16 px: +0.2 dB
    EXPECT_NEAR(s.knob->getSlider().getValue(), 12.2, 0.051);
    // Back to coarse at y 34 re-anchors again, at 12.2, so nothing moves.
    s.knob->mouseDrag(mouse::at(*s.knob, {40.0f, 34.0f}));
    EXPECT_NEAR(s.knob->getSlider().getValue(), 12.2, 0.051);
    s.knob->mouseUp(mouse::at(*s.knob, {40.0f, 34.0f}));
    // During the drag the slider holds the value; after release and the queue, the parameter reads
    // the same.
    EXPECT_NEAR(s.value(), 12.2f, 0.051f);
}

TEST(WumpKnob, TheDetentSnapsCoarseDragsAndTheSkewSlowsTravelNearIt)
{
    KnobScene s("shift", "");
    // The expected value below uses the same applyDragSkew call, centred on a, the detent's
    // normalised position.
    s.knob->detentValue = 64.0;
    s.knob->snapDistance = 0.0315;
    s.knob->dragSkew = 2.5;
    const auto& range = s.rig.parameter("shift").getNormalisableRange();
    const double a = range.convertTo0to1(64.0f);

    s.set(64.0f);
    mouse::drag(*s.knob, {40.0f, 100.0f}, {{40.0f, 40.0f}});
    // 60 px is 0.3 of the travel; it is added to a and clamped to 0..1 before the skew is applied.
    const double n = juce::jlimit(0.0, 1.0, 60.0 / 200.0 + a);
    const double expected = range.convertFrom0to1(static_cast<float>(knobTexts::applyDragSkew(n, 2.5, a)));
    EXPECT_NEAR(s.value(), expected, 0.011);
    // Unskewed, 0.3 of the 127 span would be about 38; near the detent the skewed move must stay
    // under half of that.
    EXPECT_LT(s.value() - 64.0f, 127.0f * 0.3f * 0.5f) << "slower than the unskewed travel near the detent";

    // A small coarse move lands exactly on the detent.
    s.set(63.9f);
    // An 8 px coarse move from 63.9 ends close enough to the detent to land on exactly 64.
    mouse::drag(*s.knob, {40.0f, 100.0f}, {{40.0f, 92.0f}});
    EXPECT_FLOAT_EQ(s.value(), 64.0f);

    // Fine drags never snap.
    s.set(63.9f);
    // The same 8 px with Shift is one fine step, from 63.9 to 63.91, with no snapping.
    mouse::drag(*s.knob, {40.0f, 100.0f}, {{40.0f, 92.0f}}, mouse::leftShift);
    EXPECT_NEAR(s.value(), 63.91f, 0.0051f);
}

TEST(WumpKnob, DoubleClickOnTheFaceGlidesOver180MsToThePresetValue)
{
    KnobScene s("in_gain", "dB");
    s.set(12.0f);
    // The reset function is given the id and the parameter's default as fallback, and its -6
    // becomes the glide's target.
    s.knob->resetValueFunction = [](const juce::String& id, double fallback)
    {
        EXPECT_EQ(id, "in_gain");
        EXPECT_DOUBLE_EQ(fallback, 0.0);
        return -6.0;
    };
    s.knob->mouseDoubleClick(mouse::at(*s.knob, s.face(), mouse::left, 2, s.face()));
    EXPECT_TRUE(s.knob->isGliding());

    s.clock.advance(90); // half-way in time: 1 - 0.5^3 of the way
    s.knob->advanceAnimations();
    // From 12 to -6 is 18 dB, and 0.875 of that is 15.75, which leaves -3.75.
    EXPECT_NEAR(s.knob->getSlider().getValue(), 12.0 - 18.0 * 0.875, 0.051);
    s.clock.advance(90);
    s.knob->advanceAnimations();
    // At 180 ms the glide is over and the parameter holds the target exactly.
    EXPECT_FALSE(s.knob->isGliding());
    EXPECT_NEAR(s.value(), -6.0f, 1e-4f);

    // Without a reset function: the parameter's default; a preset value outside
    // the range is clamped.
    s.knob->resetValueFunction = nullptr;
    s.knob->mouseDoubleClick(mouse::at(*s.knob, s.face(), mouse::left, 2, s.face()));
    // 500 ms is far past the 180 ms glide, so a single animation step lands it.
    s.clock.advance(500);
    s.knob->advanceAnimations();
    EXPECT_NEAR(s.value(), 0.0f, 1e-4f);
    // 99 is clamped to in_gain's top of 24 dB.
    s.knob->resetValueFunction = [](const juce::String&, double) { return 99.0; };
    s.knob->mouseDoubleClick(mouse::at(*s.knob, s.face(), mouse::left, 2, s.face()));
    s.clock.advance(500);
    s.knob->advanceAnimations();
    EXPECT_NEAR(s.value(), 24.0f, 1e-4f);
}

TEST(WumpKnob, DoubleClickOnTheLabelOpensTheEditorInstead)
{
    KnobScene s("in_gain", "dB");
    // The strip is the label, so the double-click opens the editor there, over an 80 by 20 area,
    // instead of gliding.
    s.knob->mouseDoubleClick(mouse::at(*s.knob, s.strip(), mouse::left, 2, s.strip()));
    EXPECT_FALSE(s.knob->isGliding());
    ASSERT_NE(s.knob->getValueEditor(), nullptr);
    EXPECT_EQ(s.knob->getValueEditor()->getBounds(), juce::Rectangle<int>(0, 55, 80, 20));
    EXPECT_EQ(s.knob->getDisplayText(), "") << "the label makes room for the editor";
}

TEST(WumpKnob, TypedValuesGoThroughTheParser)
{
    // The parser accepts a k multiplier and the unit in any case and clamps into the range (50k
    // gives 20000, -99 gives -24); for wd_wide a typed 50 % lands on 64 on the parameter's own
    // scale.
    const struct
    {
        const char* id;
        const char* unit;
        const char* typed;
        float expected;
    } cases[] = {
        {"in_hp", "Hz", "2.5k", 2500.0f}, {"in_hp", "Hz", "2.5 kHz", 2500.0f}, {"in_hp", "Hz", "2500hz", 2500.0f},
        {"in_hp", "Hz", "50k", 20000.0f}, {"in_gain", "dB", "-3 dB", -3.0f},   {"in_gain", "dB", "+6", 6.0f},
        {"in_gain", "dB", "", 0.0f},      {"in_gain", "dB", "-99", -24.0f},    {"wd_wide", "%", "50", 64.0f},
        {"tight", "%", "25%", 25.0f},
    };
    for (const auto& c : cases)
    {
        KnobScene s(c.id, c.unit);
        // Each case starts away from its expected value, so every commit is a change that the
        // check can see.
        s.set(juce::String(c.id) == "in_gain" ? 5.0f : 100.0f);
        s.type(c.typed);
        EXPECT_NEAR(s.value(), c.expected, 0.051f) << c.typed;
        EXPECT_EQ(s.knob->getValueEditor(), nullptr);
    }

    KnobScene custom("in_gain", "dB");
    // A custom parse function replaces the built-in parser; here the value is the text's length,
    // so three characters give 3 dB.
    custom.knob->setTextParseFunction([](const juce::String& text) { return text.length() * 1.0; });
    custom.type("+++");
    EXPECT_NEAR(custom.value(), 3.0f, 1e-4f);
}

TEST(WumpKnob, EscapeKeepsTheValueAndRightClicksWhileEditingDoNothing)
{
    KnobScene s("in_gain", "dB");
    s.set(5.0f);
    s.knob->mouseDown(mouse::at(*s.knob, s.face(), mouse::right));
    auto* editor = s.knob->getValueEditor();
    ASSERT_NE(editor, nullptr);
    // The editor opens on the current value text with all of it selected, so the insert replaces
    // it and q and w are refused.
    EXPECT_EQ(editor->getText(), "5 dB");
    editor->insertTextAtCaret("1q2w");
    EXPECT_EQ(editor->getText(), "12") << "letters outside the allowed set are refused";

    // A second right press while editing keeps the same editor, and a left press does not start a
    // drag.
    s.knob->mouseDown(mouse::at(*s.knob, s.face(), mouse::right));
    EXPECT_EQ(s.knob->getValueEditor(), editor);
    s.knob->mouseDown(mouse::at(*s.knob, s.face()));
    EXPECT_FALSE(s.knob->isDragging());

    // Escape closes the editor once the queue has run and leaves the value at 5.
    editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    mouse::runMessages();
    EXPECT_EQ(s.knob->getValueEditor(), nullptr);
    EXPECT_NEAR(s.value(), 5.0f, 1e-4f);
}

TEST(WumpKnob, ACommitPostedForADestroyedKnobDoesNothing)
{
    KnobScene s("in_gain", "dB");
    s.set(5.0f);
    s.knob->mouseDown(mouse::at(*s.knob, s.face(), mouse::right));
    auto* editor = s.knob->getValueEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText("-12", false);
    s.knob->getCommitter()->mouseDown(mouse::at(*s.knob, {-50.0f, -50.0f})); // an outside click, posted
    // The posted outside-click commit and Return are both queued before the knob is destroyed;
    // running the queue afterwards must not write -12.
    editor->onReturnKey();
    s.knob.reset();
    mouse::runMessages();
    EXPECT_NEAR(s.rig.value("in_gain"), 5.0f, 1e-4f);
}

TEST(WumpKnob, TheLabelShowsTheValueWhileHovered)
{
    KnobScene s("in_gain", "dB");
    s.set(-3.0f);
    EXPECT_EQ(s.knob->getDisplayText(), "IN_GAIN");
    // Entering swaps the name for the value text, and leaving swaps it back.
    s.knob->mouseEnter(mouse::at(*s.knob, s.face(), mouse::none));
    EXPECT_EQ(s.knob->getDisplayText(), "-3 dB");
    s.knob->mouseExit(mouse::at(*s.knob, {-1.0f, -1.0f}, mouse::none));
    EXPECT_EQ(s.knob->getDisplayText(), "IN_GAIN");
}

TEST(WumpKnob, TheTooltipJoinsNameAndDescription)
{
    KnobScene s("in_gain", "dB");
    EXPECT_EQ(s.knob->getTooltip(), "IN_GAIN");
    // description is a plain field, so the tooltip reflects it only after updateTooltip is called.
    s.knob->description = "Level into the effects";
    s.knob->updateTooltip();
    EXPECT_EQ(s.knob->getTooltip(), "IN_GAIN - Level into the effects");
}

TEST(WumpKnob, ItsCachedPictureFollowsTheValueAndTheScheme)
{
    // Paints at twice the size through a transform: the 80 px knob fills a 160 px image.
    const auto paint = [](WumpKnob& knob)
    {
        juce::Image image(juce::Image::ARGB, 160, 160, true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f)); // as the editor's scale does
        knob.paintEntireComponent(g, true);
        return image;
    };
    const auto same = [](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };

    KnobScene s("in_gain", "dB");
    s.set(-12.0f);
    const auto first = paint(*s.knob);
    // getRebuilds counts how often the picture was redrawn from scratch; painting the same state
    // again must only reuse it.
    const int rebuilds = s.knob->getPicture().getRebuilds();
    EXPECT_TRUE(same(paint(*s.knob), first));
    EXPECT_EQ(s.knob->getPicture().getRebuilds(), rebuilds); // unchanged: only composited

    s.set(6.0f);
    const auto moved = paint(*s.knob);
    EXPECT_FALSE(same(moved, first));
    // A fresh knob set straight to 6 dB paints the same pixels, so the cached picture keeps
    // nothing from the earlier value.
    KnobScene fresh("in_gain", "dB");
    fresh.set(6.0f);
    EXPECT_TRUE(same(moved, paint(*fresh.knob)));

    // A scheme change must redraw the picture too, matching a fresh knob given the same scheme.
    s.knob->setScheme(&getScheme(findSchemeIndex("Prism")));
    fresh.knob->setScheme(&getScheme(findSchemeIndex("Prism")));
    const auto light = paint(*s.knob);
    EXPECT_FALSE(same(light, moved));
    EXPECT_TRUE(same(light, paint(*fresh.knob)));
}

// The host records touch automation only between a gesture's begin and end: every edit of the knob is one
// gesture, and all its writes fall inside it.
TEST(WumpKnob, EachEditIsOneGestureAroundAllItsWrites)
{
    // One gesture means one begin, one end, never two open at once, at least one change, no change
    // outside it and no gesture left without a change.
    const auto expectOneGesture = [](ControlRig& rig, const char* what)
    {
        EXPECT_EQ(rig.log.all().begins, 1) << what;
        EXPECT_EQ(rig.log.all().ends, 1) << what;
        EXPECT_EQ(rig.log.all().maxOpen, 1) << what;
        EXPECT_GT(rig.log.all().changes, 0) << what;
        EXPECT_EQ(rig.log.all().changesOutside, 0) << what;
        EXPECT_EQ(rig.log.all().empty, 0) << what;
    };

    KnobScene s("in_gain", "dB");
    s.rig.log.clear();
    s.knob->mouseDown(mouse::at(*s.knob, {40.0f, 40.0f}, mouse::left, 1, {40.0f, 40.0f}));
    EXPECT_EQ(s.rig.log.all().begins, 0) << "the press changes nothing: no gesture yet";
    // The first 10 px move opens the gesture, so a press on its own never reaches the host.
    s.knob->mouseDrag(mouse::at(*s.knob, {40.0f, 30.0f}, mouse::left, 1, {40.0f, 40.0f}, true));
    EXPECT_EQ(s.rig.log.all().open, 1) << "the gesture opens at the first change";
    for (float y : {10.0f, -20.0f})
        s.knob->mouseDrag(mouse::at(*s.knob, {40.0f, y}, mouse::left, 1, {40.0f, 40.0f}, true));
    // Moves to y 10 and -20 put the pointer 60 px above the press, and 48 * 60 / 200 = 14.4 dB,
    // which the parameter holds before release.
    EXPECT_NEAR(s.rig.value("in_gain"), 14.4f, 0.051f) << "the parameter follows the drag at once";
    s.knob->mouseUp(mouse::at(*s.knob, {40.0f, -20.0f}, mouse::none, 1, {40.0f, 40.0f}, true));
    expectOneGesture(s.rig, "a drag");

    s.rig.log.clear();
    // With Shift, 92 then 60: 40 px from the press, five 0.1 dB steps, all in one gesture.
    mouse::drag(*s.knob, {40.0f, 100.0f}, {{40.0f, 92.0f}, {40.0f, 60.0f}}, mouse::leftShift);
    expectOneGesture(s.rig, "a fine drag");

    s.rig.log.clear();
    s.type("-3");
    expectOneGesture(s.rig, "a typed value");
    EXPECT_NEAR(s.value(), -3.0f, 1e-4f);

    // A reset glide, both presses of its double-click included: one gesture from its first write to its last.
    s.rig.log.clear();
    mouse::doubleClick(*s.knob, s.face());
    EXPECT_EQ(s.rig.log.all().begins, 0) << "nothing is written before the glide's first step";
    // Three 60 ms steps span the 180 ms glide; the gesture opens at the first step and closes with
    // the last.
    s.clock.advance(60);
    s.knob->advanceAnimations();
    EXPECT_EQ(s.rig.log.all().open, 1);
    s.clock.advance(60);
    s.knob->advanceAnimations();
    EXPECT_EQ(s.rig.log.all().open, 1) << "the glide is still writing";
    s.clock.advance(60);
    s.knob->advanceAnimations();
    EXPECT_FALSE(s.knob->isGliding());
    expectOneGesture(s.rig, "a reset glide");
    EXPECT_NEAR(s.value(), 0.0f, 1e-4f);
    // Running the queue after the glide means any late write from it would be logged as outside
    // the gesture.
    mouse::runMessages();
    EXPECT_EQ(s.rig.log.all().changesOutside, 0) << "no write comes later from the message queue";
}

// A host in touch mode records a parameter flat from its gesture's begin to its end, over whatever automation it
// had: an edit of the knob that leaves the value as it is sends no gesture and no value at all.
TEST(WumpKnob, AnEditThatChangesNothingSendsNothing)
{
    // 20 ticks of 16 ms make 320 ms, well past the 180 ms glide.
    const auto glideOut = [](KnobScene& s)
    {
        for (int tick = 0; tick < 20; ++tick)
        {
            s.clock.advance(16);
            s.knob->advanceAnimations();
        }
    };
    // Each case starts where its edit leaves the value unchanged: at 12 dB for edits that move
    // nothing, at 0 dB for a reset whose target is 0.
    const struct
    {
        const char* what;
        float start; // dB; the knob resets to 0 dB
        std::function<void(KnobScene&)> edit;
    } cases[] = {
        {"a press and release without a move", 12.0f,
         [](KnobScene& s)
         {
             s.knob->mouseDown(mouse::at(*s.knob, s.face(), mouse::left, 1, s.face()));
             s.knob->mouseUp(mouse::at(*s.knob, s.face(), mouse::left, 1, s.face()));
         }},
        {"a drag sideways", 12.0f,
         [](KnobScene& s) { mouse::drag(*s.knob, s.face(), {s.face() + juce::Point<float>(9.0f, 0.0f)}); }},
        {"a fine drag of less than half a step", 12.0f,
         [](KnobScene& s)
         { mouse::drag(*s.knob, s.face(), {s.face() - juce::Point<float>(0.0f, 3.0f)}, mouse::leftShift); }},
        {"a double-click reset at the reset value", 0.0f,
         [glideOut](KnobScene& s)
         {
             mouse::doubleClick(*s.knob, s.face());
             glideOut(s);
         }},
        {"a still press that stops a reset glide before its first step", 12.0f,
         [glideOut](KnobScene& s)
         {
             mouse::doubleClick(*s.knob, s.face());
             // The press comes before the glide's first step, so the glide never writes, and the
             // still press writes nothing either.
             s.knob->mouseDown(mouse::at(*s.knob, s.face(), mouse::left, 1, s.face()));
             glideOut(s);
             s.knob->mouseUp(mouse::at(*s.knob, s.face(), mouse::left, 1, s.face()));
         }},
        {"a typed value the knob holds", 12.0f, [](KnobScene& s) { s.type("12"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KnobScene s("in_gain", "dB");
        s.set(c.start);
        s.rig.log.clear();
        c.edit(s);
        mouse::runMessages();
        EXPECT_NEAR(s.value(), c.start, 1.0e-4f);
        EXPECT_EQ(s.rig.log.all().begins, 0);
        EXPECT_EQ(s.rig.log.all().ends, 0);
        EXPECT_EQ(s.rig.log.all().changes, 0);
    }
}

TEST(WumpKnob, ADragOverlappingAGlideSharesItsGesture)
{
    KnobScene s("in_gain", "dB");
    s.set(12.0f);
    s.rig.log.clear();
    // The glide opens its gesture with its first step, at 60 ms.
    s.knob->mouseDoubleClick(mouse::at(*s.knob, s.face(), mouse::left, 2, s.face()));
    s.clock.advance(60);
    s.knob->advanceAnimations();

    // Pressed again while the glide runs, and released after it ended: never a second begin.
    s.knob->mouseDown(mouse::at(*s.knob, s.face(), mouse::left, 1, s.face()));
    // The glide finishes under the held press; its gesture passes to the press and ends only at
    // release.
    s.clock.advance(200);
    s.knob->advanceAnimations();
    EXPECT_FALSE(s.knob->isGliding());
    EXPECT_EQ(s.rig.log.all().open, 1) << "the drag still holds the gesture";
    s.knob->mouseUp(mouse::at(*s.knob, s.face(), mouse::none, 1, s.face()));
    EXPECT_EQ(s.rig.log.all().begins, 1);
    EXPECT_EQ(s.rig.log.all().ends, 1);
    EXPECT_EQ(s.rig.log.all().maxOpen, 1);
    EXPECT_EQ(s.rig.log.all().changesOutside, 0);
    EXPECT_EQ(s.rig.log.all().empty, 0) << "the touch holds the glide's changes";
}

TEST(WumpKnob, AGestureEndsWhenTheKnobGoesMidEdit)
{
    // Destroyed mid-drag and mid-glide, hidden mid-drag: the gesture ends then and there.
    const struct
    {
        const char* what;
        bool glide;
        bool destroy;
    } cases[] = {
        {"destroyed mid-drag", false, true}, {"destroyed mid-glide", true, true}, {"hidden mid-drag", false, false}};
    for (const auto& c : cases)
    {
        KnobScene s("in_gain", "dB");
        // Made visible first, so hiding it in the last case is a real change of visibility.
        s.knob->setVisible(true);
        s.set(12.0f);
        s.rig.log.clear();
        if (c.glide)
        {
            s.knob->mouseDoubleClick(mouse::at(*s.knob, s.face(), mouse::left, 2, s.face()));
            s.clock.advance(60);
            s.knob->advanceAnimations();
        }
        else
        {
            s.knob->mouseDown(mouse::at(*s.knob, {40.0f, 40.0f}, mouse::left, 1, {40.0f, 40.0f}));
            // A 20 px drag opens the gesture.
            s.knob->mouseDrag(mouse::at(*s.knob, {40.0f, 20.0f}, mouse::left, 1, {40.0f, 40.0f}, true));
        }
        EXPECT_EQ(s.rig.log.all().open, 1) << c.what;

        if (c.destroy)
        {
            s.knob.reset();
        }
        else
        {
            // Hiding ends the drag; the drag and release events that follow reach a knob that is
            // no longer dragging.
            s.knob->setVisible(false);
            EXPECT_FALSE(s.knob->isDragging()) << c.what;
            const float held = s.rig.value("in_gain");
            s.knob->mouseDrag(mouse::at(*s.knob, {40.0f, -40.0f}, mouse::left, 1, {40.0f, 40.0f}, true));
            s.knob->mouseUp(mouse::at(*s.knob, {40.0f, -40.0f}, mouse::none, 1, {40.0f, 40.0f}, true));
            EXPECT_EQ(s.rig.value("in_gain"), held) << "a hidden knob takes no more of the drag";
        }
        // Runs whatever the destruction or hiding queued, so a late write would be logged as
        // outside the gesture.
        mouse::runMessages();
        EXPECT_EQ(s.rig.log.all().begins, 1) << c.what;
        EXPECT_EQ(s.rig.log.all().ends, 1) << c.what;
        EXPECT_EQ(s.rig.log.all().changesOutside, 0) << c.what;
    }
}

// A reset glide under way gives the value up to the next thing the user does to the knob: the press of a drag, a
// typed value or a new double-click. From then on only that writes; the glide never pulls the value back.
TEST(WumpKnob, APressATypedValueOrANewDoubleClickStopsTheResetGlide)
{
    const struct
    {
        const char* what;
        std::function<void(KnobScene&)> take; // what the user does 60 ms into the glide
        float expected;                       // where the value stands once the glide's time is long over
    } cases[] = {
        {"a drag held 40 px up from the glide's position",
         [](KnobScene& s)
         {
             // The drag starts where the glide has put the value: 40 px from there are a fifth of the travel.
             s.knob->mouseDown(mouse::at(*s.knob, s.face(), mouse::left, 1, s.face()));
             s.knob->mouseDrag(
                 mouse::at(*s.knob, s.face() - juce::Point<float>(0.0f, 40.0f), mouse::left, 1, s.face(), true));
         },
         std::nanf("drag")},
        {"a typed value (the field opened before the glide began)",
         [](KnobScene& s)
         {
             // The editor was opened before the double-click, so the commit comes from a field
             // that was already open.
             s.knob->getValueEditor()->setText("-6", false);
             s.knob->commitValueEditor();
         },
         -6.0f},
        {"a new double-click",
         [](KnobScene& s) { s.knob->mouseDoubleClick(mouse::at(*s.knob, s.face(), mouse::left, 2, s.face())); }, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KnobScene s("in_gain", "dB"); // resets to 0 dB
        s.set(20.0f);
        // Only the typed case opens the editor, and it does so before the glide begins.
        if (std::string(c.what).find("typed") != std::string::npos)
            s.knob->openValueEditor();
        s.rig.log.clear();
        s.knob->mouseDoubleClick(mouse::at(*s.knob, s.face(), mouse::left, 2, s.face()));
        s.clock.advance(60);
        s.knob->advanceAnimations();
        // At 60 ms the glide is somewhere between 20 and 0; the asserts make sure it has moved but
        // not arrived.
        const float atTake = s.rig.value("in_gain");
        ASSERT_GT(atTake, 0.5f) << "the glide is under way";
        ASSERT_LT(atTake, 19.5f);

        c.take(s);
        const float taken = s.rig.value("in_gain");
        for (int tick = 0; tick < 20; ++tick)
        {
            s.clock.advance(16);
            s.knob->advanceAnimations();
            // A NaN expected value marks the drag case: every later tick must leave the value
            // where the hand put it.
            if (std::isnan(c.expected))
                EXPECT_EQ(s.rig.value("in_gain"), taken) << "the glide wrote under the held drag at tick " << tick;
        }
        // The drag's 40 px are a fifth of 200, so the value is 48 / 5 = 9.6 dB above where the
        // glide stood.
        if (std::isnan(c.expected))
            EXPECT_NEAR(taken, atTake + 48.0f * 40.0f / 200.0f, 0.1f) << "the value follows the hand alone";
        else
            EXPECT_NEAR(s.rig.value("in_gain"), c.expected, 1.0e-4f);
        // Only the drag case is still pressed; release it so its gesture can close before the
        // counts are read.
        if (s.knob->isDragging())
            s.knob->mouseUp(mouse::at(*s.knob, s.face(), mouse::none, 1, s.face(), true));
        mouse::runMessages();
        const auto all = s.rig.log.all();
        // Whatever took over the value, begins and ends balance and never overlap.
        EXPECT_EQ(all.begins, all.ends);
        EXPECT_EQ(all.maxOpen, 1);
        EXPECT_EQ(all.changesOutside, 0);
    }
}

// Host automation (or anything else) moving the parameter under a running reset glide has the value from then
// on: the glide stops where it stands, ends its gesture, and never writes over the newcomer's value, neither at its
// next step nor when the editor closes and lands unfinished glides.
TEST(WumpKnob, AValueWrittenByAnotherHandStopsTheResetGlide)
{
    const struct
    {
        const char* what;
        bool notifyHost; // the host's own automation tells the parameter's listeners, not the host
        bool closing;    // the editor closes before the glide's next step
    } cases[] = {{"host automation", false, false},
                 {"another control's write", true, false},
                 {"host automation, then the editor closes", false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KnobScene s("in_gain", "dB"); // resets to 0 dB
        s.set(20.0f);
        s.rig.log.clear();
        s.knob->mouseDoubleClick(mouse::at(*s.knob, s.face(), mouse::left, 2, s.face()));
        s.clock.advance(60);
        s.knob->advanceAnimations();
        ASSERT_TRUE(s.knob->isGliding());
        ASSERT_GT(s.rig.value("in_gain"), 0.5f) << "the glide is under way";

        auto& parameter = s.rig.parameter("in_gain");
        // -7 dB lies off the glide's path from 20 to 0, so any later write by the glide would
        // show.
        const float normalised = parameter.convertTo0to1(-7.0f);
        // The two branches reach the knob differently: one through setValueNotifyingHost, the
        // other by setting the value and telling only the parameter's listeners.
        if (c.notifyHost)
            parameter.setValueNotifyingHost(normalised);
        else
        {
            parameter.setValue(normalised);
            parameter.sendValueChangedMessageToListeners(normalised);
        }
        if (c.closing)
            s.knob->finishResetGlide();
        for (int tick = 0; tick < 20; ++tick)
        {
            s.clock.advance(16);
            s.knob->advanceAnimations();
        }
        EXPECT_FALSE(s.knob->isGliding());
        EXPECT_NEAR(s.value(), -7.0f, 1.0e-4f) << "the glide wrote over the other hand's value";
        const auto all = s.rig.log.all();
        EXPECT_EQ(all.begins, 1);
        EXPECT_EQ(all.ends, 1);
        // No end without a matching begin: the glide ends its gesture exactly once, even when it
        // is stopped from outside.
        EXPECT_EQ(all.strayEnds, 0);
        EXPECT_FALSE(s.rig.log.anyOpen());
    }
}
