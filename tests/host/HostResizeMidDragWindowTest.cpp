// A drag under way while the editor's size and scale change: the editor in a real window on an X server, the drag's
// presses and moves handed to the window's peer at fixed places in the window, the new size set as a host sets it,
// or the new scale as the editor's own resize grip sets it. The change moves every control under a hand that stays
// where it is and changes how far a pixel of the hand takes a value. The value must stay where the hand left it,
// and then follow the hand as a drag begun at the new size does.
#include "PeerMouse.h"
#include "EditorWindowTest.h"
#include "controls/EqCurve.h"
#include "controls/ErosionPad.h"
#include "controls/TextSlider.h"
#include "controls/WumpKnob.h"
#include "editor/EditorLayout.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "support/CaseNames.h"
#include "support/MessageWaits.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace hostresize
{
class HostResizeMidDragWindow;
using T = HostResizeMidDragWindow;

// A control as the hand finds it: the component its events go to, where it is taken (in the component, at the
// editor's current size), the normalised values it starts from and the parameters a drag of it moves.
struct Control
{
    const char* name;
    std::function<juce::Component&(T&)> component;
    std::function<juce::Point<float>(T&)> grip;
    std::vector<std::pair<const char*, float>> start;
    std::vector<const char*> ids;
    // Differences of normalised values below this are rounding, not movement.
    float same = 2.0e-4f;
};

// Who makes the editor half as large again.
struct Resize
{
    const char* tag; // for the case's name
    const char* name;
    std::function<void(GainAudioProcessorEditor&)> apply;
};

using Case = std::tuple<Control, Resize>;

void PrintTo(const Case& c, std::ostream* os)
{
    *os << std::get<0>(c).name << ", " << std::get<1>(c).name;
}

class HostResizeMidDragWindow : public EditorWindowTest, public ::testing::WithParamInterface<Case>
{
public:
    void SetUp() override
    {
        if (!makeProcessorAndEditor())
            return;
        // The EQ curve and the pad show with the advanced panel.
        ASSERT_NO_FATAL_FAILURE(showWithPanelOpen());
        ASSERT_EQ(editor->getWidth(), 700);
    }

    void TearDown() override
    {
        messages::flushPosted(3);
        releaseProcessorAndEditor();
        messages::flushPosted(3);
    }

    std::vector<float> values() const
    {
        std::vector<float> v;
        for (const char* id : control().ids)
            v.push_back(processor->apvts.getParameter(id)->getValue());
        return v;
    }

    void setValues(const std::vector<float>& v) const
    {
        const auto& ids = control().ids;
        for (size_t i = 0; i < ids.size(); ++i)
            processor->apvts.getParameter(ids[i])->setValueNotifyingHost(v[i]);
        messages::flushPosted(3);
    }

    // Where the control is taken, in the window (the editor is the window: its pixels are the window's).
    juce::Point<float> gripInWindow()
    {
        auto& target = control().component(*this);
        return editor->getLocalPoint(&target, control().grip(*this));
    }

    const Control& control() const { return std::get<0>(GetParam()); }

    EqCurve& curve() const { return editor->getAdvancedPanel()->curve; }
    juce::Point<float> curveHandle(int handle) const
    {
        auto& c = curve();
        return c.handlePosition(handle, {1.0f, 1.0f, (float)c.getWidth() - 2.0f, (float)c.getHeight() - 2.0f});
    }

    PeerMouse mouse;
};

const Resize resizes[] = {
    // As a host's resize reaches an editor: its size is set, its top-left corner stays.
    {"host", "the host makes the window 1050 x 1025", [](GainAudioProcessorEditor& e) { e.setSize(1050, 1025); }},
    {"grip", "the grip asks for a height half as large again",
     [](GainAudioProcessorEditor& e) { e.resizeFromGrip(e.getHeight() * 3 / 2); }},
};

const Control controls[] = {
    {"WIDE knob",
     [](T& t) -> juce::Component& { return *t.editor->getKnob(EditorLayout::wideKnob); },
     [](T& t) { return t.editor->getKnob(EditorLayout::wideKnob)->getKnobCentre(); },
     {{"wd_wide", 0.3f}},
     {"wd_wide"}},
    {"MIX slider",
     [](T& t) -> juce::Component& { return *t.editor->getMixSlider(); },
     [](T& t) { return t.editor->getMixSlider()->getLocalBounds().toFloat().getCentre(); },
     {{"mix", 0.3f}},
     {"mix"},
     // It measures the pointer in whole pixels: a change of scale can move where one of them falls by one.
     1.0f / 160.0f + 2.0e-4f},
    {"WUMP dial",
     [](T& t) -> juce::Component& { return *t.editor; },
     [](T& t) { return t.editor->getDialInput().dialHitArea.getCentre().toFloat() * t.editor->getScale(); },
     {{"wump", 0.3f}},
     {"wump"}},
    {"EQ bell",
     [](T& t) -> juce::Component& { return t.curve(); },
     [](T& t) { return t.curveHandle(EqCurve::bell1Handle); },
     {{"out_eq1_gain", 0.5f}, {"out_eq1_freq", 0.5f}},
     {"out_eq1_gain", "out_eq1_freq"}},
    {"EQ low-pass",
     [](T& t) -> juce::Component& { return t.curve(); },
     [](T& t) { return t.curveHandle(EqCurve::lowPassHandle); },
     {{"out_lp", 0.7f}},
     {"out_lp", "out_lp_res", "out_lp_shelf"}},
    {"fuzz-tone pad",
     [](T& t) -> juce::Component& { return *t.editor->getErosionPad(); },
     [](T& t) { return t.editor->getErosionPad()->handlePosition(); },
     {{"buzz", 0.4f}, {"fuzz_tone_freq", 0.4f}},
     {"buzz", "fuzz_tone_freq"}},
};
} // namespace hostresize

using namespace hostresize;

TEST_P(HostResizeMidDragWindow, TheValueStaysWhereTheHandLeftItAndThenFollowsTheHandAtTheNewSize)
{
    for (const auto& [id, value] : control().start)
        processor->apvts.getParameter(id)->setValueNotifyingHost(value);
    messages::flushPosted(3);

    // Down first: the controls near the window's top edge move little with a change of scale, the hand far below
    // them a good deal.
    const juce::Point<float> firstMove{4.0f, 30.0f}, furtherMove{6.0f, -12.0f};
    const auto press = gripInWindow();
    mouse.press(*editor, press, left);
    mouse.moveHeld(*editor, press + firstMove, left);
    const auto held = values();

    std::get<1>(GetParam()).apply(*editor);
    messages::flushPosted(3);
    ASSERT_NEAR(editor->getScale(), 1.5f, 1.0e-3f);
    // The hand has not moved: the next event reports it where it was.
    mouse.moveHeld(*editor, press + firstMove, left);
    const auto afterResize = values();
    mouse.moveHeld(*editor, press + firstMove + furtherMove, left);
    const auto followed = values();
    mouse.release(*editor, press + firstMove + furtherMove);
    messages::flushPosted(3);

    // The same movement of the hand in a drag begun at the new size, from the same values.
    setValues(held);
    const auto again = gripInWindow();
    mouse.press(*editor, again, left);
    mouse.moveHeld(*editor, again + furtherMove, left);
    const auto reference = values();
    mouse.release(*editor, again + furtherMove);
    messages::flushPosted(3);

    const auto& ids = control().ids;
    const float same = control().same;
    bool anyMoved = false;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        SCOPED_TRACE(ids[i]);
        EXPECT_NEAR(afterResize[i], held[i], same) << "the value jumped when the editor was resized";
        EXPECT_NEAR(followed[i], reference[i], same)
            << "after the resize the value moved otherwise than the hand's movement at the new size moves it";
        anyMoved = anyMoved || std::abs(reference[i] - held[i]) > 3.0f * same;
    }
    EXPECT_TRUE(anyMoved) << "the hand's movement moved nothing: the comparison proves nothing";
}

INSTANTIATE_TEST_SUITE_P(Controls, HostResizeMidDragWindow,
                         ::testing::Combine(::testing::ValuesIn(controls), ::testing::ValuesIn(resizes)),
                         [](const auto& info)
                         {
                             return caseName(std::string(std::get<0>(info.param).name) + " " +
                                             std::get<1>(info.param).tag);
                         });
