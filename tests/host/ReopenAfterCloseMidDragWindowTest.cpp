// The host closes the editor while a button is held on one of its knobs, the button comes up over no window of the
// plug-in, and the host opens the editor again. The pointer and its buttons are the X server's, moved and pressed
// through its test extension, so the events reach the windows as a user's do and JUCE's own state of the held
// buttons, which every window of the process shares, is the one a user meets. The first click and the first drag
// on the new editor must work as they do on any editor.
// And the other way round: an editor that opens while a button really is held on another one (a second instance of
// the plug-in) leaves that drag alone.
#include "RealWindowTest.h"
#include "controls/LampBadge.h"
#include "controls/WumpKnob.h"
#include "editor/EditorLayout.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "support/CaseNames.h"
#include "support/MessageWaits.h"
#include "support/TemporaryAppData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "ServerInput.h" // last: the X headers' macros

namespace reopen
{
class ReopenAfterCloseMidDragWindow;

// What the hand does first on the reopened editor, and whether it took.
struct FirstAction
{
    const char* name;
    std::function<void(ReopenAfterCloseMidDragWindow&)> act;
};

void PrintTo(const FirstAction& a, std::ostream* os)
{
    *os << a.name;
}

class EditorWindowWithServerInput : public RealWindowTest
{
public:
    void SetUp() override
    {
        skipWithoutScreen();
        if (IsSkipped())
            return;
        input = std::make_unique<ServerInput>(display());
        if (!input->available())
            WUMP_SKIP_WITHOUT_SCREEN("the X server " << display() << " has no test extension for pointer input");
        folders = std::make_unique<TemporaryAppData>();
        processor = std::make_unique<GainAudioProcessor>();
        ASSERT_NO_FATAL_FAILURE(openEditor());
    }

    void TearDown() override
    {
        input.reset(); // lets go of a button a failed test still held, while the window is there to hear it
        messages::flushPosted(3);
        editor.reset();
        processor.reset();
        folders.reset();
        messages::flushPosted(3);
    }

    // The host opens the editor: a new one, on the server and painted once, so a click lands on what it shows.
    void openEditor()
    {
        editor = std::make_unique<GainAudioProcessorEditor>(*processor);
        editor->setEditorScale(1.0f);
        show(*editor, {40, 40});
        ASSERT_TRUE(messages::runUntil(
            [this]
            {
                return editor->getPeer() != nullptr &&
                       input->isViewable((::Window)editor->getPeer()->getNativeHandle()) &&
                       !editor->getDialInput().dialHitArea.isEmpty();
            }))
            << "the editor's window never appeared";
        messages::flushPosted(3);
    }

    static juce::Point<int> onScreen(juce::Component& c, juce::Point<float> local)
    {
        return c.localPointToGlobal(local).roundToInt();
    }

    WumpKnob& wide() const { return *editor->getKnob(EditorLayout::wideKnob); }
    float normalised(const char* id) const { return processor->apvts.getParameter(id)->getValue(); }

    std::unique_ptr<ServerInput> input;
    std::unique_ptr<TemporaryAppData> folders;
    std::unique_ptr<GainAudioProcessor> processor;
    std::unique_ptr<GainAudioProcessorEditor> editor;
};

class ReopenAfterCloseMidDragWindow : public EditorWindowWithServerInput,
                                      public ::testing::WithParamInterface<FirstAction>
{
};

const FirstAction firstActions[] = {
    {"a click on the soft-clip lamp switches it",
     [](ReopenAfterCloseMidDragWindow& t)
     {
         auto& lamp = t.editor->getSoftClipLamp();
         const float before = t.normalised("softClip");
         t.input->click(t.onScreen(lamp, lamp.getLocalBounds().toFloat().getCentre()));
         EXPECT_TRUE(messages::runUntil([&] { return t.normalised("softClip") != before; }))
             << "the first click after the reopening did nothing";
     }},
    {"a drag on the WIDE knob moves it",
     [](ReopenAfterCloseMidDragWindow& t)
     {
         auto& knob = t.wide();
         const auto centre = knob.getKnobCentre();
         const float before = t.normalised("wd_wide");
         t.input->moveTo(t.onScreen(knob, centre));
         t.input->press();
         for (float dy : {-10.0f, -20.0f, -30.0f, -40.0f})
             t.input->moveTo(t.onScreen(knob, centre + juce::Point<float>(0.0f, dy)));
         // 40 px up moves the knob a fifth of its travel.
         EXPECT_TRUE(messages::runUntil([&] { return t.normalised("wd_wide") > before + 0.15f; }))
             << "the first drag after the reopening wrote nothing";
         t.input->release();
         EXPECT_TRUE(messages::runUntil([&] { return !knob.isDragging(); })) << "the release never arrived";
     }},
};
} // namespace reopen

using namespace reopen;

TEST_F(EditorWindowWithServerInput, AnEditorOpeningWhileAButtonIsHeldOnAnotherLeavesThatDragAlone)
{
    auto& knob = wide();
    const auto centre = knob.getKnobCentre();
    const float before = normalised("wd_wide");
    input->moveTo(onScreen(knob, centre));
    input->press();
    ASSERT_TRUE(messages::runUntil([&] { return knob.isDragging(); })) << "the press never arrived";

    // A second instance's editor opens beside the first while the button is held.
    GainAudioProcessor otherProcessor;
    {
        GainAudioProcessorEditor otherEditor(otherProcessor);
        otherEditor.setEditorScale(1.0f);
        show(otherEditor, {800, 40});
        ASSERT_TRUE(messages::runUntil(
            [&] { return input->isViewable((::Window)otherEditor.getPeer()->getNativeHandle()); }));
        messages::flushPosted(3);
        EXPECT_TRUE(knob.isDragging());

        // 40 px up moves the knob a fifth of its travel.
        for (float dy : {-10.0f, -20.0f, -30.0f, -40.0f})
            input->moveTo(onScreen(knob, centre + juce::Point<float>(0.0f, dy)));
        EXPECT_TRUE(messages::runUntil([&] { return normalised("wd_wide") > before + 0.15f; }))
            << "the held drag stopped when the other editor opened";
        EXPECT_TRUE(knob.isDragging());
        input->release();
        EXPECT_TRUE(messages::runUntil([&] { return !knob.isDragging(); })) << "the release never arrived";
        messages::flushPosted(3);
    }
    messages::flushPosted(3);
}

TEST_P(ReopenAfterCloseMidDragWindow, TheFirstPressOnTheReopenedEditorIsAPress)
{
    // A knob is held...
    auto& knob = wide();
    input->moveTo(onScreen(knob, knob.getKnobCentre()));
    input->press();
    ASSERT_TRUE(messages::runUntil([&] { return knob.isDragging(); })) << "the press never arrived";
    // ...the host closes the editor, and the button comes up over no window of the plug-in...
    editor.reset();
    messages::flushPosted(3);
    input->release();
    messages::flushPosted(3);
    // ...and the host opens it again, under the pointer.
    ASSERT_NO_FATAL_FAILURE(openEditor());

    GetParam().act(*this);
}

INSTANTIATE_TEST_SUITE_P(FirstActions, ReopenAfterCloseMidDragWindow, ::testing::ValuesIn(firstActions),
                         [](const auto& info) { return caseName(info.param.name); });
