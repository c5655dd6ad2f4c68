// The advanced panel's animation against a user's hand: the editor in a real window on an X server, with clicks
// and drags given through the server's test extension, so they reach the window's peer as a mouse's do. The
// animation's time comes from the test's clock, which stands still part-way through the opening: where the panel
// stands is set by the clock, never by how fast the machine delivers the events. How soon an event is answered
// while the panel moves is a figure of scripts/bench-editor-stall.sh, not of these tests.
#include "RealWindowTest.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/TemporaryAppData.h"
#include "controls/WumpKnob.h"
#include "editor/EditorLayout.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/WumpPrefs.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Last: Xlib defines names such as None and Status as macros.
#include "ServerInput.h"

namespace
{
// Every height the editor takes while it lives, in order; it stops listening when it goes, whichever way the test
// ends.
class HeightLog : private juce::ComponentListener
{
public:
    explicit HeightLog(juce::Component& c) : component(&c) { c.addComponentListener(this); }
    ~HeightLog() override
    {
        if (auto* c = component.getComponent())
            c->removeComponentListener(this);
    }
    HeightLog(const HeightLog&) = delete;
    HeightLog& operator=(const HeightLog&) = delete;

    std::vector<int> heights;

private:
    void componentMovedOrResized(juce::Component& c, bool, bool wasResized) override
    {
        if (wasResized)
            heights.push_back(c.getHeight());
    }

    juce::Component::SafePointer<juce::Component> component;
};

// At a scale given as a percentage; the editor opens with the panel closed, as a session that closed it does.
class PanelAnimationWindow : public RealWindowTest, public ::testing::WithParamInterface<int>
{
public:
    void SetUp() override
    {
        skipWithoutScreen();
        if (IsSkipped())
            return;
        pointer = std::make_unique<ServerInput>(display());
        if (!pointer->available())
            WUMP_SKIP_WITHOUT_SCREEN("the X server " << display() << " has no test extension for pointer input");

        // Time stands still unless the test moves it.
        clock = std::make_unique<ManualAnimationClock>();
        folders = std::make_unique<TemporaryAppData>();
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            ASSERT_NE(prefs->properties, nullptr);
            prefs->properties->setValue(WumpPrefs::advancedOpenKey, false);
        }
        processor = std::make_unique<GainAudioProcessor>();
        processor->prepareToPlay(48000.0, 512);
        editor = std::make_unique<GainAudioProcessorEditor>(*processor);
        ASSERT_FALSE(editor->isAdvancedOpen());
        editor->setEditorScale(scale());
        show(*editor, {40, 40});
        // On the server and painted once: a click now lands on what the editor shows.
        ASSERT_TRUE(messages::runUntil(
            [this]
            {
                return editor->getPeer() != nullptr && pointer->isViewable(window()) &&
                       !editor->getDialInput().dialHitArea.isEmpty();
            }))
            << "the editor's window never appeared";
        messages::flushPosted(3);
        ASSERT_EQ(editor->getHeight(), pixelsFor(0.0f));
    }

    void TearDown() override
    {
        pointer.reset(); // lets go of a button a failed test still held, while the window is there to hear it
        messages::flushPosted(3);
        editor.reset();
        processor.reset();
        folders.reset();
        clock.reset();
    }

    float scale() const { return (float)GetParam() / 100.0f; }

    // The window's height for an open amount of the panel, as the editor sizes itself.
    int pixelsFor(float openAmount) const
    {
        return EditorLayout::windowSize(scale(), EditorLayout::logicalHeight(openAmount)).y;
    }

    ::Window window() const { return (::Window)editor->getPeer()->getNativeHandle(); }

    juce::Point<int> toggleOnScreen() const
    {
        auto& toggle = editor->getAdvancedToggle();
        return toggle.localPointToGlobal(toggle.getLocalBounds().toFloat().getCentre()).roundToInt();
    }

    // Lets `ms` of the clock pass (at most one tick's worth) and waits for the editor's next tick to take it: the
    // panel's open amount moves to where that time puts it.
    void letPass(int ms)
    {
        const float before = editor->getAdvancedAmount();
        clock->advance(ms);
        ASSERT_TRUE(messages::runUntil([&] { return editor->getAdvancedAmount() != before; }))
            << "the editor's tick never took the time";
    }

    // Lets the clock run, a tick's worth at a time, until the panel has come to rest.
    void runToRest()
    {
        for (int i = 0; i < 20 && editor->isAdvancedAnimating(); ++i)
        {
            const float before = editor->getAdvancedAmount();
            clock->advance(tickMs);
            ASSERT_TRUE(messages::runUntil(
                [&] { return !editor->isAdvancedAnimating() || editor->getAdvancedAmount() != before; }))
                << "the editor's tick never took the time";
        }
        ASSERT_FALSE(editor->isAdvancedAnimating());
    }

    // The longest step the editor's tick takes at once.
    static constexpr int tickMs = 50;

    std::unique_ptr<ServerInput> pointer;
    std::unique_ptr<ManualAnimationClock> clock;
    std::unique_ptr<TemporaryAppData> folders;
    std::unique_ptr<GainAudioProcessor> processor;
    std::unique_ptr<GainAudioProcessorEditor> editor;
};
} // namespace

// Clicked open, the panel stands 40 % of the way when it is clicked again: it turns back from there, without a jump
// and without first opening fully, and falls until it is closed.
TEST_P(PanelAnimationWindow, AToggleDuringTheOpeningReversesItFromItsProgress)
{
    const int closedPixels = pixelsFor(0.0f), openPixels = pixelsFor(1.0f);
    HeightLog log(*editor);

    pointer->click(toggleOnScreen());
    ASSERT_TRUE(messages::runUntil([&] { return editor->isAdvancedOpen(); }))
        << "the click on the toggle went unanswered";
    EXPECT_TRUE(editor->isAdvancedAnimating());
    // The clock stands: so does the panel, however long the click took to arrive.
    messages::flushPosted(3);
    EXPECT_EQ(editor->getAdvancedAmount(), 0.0f);
    EXPECT_EQ(editor->getHeight(), closedPixels);

    // 80 ms of the animation's 200.
    ASSERT_NO_FATAL_FAILURE(letPass(tickMs));
    ASSERT_NO_FATAL_FAILURE(letPass(30));
    const float amountAtReverse = editor->getAdvancedAmount();
    const int pixelsAtReverse = editor->getHeight();
    EXPECT_NEAR(amountAtReverse, EditorLayout::openAmountFromProgress(0.4f), 1.0e-4f);
    EXPECT_EQ(pixelsAtReverse, pixelsFor(amountAtReverse));
    ASSERT_GT(pixelsAtReverse, closedPixels);
    ASSERT_LT(pixelsAtReverse, openPixels);
    // The window on the server follows the editor.
    EXPECT_TRUE(messages::runUntil([&] { return pointer->heightOf(window()) == pixelsAtReverse; }))
        << pointer->heightOf(window()) << " px on the server, " << pixelsAtReverse << " in the editor";

    pointer->click(toggleOnScreen());
    ASSERT_TRUE(messages::runUntil([&] { return !editor->isAdvancedOpen(); }))
        << "the click on the toggle went unanswered";
    messages::flushPosted(3);
    // Turned around where it stood.
    EXPECT_TRUE(editor->isAdvancedAnimating());
    EXPECT_EQ(editor->getAdvancedAmount(), amountAtReverse);
    EXPECT_EQ(editor->getHeight(), pixelsAtReverse);

    // The next 50 ms take it back from 40 % to 15 %, not from the end.
    ASSERT_NO_FATAL_FAILURE(letPass(tickMs));
    EXPECT_NEAR(editor->getAdvancedAmount(), EditorLayout::openAmountFromProgress(0.15f), 1.0e-4f);
    EXPECT_LT(editor->getHeight(), pixelsAtReverse);

    ASSERT_NO_FATAL_FAILURE(runToRest());
    EXPECT_FALSE(editor->isAdvancedOpen());
    EXPECT_EQ(editor->getHeight(), closedPixels);
    EXPECT_TRUE(messages::runUntil([&] { return pointer->heightOf(window()) == closedPixels; }))
        << pointer->heightOf(window()) << " px on the server";

    // Up to where it turned, never further, then only down until closed.
    const auto heights = ::testing::PrintToString(log.heights);
    ASSERT_FALSE(log.heights.empty());
    const auto peak = std::max_element(log.heights.begin(), log.heights.end());
    EXPECT_EQ(*peak, pixelsAtReverse) << heights;
    EXPECT_TRUE(std::is_sorted(log.heights.begin(), std::next(peak))) << heights;
    EXPECT_TRUE(std::is_sorted(peak, log.heights.end(), std::greater<int>())) << heights;
    EXPECT_EQ(log.heights.back(), closedPixels) << heights;
}

// With the panel standing part-way through its opening, a drag on FUZZ moves its parameter at once: the hand is not
// kept waiting for the animation to end. The panel stays where the clock holds it meanwhile.
TEST_P(PanelAnimationWindow, AKnobDragDuringTheAnimationMovesItsParameterWhileThePanelStandsPartWay)
{
    auto* buzz = processor->apvts.getParameter("buzz");
    buzz->setValueNotifyingHost(buzz->convertTo0to1(25.0f));
    messages::flushPosted(3);
    const auto plainBuzz = [&] { return buzz->convertFrom0to1(buzz->getValue()); };

    pointer->click(toggleOnScreen());
    ASSERT_TRUE(messages::runUntil([&] { return editor->isAdvancedOpen(); }))
        << "the click on the toggle went unanswered";
    ASSERT_NO_FATAL_FAILURE(letPass(tickMs));
    const float amountAtDrag = editor->getAdvancedAmount();
    const int pixelsAtDrag = editor->getHeight();
    ASSERT_GT(amountAtDrag, 0.0f);
    ASSERT_LT(amountAtDrag, 1.0f);

    // 40 px of the editor's canvas upwards: a fifth of the knob's travel, from 25 of 0..127 to 50.
    auto& fuzz = *editor->getKnob(EditorLayout::fuzzKnob);
    const auto from = fuzz.localPointToGlobal(fuzz.getKnobCentre()).roundToInt();
    pointer->moveTo(from);
    pointer->press();
    ASSERT_TRUE(messages::runUntil([&] { return fuzz.isDragging(); })) << "the press on FUZZ went unanswered";
    pointer->moveTo(from - juce::Point<int>(0, juce::roundToInt(40.0f * scale())));
    EXPECT_TRUE(messages::runUntil([&] { return std::abs(plainBuzz() - 50.0f) <= 1.0f; }))
        << "the drag left FUZZ at " << plainBuzz();
    EXPECT_TRUE(editor->isAdvancedAnimating());
    EXPECT_EQ(editor->getAdvancedAmount(), amountAtDrag);
    EXPECT_EQ(editor->getHeight(), pixelsAtDrag);

    pointer->release();
    EXPECT_TRUE(messages::runUntil([&] { return !fuzz.isDragging(); })) << "the release went unanswered";
    ASSERT_NO_FATAL_FAILURE(runToRest());
    EXPECT_TRUE(editor->isAdvancedOpen());
    EXPECT_EQ(editor->getHeight(), pixelsFor(1.0f));
    EXPECT_NEAR(plainBuzz(), 50.0f, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Scales, PanelAnimationWindow, ::testing::Values(100, 250),
                         [](const auto& info) { return "scale" + std::to_string(info.param); });
