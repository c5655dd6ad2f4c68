// Host change gestures of the knobs and the macro dial as a user makes them: the editor in a real window on an
// X server, presses, moves and keys handed to the window's peer, so that JUCE's own dispatch runs. A host
// records touch automation only between a gesture's begin and its end: every value change of a drag, a typed
// value or a reset must fall inside one begin/end pair on that parameter, begun at its first change (a press that
// changes nothing sends none), and every begin must be ended, also when the editor closes or the knob is hidden
// mid-drag.
#include "PeerMouse.h"
#include "EditorWindowTest.h"
#include "controls/WumpKnob.h"
#include "editor/EditorLayout.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/Scheme.h"
#include "support/GestureLog.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/TemporaryAppData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>

namespace knobgestures
{
// A filter knob in a window of its own: the editor keeps its four filter knobs hidden.
class FilterKnobWindow : public juce::Component
{
public:
    explicit FilterKnobWindow(juce::AudioProcessorValueTreeState& tree) : knob(tree, "in_hp", "IN HP", "Hz")
    {
        const auto g = EditorLayout::knobGeometry(EditorLayout::KnobKind::filter);
        knob.setLabelLayout(g.radius, g.labelTop, g.labelHeight, g.labelFontSize);
        knob.setScheme(&getScheme(0));
        const auto bounds = EditorLayout::knobBounds(EditorLayout::KnobKind::filter, 100.0f, 100.0f);
        knob.setBounds(bounds.withPosition(20, 20));
        addAndMakeVisible(knob);
        setSize(bounds.getWidth() + 40, bounds.getHeight() + 40);
    }

    WumpKnob knob;
};

class KnobGestureWindow : public EditorWindowTest
{
public:
    void SetUp() override
    {
        if (!makeProcessorAndEditor())
            return;
        // The effect knobs show with the advanced panel.
        ASSERT_NO_FATAL_FAILURE(showWithPanelOpen());
        filterWindow = std::make_unique<FilterKnobWindow>(processor->apvts);
        show(*filterWindow, {900, 40});
        messages::flushPosted(3);
    }

    void TearDown() override
    {
        messages::flushPosted(3);
        filterWindow.reset();
        releaseProcessorAndEditor();
        messages::flushPosted(3);
    }

    void setNormalised(const juce::String& id, float value) const
    {
        processor->apvts.getParameter(id)->setValueNotifyingHost(value);
    }

    float plain(const juce::String& id) const
    {
        auto* p = processor->apvts.getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }

    // One knob of each kind, reached as the user reaches it.
    struct KnobCase
    {
        const char* kind;
        const char* id;
        std::function<WumpKnob&(KnobGestureWindow&)> knob;
        const char* typed;
    };
    static std::vector<KnobCase> knobOfEachKind()
    {
        using T = KnobGestureWindow;
        const auto editorKnob = [](int index)
        {
            return [index](T& t) -> WumpKnob& { return *t.editor->getKnob(index); };
        };
        return {
            {"large (FUZZ)", "buzz", editorKnob(EditorLayout::fuzzKnob), "30"},
            {"effect (TIGHT)", "tight", editorKnob(EditorLayout::tightKnob), "40"},
            {"effect with a detent and skew (SHIFT)", "shift", editorKnob(EditorLayout::shiftKnob), "70"},
            {"small (OUT)", "out_gain", editorKnob(EditorLayout::outGainKnob), "-6"},
            {"filter (IN HP)", "in_hp", [](T& t) -> WumpKnob& { return t.filterWindow->knob; }, "500"},
        };
    }

    juce::Point<float> dialPoint() const
    {
        return editor->getDialInput().dialHitArea.getCentre().toFloat() * editor->getScale();
    }

    // The gesture record of one edit of `id`: a single begin/end pair around at least one change, and no
    // change of it outside; nothing open on any parameter.
    static void expectOneGesture(const GestureLog& log, const juce::String& id)
    {
        const auto c = log.of(id);
        EXPECT_EQ(c.begins, 1);
        EXPECT_EQ(c.ends, 1);
        EXPECT_GT(c.changes, 0) << "the edit changed nothing";
        EXPECT_EQ(c.changesOutside, 0) << "value changes outside the gesture";
        EXPECT_EQ(c.secondBegins, 0);
        EXPECT_EQ(c.empty, 0) << "a gesture that holds no change";
        EXPECT_TRUE(log.balanced()) << "begins and ends do not pair up";
    }

    ManualAnimationClock clock; // the reset glides' time: moves only when a test says
    std::unique_ptr<FilterKnobWindow> filterWindow;
    PeerMouse mouse;
};

// The parameter of every knob of the editor, by its slot.
constexpr const char* knobParameterIds[EditorLayout::numKnobs] = {
    "buzz",  "wd_wide", "disp",     "disp_freq", "shift", "shift_freq", "ts_amount", "ts_speed",
    "tight", "in_gain", "out_gain", "in_hp",     "in_lp", "out_hp",     "out_lp"};
} // namespace knobgestures

using knobgestures::KnobGestureWindow;
using knobgestures::knobParameterIds;

TEST_F(KnobGestureWindow, EveryShownKnobsDragIsOneGestureOnItsParameter)
{
    GestureLog log(*processor);
    int shown = 0;
    for (int index = 0; index < EditorLayout::numKnobs; ++index)
    {
        auto& knob = *editor->getKnob(index);
        if (!knob.isShowing())
            continue;
        ++shown;
        const juce::String id = knobParameterIds[index];
        SCOPED_TRACE(id.toStdString());
        setNormalised(id, 0.3f); // room to move either way, inverted knobs included
        messages::flushPosted(2);
        log.clear();

        mouse.drag(knob, knob.getKnobCentre(), {{0.0f, -5.0f}, {0.0f, -20.0f}, {0.0f, -45.0f}});
        EXPECT_FALSE(knob.isDragging());
        expectOneGesture(log, id);
        messages::flushPosted(3);
        EXPECT_EQ(log.of(id).changesOutside, 0) << "no write of the drag comes later from the message queue";
        for (auto* p : processor->getParameters())
        {
            const auto other = dynamic_cast<juce::RangedAudioParameter*>(p)->paramID;
            if (other != id)
                EXPECT_EQ(log.of(other).begins, 0) << other;
        }
    }
    EXPECT_EQ(shown, 11) << "FUZZ, WIDE, IN, OUT and the seven of the advanced panel";
}

TEST_F(KnobGestureWindow, EachKnobKindAndTheDialMakeOneGesturePerDragTypedValueAndReset)
{
    GestureLog log(*processor);
    for (const auto& c : knobOfEachKind())
    {
        SCOPED_TRACE(c.kind);
        auto& knob = c.knob(*this);
        ASSERT_TRUE(knob.isShowing());
        const auto face = knob.getKnobCentre();

        // A drag, with Shift pressed half-way: the fine mode re-anchors within the same gesture.
        setNormalised(c.id, 0.3f);
        messages::flushPosted(2);
        log.clear();
        mouse.press(knob, face, juce::ModifierKeys::leftButtonModifier);
        mouse.moveHeld(knob, face + juce::Point<float>(0.0f, -30.0f), juce::ModifierKeys::leftButtonModifier);
        mouse.moveHeld(knob, face + juce::Point<float>(0.0f, -60.0f),
                       juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
        mouse.release(knob, face + juce::Point<float>(0.0f, -60.0f));
        {
            SCOPED_TRACE("a drag");
            expectOneGesture(log, c.id);
        }

        // A typed value: right click, text, Return.
        log.clear();
        mouse.click(knob, face, juce::ModifierKeys::rightButtonModifier);
        ASSERT_TRUE(messages::runUntil([&] { return knob.getValueEditor() != nullptr; }));
        messages::flushPosted(3);
        auto* field = knob.getValueEditor();
        ASSERT_NE(field, nullptr);
        field->setText(c.typed, false);
        PeerMouse::key(*field, juce::KeyPress::returnKey);
        EXPECT_TRUE(messages::runUntil([&] { return knob.getValueEditor() == nullptr; }));
        messages::flushPosted(3);
        {
            SCOPED_TRACE("a typed value");
            expectOneGesture(log, c.id);
        }

        // A double-click reset: its glide steps as the test moves the clock.
        setNormalised(c.id, 0.95f);
        messages::flushPosted(2);
        log.clear();
        mouse.doubleClick(knob, face);
        ASSERT_TRUE(knob.isGliding());
        const auto beforeGlide = log.of(c.id);
        EXPECT_EQ(beforeGlide.begins, 0) << "the presses of the double-click change nothing: no gesture";
        EXPECT_EQ(beforeGlide.ends, 0);
        EXPECT_EQ(beforeGlide.changes, 0);
        log.clear();
        clock.advance(90);
        EXPECT_TRUE(messages::runUntil([&] { return log.of(c.id).changes > 0; })) << "the glide never stepped";
        EXPECT_EQ(log.of(c.id).open, 1) << "the glide holds its gesture open until its last write";
        clock.advance(200);
        EXPECT_TRUE(messages::runUntil([&] { return !knob.isGliding(); }));
        messages::flushPosted(3);
        {
            SCOPED_TRACE("a reset glide");
            expectOneGesture(log, c.id);
        }
    }

    // The dial: a drag, a typed value and a reset, each one gesture on "wump".
    SCOPED_TRACE("the macro dial");
    auto& window = *editor;
    const auto dial = dialPoint();
    setNormalised("wump", 0.3f);
    messages::flushPosted(2);
    log.clear();
    mouse.drag(window, dial, {{0.0f, -10.0f}, {0.0f, -40.0f}});
    {
        SCOPED_TRACE("a drag");
        expectOneGesture(log, "wump");
    }

    log.clear();
    mouse.click(window, dial, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE(messages::runUntil([&] { return editor->getDialInput().getValueEntry() != nullptr; }));
    messages::flushPosted(3);
    auto* entry = editor->getDialInput().getValueEntry();
    ASSERT_NE(entry, nullptr);
    entry->setText("80", false);
    PeerMouse::key(*entry, juce::KeyPress::returnKey);
    EXPECT_TRUE(messages::runUntil([&] { return editor->getDialInput().getValueEntry() == nullptr; }));
    messages::flushPosted(3);
    {
        SCOPED_TRACE("a typed value");
        expectOneGesture(log, "wump");
    }

    log.clear();
    mouse.doubleClick(window, dial);
    messages::flushPosted(3);
    {
        SCOPED_TRACE("a double-click reset, its presses sending no gesture of their own");
        expectOneGesture(log, "wump");
    }
}

TEST_F(KnobGestureWindow, ClosingTheEditorOrHidingTheKnobMidDragEndsTheGesture)
{
    GestureLog log(*processor);

    // The advanced panel closes under a drag on one of its knobs: the knob is hidden, its gesture ends.
    {
        SCOPED_TRACE("a knob hidden mid-drag");
        auto& tight = *editor->getKnob(EditorLayout::tightKnob);
        setNormalised("tight", 0.3f);
        messages::flushPosted(2);
        log.clear();
        const auto face = tight.getKnobCentre();
        mouse.press(tight, face, juce::ModifierKeys::leftButtonModifier);
        mouse.moveHeld(tight, face + juce::Point<float>(0.0f, -20.0f), juce::ModifierKeys::leftButtonModifier);
        EXPECT_EQ(log.of("tight").open, 1);
        editor->setAdvancedOpen(false);
        editor->stepAdvancedAnimation(100.0f);
        EXPECT_FALSE(tight.isVisible());
        EXPECT_EQ(log.of("tight").open, 0) << "hiding the knob must end its gesture";
        const float held = plain("tight");
        mouse.moveHeld(*editor, juce::Point<float>(10.0f, 10.0f), juce::ModifierKeys::leftButtonModifier);
        mouse.release(*editor, juce::Point<float>(10.0f, 10.0f));
        EXPECT_EQ(plain("tight"), held) << "a hidden knob takes no more of the drag";
        expectOneGesture(log, "tight");
    }

    // The editor closes under a knob's drag, then under the dial's.
    for (const bool onDial : {false, true})
    {
        SCOPED_TRACE(onDial ? "the editor closed mid-drag on the dial" : "the editor closed mid-drag on a knob");
        if (editor == nullptr)
        {
            editor = std::make_unique<GainAudioProcessorEditor>(*processor);
            editor->setEditorScale(1.0f);
            show(*editor, {40, 40});
            ASSERT_TRUE(messages::runUntil([this] { return !editor->getDialInput().dialHitArea.isEmpty(); }));
            messages::flushPosted(3);
        }
        const juce::String id = onDial ? "wump" : "buzz";
        setNormalised(id, 0.3f);
        messages::flushPosted(2);
        log.clear();

        juce::Component& target = onDial ? static_cast<juce::Component&>(*editor)
                                         : static_cast<juce::Component&>(*editor->getKnob(EditorLayout::fuzzKnob));
        const auto from = onDial ? dialPoint() : editor->getKnob(EditorLayout::fuzzKnob)->getKnobCentre();
        mouse.press(target, from, juce::ModifierKeys::leftButtonModifier);
        mouse.moveHeld(target, from + juce::Point<float>(0.0f, -25.0f), juce::ModifierKeys::leftButtonModifier);
        EXPECT_EQ(log.of(id).open, 1);
        editor.reset();
        messages::flushPosted(3);
        expectOneGesture(log, id);
        // The button comes up over another window, as it would: the mouse is free for what follows.
        mouse.release(*filterWindow, {5.0f, 5.0f});
    }
}
