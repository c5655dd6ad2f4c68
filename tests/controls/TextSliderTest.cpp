/*
 * Drives a TextSlider through its mouse handlers, its text field and its formatter, with a
 * ControlRig supplying the parameter tree, writing and reading plain values and logging each
 * gesture begin, end and change. Each test builds a SliderScene, clears the log after its setup
 * writes, performs one edit and then checks both the parameter and the log's counts, running the
 * message queue where the slider posts work. The checks fix the drag scales (160 px for the whole
 * range coarse, 8 px per unit fine), the percent and decibel texts and the clamping of typed
 * values. They also require each edit to be exactly one gesture, or none when the value does not
 * change.
 */
#include "controls/TextSlider.h"
#include "controls/ControlRig.h"
#include "controls/MouseEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace
{
// rig is declared before slider, so it is built first, which the constructor needs for rig.tree(),
// and destroyed last, which lets tests reset the slider and still read the log.
struct SliderScene
{
    explicit SliderScene(const juce::String& id, const juce::String& label, int mode)
        : slider(std::make_unique<TextSlider>(rig.tree(), id, label))
    {
        slider->displayMode = mode;
        slider->scheme = &getScheme(0);
        slider->setBounds(0, 0, 120, 22);
        // As after each rig.set in the tests below, refresh() is what brings the shown value text
        // up to date once mode, scheme and bounds are in place.
        slider->refresh();
    }

    // valuePoint is the centre of the value text, where a double-click opens the field; labelPoint
    // is near the left end, on the label, where a double-click resets instead.
    juce::Point<float> valuePoint() const { return slider->getValueTextArea().getCentre(); }
    juce::Point<float> labelPoint() const { return {12.0f, 11.0f}; }

    // Opens the field as the hand does, with both presses of a double-click on the value, and types into it.
    void type(const juce::String& text, const juce::KeyPress& key = juce::KeyPress(juce::KeyPress::returnKey))
    {
        mouse::doubleClick(*slider, valuePoint());
        auto* editor = slider->getTextEditor();
        ASSERT_NE(editor, nullptr);
        // Select everything first, so the typed text replaces the shown value instead of being
        // added to it.
        editor->selectAll();
        editor->insertTextAtCaret(text);
        // The key goes straight to the editor: Return commits and Escape cancels, and in both
        // cases the field is gone once the queue has run, as the tests check.
        editor->keyPressed(key);
        mouse::runMessages();
    }

    ControlRig rig;
    std::unique_ptr<TextSlider> slider;
};
} // namespace

TEST(TextSlider, ValueTextsInPercentAndDecibels)
{
    SliderScene mix("mix", "MIX", TextSlider::percent);
    SliderScene dry("dry_gain", "DRY", TextSlider::decibels);
    // Percent rounds to a whole number with halves going to the even one (12.5 shows 12, 13.5
    // shows 14); decibels keep one decimal and put a plus sign above zero, and anything that
    // rounds to zero shows an unsigned 0.0.
    const struct
    {
        TextSlider& slider;
        float value;
        const char* text;
    } cases[] = {
        {*mix.slider, 100.0f, "100 %"},   {*mix.slider, 0.0f, "0 %"},       {*mix.slider, 49.6f, "50 %"},
        {*mix.slider, 12.5f, "12 %"},     {*mix.slider, 13.5f, "14 %"},     {*dry.slider, 3.46f, "+3.5 dB"},
        {*dry.slider, -0.04f, "0.0 dB"},  {*dry.slider, 0.04f, "0.0 dB"},   {*dry.slider, -12.0f, "-12.0 dB"},
        {*dry.slider, 18.0f, "+18.0 dB"}, {*dry.slider, -0.05f, "-0.1 dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.slider.formatValue(c.value), juce::String(c.text)) << c.value;

    // formatValue is checked directly above; here it is the text the slider shows after a write
    // through the rig and a refresh.
    dry.rig.set("dry_gain", -6.0f);
    dry.slider->refresh();
    EXPECT_EQ(dry.slider->getValueText(), "-6.0 dB");
}

TEST(TextSlider, ACoarseDragCovers160PixelsAsOneGesture)
{
    SliderScene s("mix", "MIX", TextSlider::percent);
    s.rig.set("mix", 0.0f);
    s.rig.log.clear();

    // Pressed at y 11 and ended at -149: 160 px upwards, which takes mix from 0 to its full 100
    // inside one gesture, with at least one change per move.
    mouse::drag(*s.slider, {60.0f, 11.0f}, {{60.0f, 0.0f}, {60.0f, -69.0f}, {60.0f, -149.0f}});
    EXPECT_NEAR(s.rig.value("mix"), 100.0f, 1e-4f);
    EXPECT_EQ(s.rig.log.all().begins, 1);
    EXPECT_EQ(s.rig.log.all().ends, 1);
    EXPECT_EQ(s.rig.log.all().maxOpen, 1);
    EXPECT_GE(s.rig.log.all().changes, 3);

    // Half the distance, half the range; beyond the end it stays clamped and
    // responds at once on the way back.
    s.rig.set("mix", 0.0f);
    // From y 100 to 20 is 80 px, half of 160, so half of the 0 to 100 range.
    mouse::drag(*s.slider, {60.0f, 100.0f}, {{60.0f, 20.0f}});
    EXPECT_NEAR(s.rig.value("mix"), 50.0f, 1e-3f);
    s.rig.set("mix", 0.0f);
    // Going up 300 px clamps at 100; the return to 284 leaves a net 16 px above the press, and 16
    // of 160 px is 10.
    mouse::drag(*s.slider, {60.0f, 300.0f}, {{60.0f, 0.0f}, {60.0f, 284.0f}});
    EXPECT_NEAR(s.rig.value("mix"), 10.0f, 1e-3f);
}

TEST(TextSlider, FineDragStepsOneUnitPerEightPixels)
{
    // Shift-drags move one display unit per 8 px (1 % for mix, 0.1 dB for dry_gain), counted from
    // the start value rounded to a unit, with the step count rounded; for dry_gain, -40 px is -5
    // steps, taking -6.0 to -6.5.
    const struct
    {
        const char* id;
        int mode;
        float start;
        float dy;
        float expected;
    } cases[] = {
        {"mix", TextSlider::percent, 37.4f, 8.0f, 38.0f},   // from the whole percent the drag starts on
        {"mix", TextSlider::percent, 37.4f, 23.0f, 40.0f},  // 2.875 steps round to 3
        {"mix", TextSlider::percent, 37.4f, -4.0f, 36.0f},  // half a step rounds away from zero
        {"mix", TextSlider::percent, 99.0f, 80.0f, 100.0f}, // clamped at the end
        {"dry_gain", TextSlider::decibels, 0.0f, 8.0f, 0.1f}, {"dry_gain", TextSlider::decibels, -6.0f, -40.0f, -6.5f},
    };
    for (const auto& c : cases)
    {
        SliderScene s(c.id, "X", c.mode);
        s.rig.set(c.id, c.start);
        s.rig.log.clear();
        // The press is at y 50 and the drag ends at 50 - dy, so the travel is exactly dy, and a
        // positive dy is upwards.
        mouse::drag(*s.slider, {60.0f, 50.0f}, {{60.0f, 50.0f - c.dy}}, mouse::leftShift);
        EXPECT_NEAR(s.rig.value(c.id), c.expected, 1e-3f) << c.id << " " << c.dy;
        EXPECT_EQ(s.rig.log.all().begins, 1);
        EXPECT_EQ(s.rig.log.all().ends, 1);
    }
}

TEST(TextSlider, ShiftChangedMidDragReanchorsWithoutAJump)
{
    SliderScene s("mix", "MIX", TextSlider::percent);
    s.rig.set("mix", 0.0f);
    s.rig.log.clear();
    s.slider->mouseDown(mouse::at(*s.slider, {60.0f, 100.0f}, mouse::left, 1, {60.0f, 100.0f}));
    s.slider->mouseDrag(mouse::at(*s.slider, {60.0f, 60.0f})); // coarse: 40 px = 25 %
    EXPECT_NEAR(s.rig.value("mix"), 25.0f, 1e-3f);
    s.slider->mouseDrag(mouse::at(*s.slider, {60.0f, 60.0f},
                                  mouse::leftShift)); // switch: no jump
    EXPECT_NEAR(s.rig.value("mix"), 25.0f, 1e-3f);
    // The fine steps count from y 60, where Shift went down, not from the press, so 16 px are two
    // 1 % steps.
    s.slider->mouseDrag(mouse::at(*s.slider, {60.0f, 44.0f},
                                  mouse::leftShift)); // fine: 16 px = 2 %
    EXPECT_NEAR(s.rig.value("mix"), 27.0f, 1e-3f);
    s.slider->mouseDrag(mouse::at(*s.slider, {60.0f, 44.0f})); // back to coarse: no jump
    EXPECT_NEAR(s.rig.value("mix"), 27.0f, 1e-3f);
    // Measured from y 44, where coarse mode resumed at 27, not from the press at y 100, so 16 of
    // 160 px add 10 to reach 37.
    s.slider->mouseDrag(mouse::at(*s.slider, {60.0f, 28.0f})); // 16 px = 10 %
    EXPECT_NEAR(s.rig.value("mix"), 37.0f, 1e-3f);
    s.slider->mouseUp(mouse::at(*s.slider, {60.0f, 28.0f}));
    // Four mode switches and five moves still make a single gesture.
    EXPECT_EQ(s.rig.log.all().begins, 1);
    EXPECT_EQ(s.rig.log.all().ends, 1);
}

TEST(TextSlider, DoubleClickOnTheLabelResetsToThePresetValueAsOneGesture)
{
    SliderScene s("dry_gain", "DRY", TextSlider::decibels);
    s.rig.set("dry_gain", 9.0f);
    s.rig.log.clear();
    // Both presses and the double-click together give one gesture with a change inside it, and the
    // label opens no text field.
    mouse::doubleClick(*s.slider, s.labelPoint());
    EXPECT_NEAR(s.rig.value("dry_gain"), 0.0f, 1e-4f) << "without a preset value: the default";
    EXPECT_EQ(s.rig.log.all().begins, 1) << "the presses of the double-click are no gestures";
    EXPECT_EQ(s.rig.log.all().ends, 1);
    EXPECT_EQ(s.rig.log.all().empty, 0);
    EXPECT_EQ(s.slider->getTextEditor(), nullptr);

    juce::String askedFor;
    // The reset function is asked with the parameter id and the default as fallback, and its
    // answer replaces the default.
    s.slider->setResetValueFunction(
        [&](const juce::String& id, double fallback)
        {
            askedFor = id;
            EXPECT_DOUBLE_EQ(fallback, 0.0);
            return -4.5;
        });
    // Called directly this time, without the two single presses that mouse::doubleClick delivers
    // first.
    s.slider->mouseDoubleClick(mouse::at(*s.slider, s.labelPoint(), mouse::left, 2, s.labelPoint()));
    EXPECT_EQ(askedFor, "dry_gain");
    EXPECT_NEAR(s.rig.value("dry_gain"), -4.5f, 1e-4f);

    // An answer above the range is clamped to dry_gain's top of 18 dB.
    s.slider->setResetValueFunction([](const juce::String&, double) { return 99.0; });
    s.slider->mouseDoubleClick(mouse::at(*s.slider, s.labelPoint(), mouse::left, 2, s.labelPoint()));
    EXPECT_NEAR(s.rig.value("dry_gain"), 18.0f, 1e-4f) << "clamped into the range";
}

TEST(TextSlider, TypedValuesCommitOnReturnAsOneGesture)
{
    // Typed text may carry the unit and a sign; the number is clamped into the range and, as 33.33
    // and -2.26 show, rounded to one decimal before it is written.
    const struct
    {
        const char* id;
        int mode;
        const char* typed;
        float expected;
    } cases[] = {
        {"mix", TextSlider::percent, "50 %", 50.0f},          {"mix", TextSlider::percent, "33.33", 33.3f},
        {"mix", TextSlider::percent, "150", 100.0f},          {"mix", TextSlider::percent, "-5", 0.0f},
        {"dry_gain", TextSlider::decibels, "-6 dB", -6.0f},   {"dry_gain", TextSlider::decibels, "+3", 3.0f},
        {"dry_gain", TextSlider::decibels, "40", 18.0f},      {"dry_gain", TextSlider::decibels, "", 0.0f},
        {"dry_gain", TextSlider::decibels, "-2.26db", -2.3f},
    };
    for (const auto& c : cases)
    {
        SliderScene s(c.id, "X", c.mode);
        // Every case starts at 7, away from each expected result, so every commit is a real change
        // and must open and close one gesture.
        s.rig.set(c.id, 7.0f);
        s.rig.log.clear();
        s.type(c.typed);
        EXPECT_NEAR(s.rig.value(c.id), c.expected, 1e-3f) << c.typed;
        EXPECT_EQ(s.rig.log.all().begins, 1) << c.typed;
        EXPECT_EQ(s.rig.log.all().ends, 1) << c.typed;
        EXPECT_EQ(s.rig.log.all().empty, 0) << c.typed;
        EXPECT_EQ(s.slider->getTextEditor(), nullptr) << "closed after the commit";
    }
}

// A host in touch mode records a parameter flat from its gesture's begin to its end, over whatever automation it
// had: an edit of the slider that leaves the value as it is sends no gesture and no value at all.
TEST(TextSlider, AnEditThatChangesNothingSendsNothing)
{
    // Each case starts at a value the edit leaves as it is, so any begin, end or change in the log
    // would be a write that should not have happened.
    const struct
    {
        const char* what;
        float start; // dB; the slider resets to 0 dB
        std::function<void(SliderScene&)> edit;
    } cases[] = {
        {"a press and release without a move", 9.0f,
         [](SliderScene& s)
         {
             s.slider->mouseDown(mouse::at(*s.slider, {60.0f, 11.0f}, mouse::left, 1, {60.0f, 11.0f}));
             s.slider->mouseUp(mouse::at(*s.slider, {60.0f, 11.0f}, mouse::left, 1, {60.0f, 11.0f}));
         }},
        {"a drag sideways", 9.0f,
         [](SliderScene& s) {
             mouse::drag(*s.slider, {60.0f, 11.0f}, {{90.0f, 11.0f}});
         }},
        {"a fine drag of less than half a step", 9.0f,
         [](SliderScene& s) {
             // 3 px is 0.375 of an 8 px fine step, which rounds to no step at all.
             mouse::drag(*s.slider, {60.0f, 11.0f}, {{60.0f, 8.0f}}, mouse::leftShift);
         }},
        {"a double-click reset at the default", 0.0f,
         [](SliderScene& s) { mouse::doubleClick(*s.slider, s.labelPoint()); }},
        {"a double-click on the value and Return unedited", 9.0f,
         [](SliderScene& s)
         {
             // The field opens on the current value, so Return with nothing typed commits the same
             // number.
             mouse::doubleClick(*s.slider, s.valuePoint());
             ASSERT_NE(s.slider->getTextEditor(), nullptr);
             s.slider->getTextEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh scene for each case, so no log, drag or field carries over from the previous
        // one.
        SliderScene s("dry_gain", "DRY", TextSlider::decibels);
        s.rig.set("dry_gain", c.start);
        s.slider->refresh();
        s.rig.log.clear();
        c.edit(s);
        // Posted commits run here, so a deferred write would still reach the log before the
        // checks.
        mouse::runMessages();
        EXPECT_NEAR(s.rig.value("dry_gain"), c.start, 1.0e-4f);
        EXPECT_EQ(s.rig.log.all().begins, 0);
        EXPECT_EQ(s.rig.log.all().ends, 0);
        EXPECT_EQ(s.rig.log.all().changes, 0);
    }
}

TEST(TextSlider, TheFieldRefusesLettersOutsideItsSet)
{
    SliderScene s("mix", "MIX", TextSlider::percent);
    // Opening the field selects the whole value text, so the inserted text replaces all of it.
    s.slider->mouseDoubleClick(mouse::at(*s.slider, s.valuePoint(), mouse::left, 2, s.valuePoint()));
    auto* editor = s.slider->getTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getText(), "100 %");
    EXPECT_EQ(editor->getHighlightedText(), "100 %") << "all selected";
    // x, y and z are dropped while the digits, the space and the percent sign are kept.
    editor->insertTextAtCaret("4x2y %z");
    EXPECT_EQ(editor->getText(), "42 %");
}

TEST(TextSlider, EscapeLeavesTheValueAndStopsWatchingForOutsideClicks)
{
    SliderScene s("mix", "MIX", TextSlider::percent);
    s.rig.set("mix", 40.0f);
    s.rig.log.clear();
    s.type("75", juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(s.slider->getTextEditor(), nullptr);
    EXPECT_NEAR(s.rig.value("mix"), 40.0f, 1e-4f);
    EXPECT_EQ(s.slider->getCommitter(), nullptr) << "no click elsewhere can commit any more";
    // Anything the cancelled field posted runs now and must write nothing.
    mouse::runMessages();
    EXPECT_EQ(s.rig.log.all().begins, 0);
    EXPECT_EQ(s.rig.log.all().changes, 0);
}

TEST(TextSlider, ReturnThenFocusLossCommitsOnce)
{
    SliderScene s("mix", "MIX", TextSlider::percent);
    s.rig.set("mix", 40.0f);
    s.rig.log.clear();
    s.slider->mouseDoubleClick(mouse::at(*s.slider, s.valuePoint(), mouse::left, 2, s.valuePoint()));
    auto* editor = s.slider->getTextEditor();
    ASSERT_NE(editor, nullptr);
    // setText with false skips the change callback; then both closing paths fire back to back, as
    // Return followed by a loss of focus would.
    editor->setText("20", false);
    editor->onReturnKey();
    editor->onFocusLost();
    EXPECT_NE(s.slider->getTextEditor(), nullptr) << "the field outlives its own callbacks";
    // The queued close and commit run here, and the two callbacks together give a single gesture.
    mouse::runMessages();
    EXPECT_EQ(s.slider->getTextEditor(), nullptr);
    EXPECT_NEAR(s.rig.value("mix"), 20.0f, 1e-4f);
    EXPECT_EQ(s.rig.log.all().begins, 1);
}

TEST(TextSlider, AnOutsideClickCommitsAndAClickOnTheFieldDoesNot)
{
    SliderScene s("mix", "MIX", TextSlider::percent);
    s.rig.log.clear();
    s.slider->mouseDoubleClick(mouse::at(*s.slider, s.valuePoint(), mouse::left, 2, s.valuePoint()));
    auto* editor = s.slider->getTextEditor();
    auto* committer = s.slider->getCommitter();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(committer, nullptr);
    editor->setText("64", false);

    s.slider->mouseDown(mouse::at(*s.slider, {1.0f, 1.0f})); // presses on the slider are ignored while editing
    EXPECT_FALSE(s.slider->isDragging());

    // What the desktop hands every global mouse listener.
    committer->mouseDown(mouse::at(*editor, {2.0f, 2.0f}));
    // A press that lands on the field itself leaves it open.
    mouse::runMessages();
    EXPECT_NE(s.slider->getTextEditor(), nullptr);

    juce::Component other;
    other.setBounds(0, 100, 30, 30);
    // A press on an unrelated component counts as outside: it commits the typed 64 and closes the
    // field.
    committer->mouseDown(mouse::at(other, {2.0f, 2.0f}));
    mouse::runMessages();
    EXPECT_EQ(s.slider->getTextEditor(), nullptr);
    EXPECT_NEAR(s.rig.value("mix"), 64.0f, 1e-4f);
    EXPECT_EQ(s.rig.log.all().begins, 1);
}

TEST(TextSlider, ASliderDestroyedMidDragEndsItsGesture)
{
    SliderScene s("mix", "MIX", TextSlider::percent);
    s.rig.log.clear();
    s.slider->mouseDown(mouse::at(*s.slider, {60.0f, 50.0f}, mouse::left, 1, {60.0f, 50.0f}));
    s.slider->mouseDrag(mouse::at(*s.slider, {60.0f, 60.0f}));
    EXPECT_EQ(s.rig.log.all().open, 1);
    // Destroying the slider with its gesture open ends that gesture; the rig outlives the slider,
    // so the log can still be read.
    s.slider.reset();
    EXPECT_EQ(s.rig.log.all().open, 0);
    EXPECT_EQ(s.rig.log.all().ends, 1);
}

TEST(TextSlider, ACommitPostedForADestroyedSliderDoesNothing)
{
    SliderScene s("mix", "MIX", TextSlider::percent);
    s.rig.set("mix", 40.0f);
    s.slider->mouseDoubleClick(mouse::at(*s.slider, s.valuePoint(), mouse::left, 2, s.valuePoint()));
    auto* editor = s.slider->getTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText("80", false);
    // Return posts the commit, and the slider is gone before the queue runs, so the posted work
    // must find nothing to write.
    editor->onReturnKey();
    s.slider.reset();
    s.rig.log.clear();
    mouse::runMessages();
    EXPECT_EQ(s.rig.log.all().changes, 0);
    EXPECT_NEAR(s.rig.value("mix"), 40.0f, 1e-4f);
}

TEST(TextSlider, TheLabelStaysPutWhileTheValueChangesWidth)
{
    SliderScene s("dry_gain", "DRY", TextSlider::decibels);
    s.rig.set("dry_gain", 0.0f);
    s.slider->refresh();
    // The area is measured with the short 0.0 dB text and again with the long -18.0 dB text, and
    // must keep the same position and size.
    const auto area = s.slider->getValueTextArea();
    s.rig.set("dry_gain", -18.0f);
    s.slider->refresh();
    EXPECT_EQ(s.slider->getValueTextArea(), area);
    EXPECT_GT(area.getWidth(), 12.0f);
}

TEST(TextSlider, WithoutAParameterItShowsZeroAndIgnoresTheMouse)
{
    ControlRig rig;
    // An id the tree lacks: the slider still shows 0 % in its default display mode, but neither
    // drags nor double-clicks write anything or open a field.
    TextSlider slider(rig.tree(), "no_such_id", "NONE");
    slider.scheme = &getScheme(0);
    slider.setBounds(0, 0, 120, 22);
    EXPECT_EQ(slider.getValueText(), "0 %");
    mouse::drag(slider, {60.0f, 11.0f}, {{60.0f, -100.0f}});
    slider.mouseDoubleClick(mouse::at(slider, {100.0f, 11.0f}, mouse::left, 2));
    EXPECT_EQ(slider.getTextEditor(), nullptr);
    EXPECT_EQ(rig.log.all().begins, 0);
}

TEST(TextSlider, TypedNumbersBeyondADoubleReadAsItsInfinities)
{
    // Numbers too large for a double parse to the infinity of matching sign, with the unit text
    // after them making no difference.
    EXPECT_EQ(TextSlider::parseTypedValue("1e9999999999 %"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(TextSlider::parseTypedValue("-1e9999999999 dB"), -std::numeric_limits<double>::infinity());
}
