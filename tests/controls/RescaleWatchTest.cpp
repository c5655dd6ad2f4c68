#include "controls/RescaleWatch.h"
#include "controls/MouseEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace WUMP_UNIT_ID
{

namespace
{
// A control inside a window-like parent, laid out as the editor lays out its children: a place and a scale.
struct Rig
{
    juce::Component window, control;
    Rig()
    {
        window.setBounds(100, 50, 600, 400);
        window.addAndMakeVisible(control);
        control.setBounds(20, 30, 200, 100);
    }
};

struct RescaleCase
{
    const char* name;
    std::function<void(Rig&)> change;
    std::optional<juce::Point<float>> pointerNow; // where the pointer at (40, 60) lies in the control afterwards
};
} // namespace

TEST(RescaleWatch, OnlyAChangeOfTheControlsScaleOrPlaceOnScreenMovesThePointerInIt)
{
    const RescaleCase cases[] = {
        {"nothing changes", [](Rig&) {}, std::nullopt},
        {"the control repaints and its size stays", [](Rig& r) { r.control.repaint(); }, std::nullopt},
        {"the editor scales the control by 1.5",
         [](Rig& r) { r.control.setTransform(juce::AffineTransform::scale(1.5f)); },
         // (20 + 40, 30 + 60) in the window, seen through a scale of 1.5 about the window's origin.
         juce::Point<float>(60.0f / 1.5f - 20.0f, 90.0f / 1.5f - 30.0f)},
        {"the window moves on screen", [](Rig& r) { r.window.setTopLeftPosition(110, 45); },
         juce::Point<float>(30.0f, 65.0f)},
        {"the control moves in the window", [](Rig& r) { r.control.setTopLeftPosition(24, 30); },
         juce::Point<float>(36.0f, 60.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        RescaleWatch watch(rig.control);
        EXPECT_FALSE(watch.pointerNow().has_value()) << "nothing remembered yet";
        watch.remember(mouse::at(rig.control, {40.0f, 60.0f}));
        c.change(rig);
        const auto now = watch.pointerNow();
        ASSERT_EQ(now.has_value(), c.pointerNow.has_value());
        if (now)
        {
            EXPECT_NEAR(now->x, c.pointerNow->x, 1.0e-3f);
            EXPECT_NEAR(now->y, c.pointerNow->y, 1.0e-3f);
        }
    }
}

TEST(RescaleWatch, AnEventOfAnotherComponentIsSeenInTheControl)
{
    Rig rig;
    RescaleWatch watch(rig.control);
    // The window's own event over the control, as a parent forwarding its events would hand it on: the control's
    // (40, 60), which a scale of 1.5 then moves as it moves the control's own event.
    watch.remember(mouse::at(rig.window, {60.0f, 90.0f}));
    EXPECT_FALSE(watch.pointerNow().has_value());
    rig.control.setTransform(juce::AffineTransform::scale(1.5f));
    const auto now = watch.pointerNow();
    ASSERT_TRUE(now.has_value());
    EXPECT_NEAR(now->x, 60.0f / 1.5f - 20.0f, 1.0e-3f);
    EXPECT_NEAR(now->y, 90.0f / 1.5f - 30.0f, 1.0e-3f);
}
} // namespace WUMP_UNIT_ID
