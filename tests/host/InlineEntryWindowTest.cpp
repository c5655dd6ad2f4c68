// Typed value entries as a user meets them: the editor and the EQ and fuzz-tone displays in real windows on an
// X server, with presses and keys handed to the windows' peers, so that JUCE's own dispatch runs, the
// desktop's global mouse listeners included. An entry opened by a press must stay open after that press and
// close only on Return, Escape, loss of focus or a later press elsewhere.
#include "PeerMouse.h"
#include "EditorWindowTest.h"
#include "support/MessageWaits.h"
#include "controls/EqCurve.h"
#include "controls/EqCurveGeometry.h"
#include "controls/ErosionPad.h"
#include "controls/TextSlider.h"
#include "controls/WumpKnob.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/Scheme.h"
#include "support/TemporaryAppData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
void drainMessages()
{
    messages::flushPosted(3);
}

// A window of its own for the two frequency displays, which the editor only shows in its advanced panel.
class DisplaysWindow : public juce::Component
{
public:
    explicit DisplaysWindow(juce::AudioProcessorValueTreeState& tree) : curve(tree), pad(tree)
    {
        curve.setScheme(&getScheme(0));
        pad.scheme = &getScheme(0);
        addAndMakeVisible(curve);
        addAndMakeVisible(pad);
        setSize(420, 420);
        curve.setBounds(10, 10, 400, 200);
        pad.setBounds(10, 220, 240, 190);
    }

    EqCurve curve;
    ErosionPad pad;
};

class InlineEntryWindow : public EditorWindowTest
{
public:
    void SetUp() override
    {
        if (!makeProcessorAndEditor())
            return;
        show(*editor, {40, 40});
        displays = std::make_unique<DisplaysWindow>(processor->apvts);
        show(*displays, {800, 40});
        elsewhere.setSize(120, 120);
        elsewhere.setWantsKeyboardFocus(true);
        show(elsewhere, {1300, 40});
        // The dial takes the mouse only once it has been painted.
        ASSERT_TRUE(messages::runUntil([this] { return !editor->getDialInput().dialHitArea.isEmpty(); }));
        drainMessages();
    }

    void TearDown() override
    {
        drainMessages();
        displays.reset();
        releaseProcessorAndEditor();
        drainMessages();
    }

    float plain(const juce::String& id) const
    {
        auto* p = processor->apvts.getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }

    void setPlain(const juce::String& id, float value) const
    {
        auto* p = processor->apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    WumpKnob& inGainKnob() const { return *editor->getKnob(9); } // IN, in decibels

    juce::Point<float> dialPoint(bool readout) const
    {
        const auto& dial = editor->getDialInput();
        const auto area = readout ? dial.readoutHitArea : dial.dialHitArea;
        return area.getCentre().toFloat() * editor->getScale();
    }

    // A point on a frequency handle's hit area but outside the 16 px high field that opens centred on it.
    static juce::Point<float> besideHandle(juce::Point<float> handle, float componentHeight)
    {
        return handle + juce::Point<float>(0.0f, handle.y > componentHeight * 0.5f ? -11.0f : 11.0f);
    }

    struct Opener;
    struct Closer;
    void run(const Opener& opener, const Closer& closer);

    std::unique_ptr<DisplaysWindow> displays;
    juce::Component elsewhere;
    PeerMouse pointer;
};

// One way to open an entry: where the user presses and how, which field that opens, and a text to commit with
// the parameter value it stands for.
struct InlineEntryWindow::Opener
{
    const char* name;
    std::function<void(InlineEntryWindow&)> prepare;
    std::function<juce::Component&(InlineEntryWindow&)> component;
    std::function<juce::Point<float>(InlineEntryWindow&)> where; // in the component
    bool doubleClick;                                             // else a right click
    std::function<juce::TextEditor*(InlineEntryWindow&)> field;
    const char* parameter;
    const char* text;
    float expected; // "wump" keeps whole steps: a typed percentage lands on the nearest one
};

// One way to close it, and whether that commits the text.
struct InlineEntryWindow::Closer
{
    const char* name;
    bool commits;
};

void InlineEntryWindow::run(const Opener& opener, const Closer& closer)
{
    SCOPED_TRACE(std::string(opener.name) + ", closed by " + closer.name);
    if (opener.prepare)
        opener.prepare(*this);
    drainMessages();
    const float before = plain(opener.parameter);

    auto& target = opener.component(*this);
    const auto where = opener.where(*this);
    if (opener.doubleClick)
        pointer.doubleClick(target, where);
    else
        pointer.click(target, where, juce::ModifierKeys::rightButtonModifier);
    // The entry opens, then everything the press posted runs: it must still be open after that.
    ASSERT_TRUE(messages::runUntil([&] { return opener.field(*this) != nullptr; })) << "the press opened no entry";
    drainMessages();

    auto* field = opener.field(*this);
    ASSERT_NE(field, nullptr) << "the entry must stay open after the press that opened it";
    EXPECT_TRUE(messages::runUntil([&] { return opener.field(*this) == field && field->hasKeyboardFocus(false); }))
        << "the entry never took the keyboard focus";
    ASSERT_EQ(opener.field(*this), field);

    field->setText(opener.text, false);
    const juce::String how = closer.name;
    if (how == "Return")
        PeerMouse::key(*field, juce::KeyPress::returnKey);
    else if (how == "Escape")
        PeerMouse::key(*field, juce::KeyPress::escapeKey);
    else if (how == "a press elsewhere")
        pointer.click(elsewhere, {60.0f, 60.0f}, juce::ModifierKeys::leftButtonModifier);
    else
        elsewhere.grabKeyboardFocus();

    EXPECT_TRUE(messages::runUntil([&] { return opener.field(*this) == nullptr; })) << "the entry did not close";
    const auto committed = [&]
    { return std::abs(plain(opener.parameter) - opener.expected) <= std::abs(opener.expected) * 0.01f + 0.01f; };
    if (closer.commits)
        EXPECT_TRUE(messages::runUntil(committed)) << "the value stayed at " << plain(opener.parameter);
    // A commit may be posted: once everything queued has run, none can come any more.
    drainMessages();
    if (closer.commits)
        EXPECT_TRUE(committed()) << plain(opener.parameter);
    else
        EXPECT_EQ(plain(opener.parameter), before);
}
} // namespace

TEST_F(InlineEntryWindow, EntriesStayOpenAfterTheOpeningPressAndCloseOnlyAsTheUserSays)
{
    using T = InlineEntryWindow;
    const auto knob = [](T& t) -> juce::Component& { return t.inGainKnob(); };
    const auto knobField = [](T& t) { return t.inGainKnob().getValueEditor(); };
    const auto editorWindow = [](T& t) -> juce::Component& { return *t.editor; };
    const auto dialField = [](T& t) { return t.editor->getDialInput().getValueEntry(); };
    const auto curve = [](T& t) -> juce::Component& { return t.displays->curve; };
    const auto curveField = [](T& t) { return t.displays->curve.frequencyEntry.editor.get(); };
    const auto pad = [](T& t) -> juce::Component& { return t.displays->pad; };
    const auto padField = [](T& t) { return t.displays->pad.frequencyEntry.editor.get(); };

    const Opener openers[] = {
        {"a right click on a knob's face", {}, knob, [](T& t) { return t.inGainKnob().getKnobCentre(); }, false,
         knobField, "in_gain", "-6", -6.0f},
        {"a right click on a knob's label strip", {}, knob,
         [](T& t)
         {
             const auto& k = t.inGainKnob();
             return juce::Point<float>(k.getWidth() * 0.5f, k.labelTop + k.labelHeight * 0.5f);
         },
         false, knobField, "in_gain", "4.5", 4.5f},
        {"a right click on the macro dial", {}, editorWindow, [](T& t) { return t.dialPoint(false); }, false,
         dialField, "wump", "60", 76.0f},
        {"a right click on the dial's readout", {}, editorWindow, [](T& t) { return t.dialPoint(true); }, false,
         dialField, "wump", "20", 25.0f},
        {"a double click on the dial's readout", {}, editorWindow, [](T& t) { return t.dialPoint(true); }, true,
         dialField, "wump", "80", 102.0f},
        {"a double click on the MIX value", {}, [](T& t) -> juce::Component& { return *t.editor->getMixSlider(); },
         [](T& t) { return t.editor->getMixSlider()->getValueTextArea().getCentre(); }, true,
         [](T& t) { return t.editor->getMixSlider()->getTextEditor(); }, "mix", "25", 25.0f},
        {"a right click beside the EQ curve's high-pass handle", [](T& t) { t.setPlain("out_hp", 200.0f); }, curve,
         [](T& t)
         {
             auto& c = t.displays->curve;
             const juce::Rectangle<float> area(1.0f, 1.0f, eqgeometry::areaWidth(float(c.getWidth())),
                                               eqgeometry::areaHeight(float(c.getHeight())));
             return besideHandle(c.handlePosition(EqCurve::highPassHandle, area), float(c.getHeight()));
         },
         false, curveField, "out_hp", "100", 100.0f},
        {"a right click beside the fuzz-tone pad's handle",
         [](T& t)
         {
             t.setPlain("buzz", 64.0f);
             t.displays->pad.refresh();
         },
         pad, [](T& t) { return besideHandle(t.displays->pad.handlePosition(), float(t.displays->pad.getHeight())); },
         false, padField, "fuzz_tone_freq", "1000", 1000.0f},
    };
    const Closer closers[] = {{"Return", true}, {"Escape", false}, {"a press elsewhere", true}, {"focus loss", true}};

    for (const auto& opener : openers)
        for (const auto& closer : closers)
            run(opener, closer);
}
