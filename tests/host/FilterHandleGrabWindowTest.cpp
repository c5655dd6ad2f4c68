// A filter handle of the EQ curve taken off its centre and drawn across, in the editor in a real window on an X
// server, the press and moves handed to the window's peer so that JUCE's own dispatch runs. The handle sits on the
// summed curve, lifted here by a boosted bell beside it; drawn across, it must move in frequency only and tell
// the host nothing of its shelf.
#include "PeerMouse.h"
#include "EditorWindowTest.h"
#include "controls/EqCurve.h"
#include "controls/EqCurveGeometry.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "support/GestureLog.h"
#include "support/MessageWaits.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace filtergrab
{
class FilterHandleGrabWindow : public EditorWindowTest
{
public:
    void SetUp() override
    {
        if (!makeProcessorAndEditor())
            return;
        ASSERT_NO_FATAL_FAILURE(showWithPanelOpen());
        ASSERT_TRUE(curve().isShowing());
    }

    void TearDown() override
    {
        messages::flushPosted(3);
        releaseProcessorAndEditor();
        messages::flushPosted(3);
    }

    EqCurve& curve() const { return editor->getAdvancedPanel()->curve; }
    juce::Rectangle<float> area() const
    {
        return {1.0f, 1.0f, eqgeometry::areaWidth((float)curve().getWidth()),
                eqgeometry::areaHeight((float)curve().getHeight())};
    }

    float plain(const char* id) const
    {
        auto* p = processor->apvts.getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }
    void setPlain(const char* id, float v) const
    {
        auto* p = processor->apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(v));
    }

    PeerMouse mouse;
};
} // namespace filtergrab

using filtergrab::FilterHandleGrabWindow;

TEST_F(FilterHandleGrabWindow, AHighPassTakenAboveItsCentreAndDrawnAcrossUnderABoostedBellWritesNoShelf)
{
    setPlain("out_eq1_freq", 168.0f);
    setPlain("out_eq1_gain", 8.0f);
    setPlain("out_hp", 80.0f);
    setPlain("out_hp_slope", 2.0f); // Shelf
    setPlain("out_hp_shelf", 0.0f);
    messages::flushPosted(3);
    GestureLog log(*processor);

    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const auto press = curve().handlePosition(EqCurve::highPassHandle, area()) + juce::Point<float>(0.0f, -4.0f);
    const float to = eqgeometry::xForFrequency(152.0f, area().getX(), area().getWidth());
    mouse.press(curve(), press, left);
    for (int step = 1; step <= 10; ++step)
        mouse.moveHeld(curve(), {press.x + (to - press.x) * float(step) / 10.0f, press.y}, left);
    mouse.release(curve(), {to, press.y});
    messages::flushPosted(3);

    EXPECT_NEAR(plain("out_hp"), 152.0f, 2.0f) << "the frequency did not follow the hand across";
    EXPECT_FLOAT_EQ(plain("out_hp_shelf"), 0.0f);
    EXPECT_EQ(log.of("out_hp_shelf").begins, 0) << "a gesture on the shelf the hand never raised";
    EXPECT_EQ(log.of("out_hp_shelf").changes, 0);
    EXPECT_EQ(log.of("out_hp").begins, 1);
    EXPECT_EQ(log.all().empty, 0);
    EXPECT_TRUE(log.balanced());
}
