/*
 * Checks the hover fade, the lamp's light and glow margin, the toggle's flip, the shuffle glyph
 * and the sync badge, all against a manual animation clock. The clock only moves when the test
 * advances it, and painting is what reads it, so each check advances the clock, paints once and
 * then reads the progress. After a paint, step() updates whether the repaint timer keeps running,
 * so isRepainting() is read only after step().
 */
#include "controls/AdvancedToggle.h"
#include "controls/IconButton.h"
#include "controls/LampBadge.h"
#include "controls/MouseEvents.h"
#include "controls/SyncBadge.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"

#include <gtest/gtest.h>

namespace
{
// Paints the button once, which is what advances its animations.
void paintOnce(juce::Component& c)
{
    // jmax keeps the image at least 1×1, so a component that has not been sized yet can still be
    // painted.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
}
} // namespace

TEST(HoverableButton, HoverFadesOver140MsAndAQuickExitReversesFromWhereItStands)
{
    ManualAnimationClock clock;
    IconButton button(IconButton::next, "Next");
    button.setBounds(0, 0, 24, 24);
    EXPECT_FALSE(button.isRepainting()) << "idle: no timer";

    // Entering starts the timer at once, before any time has passed.
    button.mouseEnter(mouse::at(button, {5.0f, 5.0f}, mouse::none));
    EXPECT_TRUE(button.isRepainting());
    clock.advance(70);
    paintOnce(button);
    // 70 ms of the 140 ms fade gives 70 / 140 = 0.5.
    EXPECT_FLOAT_EQ(button.getHoverProgress(), 0.5f);

    // The exit comes at 0.5, and 35 ms more of reverse fade removes 35 / 140 = 0.25, leaving 0.25.
    button.mouseExit(mouse::at(button, {-5.0f, 5.0f}, mouse::none));
    clock.advance(35);
    paintOnce(button);
    EXPECT_FLOAT_EQ(button.getHoverProgress(), 0.25f) << "back from 0.5, not from 1";
    button.step();
    EXPECT_TRUE(button.isRepainting()) << "keeps repainting until the fade is back at 0";

    // Another 35 ms takes the fade from 0.25 down to 0, and the following step() stops the timer.
    clock.advance(35);
    paintOnce(button);
    EXPECT_FLOAT_EQ(button.getHoverProgress(), 0.0f);
    button.step();
    EXPECT_FALSE(button.isRepainting());
}

TEST(LampBadge, TheLightFollowsTheToggleStateOver160Ms)
{
    ManualAnimationClock clock;
    LampBadge lamp;
    lamp.setBounds(0, 0, 40, 23);
    EXPECT_EQ(lamp.getName(), "SoftClip");

    // The first paint shows the current state at once.
    lamp.setToggleState(true, juce::dontSendNotification);
    // No fade runs on the first paint: the lamp shows the current state at full strength and has
    // no animation pending.
    paintOnce(lamp);
    EXPECT_FLOAT_EQ(lamp.getLightProgress(), 1.0f);
    EXPECT_FALSE(lamp.isAnimating());

    // A change made by the host (through the attachment) fades exactly as a click
    // does.
    lamp.setToggleState(false, juce::sendNotificationSync);
    EXPECT_TRUE(lamp.isRepainting());
    EXPECT_TRUE(lamp.isAnimating());
    // 80 ms of the 160 ms light fade gives 0.5, falling from 1 towards 0.
    clock.advance(80);
    paintOnce(lamp);
    EXPECT_FLOAT_EQ(lamp.getLightProgress(), 0.5f);
    lamp.step();
    EXPECT_TRUE(lamp.isRepainting()) << "the lamp's own fade keeps the timer after the hover has settled";
    clock.advance(80);
    paintOnce(lamp);
    lamp.step();
    EXPECT_FLOAT_EQ(lamp.getLightProgress(), 0.0f);
    EXPECT_FALSE(lamp.isRepainting());

    // A click toggles.
    lamp.triggerClick();
    // triggerClick posts the click, so the toggle state changes only once the message queue is
    // flushed.
    ASSERT_TRUE(messages::flushPosted()); // the click is posted
    EXPECT_TRUE(lamp.getToggleState());
}

TEST(LampBadge, TheGlowMarginGrowsWithTallLamps)
{
    const struct
    {
        int height, margin;
    } cases[] = {{10, 12}, {23, 12}, {31, 12}, {32, 13}, {46, 18}};
    for (const auto& c : cases)
    {
        LampBadge lamp;
        lamp.setBounds(0, 0, 40, c.height);
        EXPECT_EQ(lamp.getGlowMargin(), c.margin) << c.height;
    }
}

TEST(AdvancedToggle, TheFlipKeepsTheTimerAfterTheHoverSettles)
{
    ManualAnimationClock clock;
    AdvancedToggle toggle;
    toggle.scheme = &getScheme(0);
    toggle.setBounds(0, 0, 30, 20);

    // Opening starts the flip; the hover then starts partway through it, so the two animations end
    // at different times.
    toggle.setOpen(true);
    EXPECT_TRUE(toggle.isRepainting());
    toggle.mouseEnter(mouse::at(toggle, {5.0f, 5.0f}, mouse::none));
    clock.advance(150);
    paintOnce(toggle); // hover settled at 140 ms, the flip still has 50 ms to go
    toggle.step();
    EXPECT_TRUE(toggle.isRepainting());
    EXPECT_LT(toggle.getFlipProgress(), 1.0f);
    clock.advance(50);
    paintOnce(toggle);
    toggle.step();
    EXPECT_FALSE(toggle.isRepainting());

    toggle.setOpen(true); // the same state again is ignored
    EXPECT_FALSE(toggle.isRepainting());
    EXPECT_TRUE(toggle.isOpen());
}

TEST(IconButton, TheShuffleGlyphIsASquareCentredInTheButton)
{
    const struct
    {
        float w, h;
    } sizes[] = {{24.0f, 24.0f}, {40.0f, 24.0f}};
    for (const auto& size : sizes)
    {
        // For the 40×24 case the expected side is 0.57 × 24 ≈ 13.68 in both directions, so the
        // button's height alone sets the glyph's size and the width only moves its centre.
        const auto bounds = IconButton::makeShufflePath(size.w, size.h).getBounds();
        EXPECT_NEAR(bounds.getWidth(), 0.57f * size.h, 1e-3f);
        EXPECT_NEAR(bounds.getHeight(), 0.57f * size.h, 1e-3f);
        EXPECT_NEAR(bounds.getCentreX(), size.w / 2.0f, 1e-3f);
        EXPECT_NEAR(bounds.getCentreY(), size.h / 2.0f, 1e-3f);
    }
}

TEST(SyncBadge, DrawsNothingWithoutASchemeAndToggles)
{
    SyncBadge badge;
    badge.setBounds(0, 0, 40, 16);
    // The image starts fully transparent, so an alpha of 0 at the centre means the badge painted
    // nothing without a scheme.
    juce::Image image(juce::Image::ARGB, 40, 16, true);
    {
        juce::Graphics g(image);
        badge.paintEntireComponent(g, false);
    }
    EXPECT_EQ(image.getPixelAt(20, 8).getAlpha(), 0);
    EXPECT_EQ(badge.getName(), "SYNC");
    badge.triggerClick();
    ASSERT_TRUE(messages::flushPosted()); // the click is posted
    EXPECT_TRUE(badge.getToggleState());
}
