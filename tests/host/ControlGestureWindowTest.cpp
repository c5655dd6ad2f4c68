// What a host hears from every kind of control as a user works it: the editor in a real window on an X server,
// presses, moves and keys handed to the window's peer, so that JUCE's own dispatch runs (the held button's moves
// still going to a control its panel has hidden, focus, posted commits). For each control and action the host
// must hear every value change inside a change gesture of that parameter, every begin ended, and nothing open
// afterwards; a gesture only on a parameter that changes in it, begun at its first change (a host in touch mode
// records a parameter flat for as long as its gesture lasts); a control the advanced panel hides in the middle of a
// drag ends that drag at once and writes no more of it; a knob's reset glide that the closing editor cuts short still
// lands on its target.
#include "PeerMouse.h"
#include "EditorWindowTest.h"
#include "controls/EqCurve.h"
#include "controls/ErosionPad.h"
#include "controls/TextSlider.h"
#include "controls/WumpKnob.h"
#include "editor/EditorLayout.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "support/GestureLog.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/TemporaryAppData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <ostream>
#include <memory>
#include <string>

namespace controlgestures
{
class ControlGestureWindow;

enum class Action
{
    drag,
    fineDrag,
    doubleClickReset,
    typedValue,
    panelClosingMidDrag,
    editorClosingMidGlide
};

// A control as the hand finds it: the component its events go to, where it is taken, where a typed value is
// asked for, the parameters it edits (the first is the one every action changes), whether the advanced panel
// hides it, and the key held for its fine drag (none: it has none) and the parameter that drag changes.
struct Control
{
    const char* name;
    std::function<juce::Component&(ControlGestureWindow&)> component;
    std::function<juce::Point<float>(ControlGestureWindow&)> grip;
    std::function<juce::Point<float>(ControlGestureWindow&)> resetPoint;
    std::vector<const char*> ids;
    bool inPanel;
    int fineKey = 0;
    const char* fineId = nullptr;
};

struct Case
{
    const Control* control;
    Action action;
};

const char* nameOf(Action a)
{
    switch (a)
    {
    case Action::drag:
        return "drag";
    case Action::fineDrag:
        return "fineDrag";
    case Action::doubleClickReset:
        return "doubleClickReset";
    case Action::typedValue:
        return "typedValue";
    case Action::panelClosingMidDrag:
        return "panelClosingMidDrag";
    case Action::editorClosingMidGlide:
        return "editorClosingMidGlide";
    }
    return "";
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.control->name << ", " << nameOf(c.action);
}

class ControlGestureWindow : public EditorWindowTest, public ::testing::WithParamInterface<Case>
{
public:
    void SetUp() override
    {
        if (!makeProcessorAndEditor())
            return;
        showEditor();
        // The controls of the advanced panel show with it; its opening is finished by hand, not by time.
        editor->setAdvancedOpen(true);
        editor->stepAdvancedAnimation(100.0f);
        messages::flushPosted(3);
        ASSERT_TRUE(control().component(*this).isShowing());
    }

    void TearDown() override
    {
        messages::flushPosted(3);
        releaseProcessorAndEditor();
        messages::flushPosted(3);
    }

    void showEditor()
    {
        show(*editor, {40, 40});
        // The dial takes the mouse only once it has been painted.
        ASSERT_TRUE(messages::runUntil([this] { return !editor->getDialInput().dialHitArea.isEmpty(); }));
        messages::flushPosted(3);
    }

    const Control& control() const { return *GetParam().control; }

    float normalised(const char* id) const { return processor->apvts.getParameter(id)->getValue(); }
    void setNormalised(const char* id, float v) const { processor->apvts.getParameter(id)->setValueNotifyingHost(v); }

    // Types `text` into the field and presses Return; the commit arrives through the message queue.
    static void typeInto(juce::TextEditor& field, const juce::String& text)
    {
        field.setText(text, false);
        PeerMouse::key(field, juce::KeyPress::returnKey);
    }

    // The field the control has open for a typed value, if any.
    juce::TextEditor* openField() const
    {
        const juce::String name = control().name;
        if (name == "knob")
            return editor->getKnob(EditorLayout::tightKnob)->getValueEditor();
        if (name == "dial")
            return editor->getDialInput().getValueEntry();
        if (name == "MIX")
            return editor->getMixSlider()->getTextEditor();
        if (name.startsWith("EQ"))
            return editor->getAdvancedPanel()->curve.frequencyEntry.editor.get();
        if (name == "pad")
            return editor->getErosionPad()->frequencyEntry.editor.get();
        return nullptr;
    }

    // Each parameter's record, a line for the closing table.
    void report(const GestureLog& log) const
    {
        std::cout << "[gestures] " << control().name << " | " << nameOf(GetParam().action);
        for (const char* id : control().ids)
        {
            const auto c = log.of(id);
            std::cout << " | " << id << " " << c.begins << "/" << c.ends << "/" << c.changes;
        }
        std::cout << std::endl;
    }

    ManualAnimationClock clock; // the knobs' reset glides move only when a test says
    PeerMouse mouse;
};

using T = ControlGestureWindow;

const Control knob{"knob",
                   [](T& t) -> juce::Component& { return *t.editor->getKnob(EditorLayout::tightKnob); },
                   [](T& t) { return t.editor->getKnob(EditorLayout::tightKnob)->getKnobCentre(); },
                   [](T& t) { return t.editor->getKnob(EditorLayout::tightKnob)->getKnobCentre(); },
                   {"tight"},
                   true,
                   juce::ModifierKeys::shiftModifier,
                   "tight"};
const Control dial{
    "dial",
    [](T& t) -> juce::Component& { return *t.editor; },
    [](T& t) { return t.editor->getDialInput().dialHitArea.getCentre().toFloat() * t.editor->getScale(); },
    [](T& t) { return t.editor->getDialInput().dialHitArea.getCentre().toFloat() * t.editor->getScale(); },
    {"wump"},
    false};
const Control mix{"MIX",
                  [](T& t) -> juce::Component& { return *t.editor->getMixSlider(); },
                  [](T& t) { return t.editor->getMixSlider()->getLocalBounds().toFloat().getCentre(); },
                  // The label resets; the value opens the field.
                  [](T& t) { return juce::Point<float>(10.0f, (float)t.editor->getMixSlider()->getHeight() / 2.0f); },
                  {"mix"},
                  false,
                  juce::ModifierKeys::shiftModifier,
                  "mix"};
// Where an EQ handle sits in the curve.
juce::Point<float> curveHandle(T& t, int handle)
{
    auto& curve = t.editor->getAdvancedPanel()->curve;
    const juce::Rectangle<float> area(1.0f, 1.0f, (float)curve.getWidth() - 2.0f, (float)curve.getHeight() - 2.0f);
    return curve.handlePosition(handle, area);
}

const Control eqHandle{"EQ handle",
                       [](T& t) -> juce::Component& { return t.editor->getAdvancedPanel()->curve; },
                       [](T& t) { return curveHandle(t, EqCurve::bell1Handle); },
                       [](T& t) { return curveHandle(t, EqCurve::bell1Handle); },
                       {"out_eq1_gain", "out_eq1_freq", "out_eq1_q"},
                       true,
                       juce::ModifierKeys::ctrlModifier,
                       "out_eq1_q"};
// The low-pass handle, with the high-pass an octave and more below it: the drag must leave the high-pass alone.
const Control eqLowPass{"EQ low-pass",
                        [](T& t) -> juce::Component& { return t.editor->getAdvancedPanel()->curve; },
                        [](T& t) { return curveHandle(t, EqCurve::lowPassHandle); },
                        [](T& t) { return curveHandle(t, EqCurve::lowPassHandle); },
                        {"out_lp", "out_lp_res", "out_lp_slope", "out_lp_shelf", "out_hp"},
                        true,
                        juce::ModifierKeys::ctrlModifier,
                        "out_lp_slope"};
const Control pad{"pad",
                  [](T& t) -> juce::Component& { return *t.editor->getErosionPad(); },
                  [](T& t) { return t.editor->getErosionPad()->handlePosition(); },
                  [](T& t) { return t.editor->getErosionPad()->handlePosition(); },
                  {"buzz", "fuzz_tone_freq", "fuzz_tone_width"},
                  true,
                  juce::ModifierKeys::ctrlModifier,
                  "fuzz_tone_width"};
const Control toggle{"toggle",
                     [](T& t) -> juce::Component& { return t.editor->getAutoGainLamp(); },
                     [](T& t) { return t.editor->getAutoGainLamp().getLocalBounds().toFloat().getCentre(); },
                     [](T& t) { return t.editor->getAutoGainLamp().getLocalBounds().toFloat().getCentre(); },
                     {"auto_gain"},
                     false};

// The reset moves the value: every control starts away from where its reset takes it.
void moveAwayFromReset(T& t)
{
    const juce::String name = t.control().name;
    if (name == "EQ handle")
        t.setNormalised("out_eq1_gain", 0.7f);
    else if (name == "EQ low-pass")
        t.setNormalised("out_lp", 0.3f); // its resonance and shelf gain stay at their defaults
    else if (name == "pad")
    {
        t.setNormalised("fuzz_tone_freq", 0.3f);
        t.setNormalised("fuzz_tone_width", 0.9f);
    }
    else if (name != "toggle")
        t.setNormalised(t.control().ids.front(), 0.3f);
}
} // namespace controlgestures

using namespace controlgestures;

TEST_P(ControlGestureWindow, EveryChangeFallsInsideABalancedGesture)
{
    const auto& c = control();
    auto& target = c.component(*this);
    const char* mainId = c.ids.front();
    moveAwayFromReset(*this);
    messages::flushPosted(3);
    GestureLog log(*processor);
    const float before = normalised(mainId);

    switch (GetParam().action)
    {
    case Action::drag:
    {
        const auto from = c.grip(*this);
        // A toggle is clicked where it stands; the others are drawn up and to the right.
        if (juce::String(c.name) == "toggle")
            mouse.click(target, from, left);
        else
            mouse.drag(target, from, {{4.0f, -10.0f}, {12.0f, -30.0f}});
        messages::flushPosted(3);
        EXPECT_NE(normalised(mainId), before) << "the drag changed nothing";
        break;
    }
    case Action::fineDrag:
    {
        // Drawn up and to the right with the control's fine key held from the press to the release.
        const auto from = c.grip(*this);
        const auto held = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | c.fineKey);
        const float fineBefore = normalised(c.fineId);
        {
            // JUCE takes a mouse event's keys from the keyboard's recorded state, and only its buttons from the
            // event itself.
            const auto keysBefore = juce::ModifierKeys::currentModifiers;
            juce::ModifierKeys::currentModifiers = keysBefore.withFlags(c.fineKey);
            mouse.press(target, from, held);
            mouse.moveHeld(target, from + juce::Point<float>(4.0f, -10.0f), held);
            mouse.moveHeld(target, from + juce::Point<float>(12.0f, -30.0f), held);
            mouse.release(target, from + juce::Point<float>(12.0f, -30.0f));
            juce::ModifierKeys::currentModifiers = keysBefore;
        }
        messages::flushPosted(3);
        EXPECT_NE(normalised(c.fineId), fineBefore) << "the fine drag changed nothing";
        break;
    }
    case Action::doubleClickReset:
    {
        mouse.doubleClick(target, c.resetPoint(*this));
        // A knob glides back as the test moves the clock.
        auto* glider = juce::String(c.name) == "knob" ? editor->getKnob(EditorLayout::tightKnob) : nullptr;
        if (glider != nullptr)
        {
            ASSERT_TRUE(glider->isGliding());
            clock.advance(90);
            EXPECT_TRUE(messages::runUntil([&] { return log.of(mainId).changes > 0; })) << "the glide never stepped";
            clock.advance(200);
            EXPECT_TRUE(messages::runUntil([&] { return !glider->isGliding(); }));
        }
        messages::flushPosted(3);
        const juce::String name = c.name;
        if (name == "toggle")
            EXPECT_EQ(log.of(mainId).changes, 2) << "each click of a double-click toggles";
        else
            EXPECT_NE(normalised(name == "pad" ? "fuzz_tone_freq" : mainId), name == "pad" ? 0.3f : before)
                << "the reset changed nothing";
        break;
    }
    case Action::typedValue:
    {
        const juce::String name = c.name;
        const bool frequency = name.startsWith("EQ") || name == "pad";
        const char* typedId = name == "EQ handle" ? "out_eq1_freq" : name == "pad" ? "fuzz_tone_freq" : mainId;
        const float typedBefore = normalised(typedId);
        if (name == "MIX")
            mouse.doubleClick(
                target, {editor->getMixSlider()->getValueTextArea().getCentreX(), (float)target.getHeight() / 2.0f});
        else
            mouse.click(target, c.grip(*this), right);
        ASSERT_TRUE(messages::runUntil([&] { return openField() != nullptr; })) << "no field opened";
        messages::flushPosted(3);
        typeInto(*openField(), frequency ? "3k" : "80");
        EXPECT_TRUE(messages::runUntil([&] { return openField() == nullptr; })) << "the field never closed";
        messages::flushPosted(5);
        EXPECT_NE(normalised(typedId), typedBefore) << "the typed value changed nothing";
        break;
    }
    case Action::panelClosingMidDrag:
    {
        const auto from = c.grip(*this);
        // A toggle is held where it was pressed, so its release still clicks it.
        const bool isToggle = juce::String(c.name) == "toggle";
        mouse.press(target, from, left);
        if (!isToggle)
        {
            mouse.moveHeld(target, from + juce::Point<float>(6.0f, -15.0f), left);
            EXPECT_TRUE(log.anyOpen()) << "the drag holds its gesture";
        }
        editor->setAdvancedOpen(false);
        editor->stepAdvancedAnimation(100.0f);
        EXPECT_EQ(c.component(*this).isShowing(), !c.inPanel);
        const auto atHide = log.all();
        if (c.inPanel)
        {
            EXPECT_FALSE(log.anyOpen()) << "hiding the control must end its drag's gestures at once";
        }
        // The hand goes on moving and comes up, over the editor.
        const juce::Point<float> further = isToggle ? from : from + juce::Point<float>(10.0f, -45.0f);
        if (!isToggle)
            mouse.moveHeld(target, further, left);
        mouse.release(target, further);
        messages::flushPosted(3);
        if (c.inPanel)
        {
            EXPECT_EQ(log.all().changes, atHide.changes) << "a hidden control takes no more of the drag";
            EXPECT_EQ(log.all().begins, atHide.begins);
        }
        break;
    }
    case Action::editorClosingMidGlide:
    {
        auto* tight = editor->getKnob(EditorLayout::tightKnob);
        auto* parameter = processor->apvts.getParameter(mainId);
        const float target = parameter->convertTo0to1(
            (float)editor->getResetValue(mainId, parameter->convertFrom0to1(parameter->getDefaultValue())));
        mouse.doubleClick(*tight, c.resetPoint(*this));
        ASSERT_TRUE(tight->isGliding());
        clock.advance(40);
        ASSERT_TRUE(messages::runUntil([&] { return log.of(mainId).changes > 0; })) << "the glide never stepped";
        ASSERT_NE(normalised(mainId), target) << "the glide is still on its way";
        editor.reset();
        messages::flushPosted(3);
        EXPECT_NEAR(normalised(mainId), target, 1.0e-6f) << "the closed editor left the reset part-way";
        break;
    }
    }

    report(log);
    const auto all = log.all();
    EXPECT_GT(all.changes, 0);
    EXPECT_EQ(all.changesOutside, 0) << "value changes outside a gesture";
    EXPECT_EQ(all.begins, all.ends);
    EXPECT_EQ(all.secondBegins, 0);
    EXPECT_EQ(all.strayEnds, 0);
    EXPECT_FALSE(log.anyOpen()) << "a gesture left open";
    EXPECT_TRUE(log.balanced());
    // Every gesture holds a change, the presses of a double-click (a reset's, or MIX's that opens its field)
    // included: a gesture around no change is a touch a host records flat.
    EXPECT_EQ(all.empty, 0) << "gestures that hold no change";
    for (const char* id : c.ids)
    {
        const auto counts = log.of(id);
        EXPECT_LE(counts.maxOpen, 1) << id;
        EXPECT_EQ(counts.begins, counts.ends) << id;
        EXPECT_EQ(counts.empty, 0) << id << ": gestures that hold no change";
    }
}

namespace
{
std::vector<Case> everyCase()
{
    std::vector<Case> cases;
    for (const auto* c : {&knob, &dial, &mix, &eqHandle, &eqLowPass, &pad, &toggle})
    {
        cases.push_back({c, Action::drag});
        if (c->fineKey != 0)
            cases.push_back({c, Action::fineDrag});
        cases.push_back({c, Action::doubleClickReset});
        if (c != &toggle)
            cases.push_back({c, Action::typedValue});
        cases.push_back({c, Action::panelClosingMidDrag});
    }
    cases.push_back({&knob, Action::editorClosingMidGlide});
    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Controls, ControlGestureWindow, ::testing::ValuesIn(everyCase()),
                         [](const auto& info)
                         {
                             std::string name = std::string(info.param.control->name) + "_" + nameOf(info.param.action);
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
