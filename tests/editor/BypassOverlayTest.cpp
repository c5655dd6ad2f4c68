/*
 * Tests the bypass overlay. It covers the fade in and out, the blinking of the label, and the
 * bouncing mark with its bounce count. It also covers the mark's pull towards the dial while
 * fading, the scrim mask that clears around the badge, and where the large and small bypass text
 * are placed.
 */
#include "editor/BypassOverlay.h"

#include <gtest/gtest.h>

#include <cmath>

// A 0.016 s step against a 0.16 s time constant takes the first fade to 1 - e^-0.1, about 0.095.
// The fade then snaps to exactly 1, and when fading out, to exactly 0.
TEST(BypassOverlay, FadesWithItsTimeConstantAndSnapsAtTheEnd)
{
    BypassOverlay o;
    o.step(0.016f, true, true, 358.0f);
    EXPECT_NEAR(o.fade, 1.0f - std::exp(-0.016f / 0.16f), 1.0e-6f);
    int ticks = 1;
    while (o.fade < 1.0f && ticks < 200)
    {
        o.step(0.016f, true, true, 358.0f);
        ++ticks;
    }
    EXPECT_EQ(o.fade, 1.0f);
    EXPECT_NEAR(ticks * 0.016f, 1.0f, 0.05f); // about a second to the snap

    while (o.fade > 0.0f && ticks < 400)
    {
        o.step(0.016f, false, true, 358.0f);
        ++ticks;
    }
    EXPECT_EQ(o.fade, 0.0f);
    EXPECT_EQ(o.blinkPhase, 0.0); // the blink restarts visible next time
    EXPECT_TRUE(o.blinkVisible);
}

TEST(BypassOverlay, BlinksVisibleFirstInAPeriodOfOnePointOneFive)
{
    BypassOverlay o;
    struct Case
    {
        double at;
        bool visible;
    };
    double t = 0.0;
    // The label is visible through 0.65 and hidden from 0.70 to 1.10. It is visible again at 1.20
    // = 1.15 + 0.05 and hidden at 1.85 = 1.15 + 0.70.
    for (const auto& c : {Case{0.05, true}, Case{0.65, true}, Case{0.70, false}, Case{1.10, false}, Case{1.20, true},
                          Case{1.80, true}, Case{1.85, false}})
    {
        // The 1e-9 margin stops the summed 0.01 steps from stopping one step short of a sample
        // point.
        while (t + 1.0e-9 < c.at)
        {
            o.step(0.01f, true, true, 358.0f);
            t += 0.01;
        }
        EXPECT_EQ(o.blinkVisible, c.visible) << c.at;
    }
}

TEST(BypassOverlay, MarkBouncesOffTheBoxAndCyclesItsColours)
{
    BypassOverlay o;
    o.restartMark();
    o.fade = 1.0f;
    EXPECT_EQ(o.getMarkCentre(), juce::Point<float>(349.5f, 192.0f));

    // Upwards at 74.1 units/s from 192: the top bound 30.4 is passed after about 2.18 s.
    for (int i = 0; i < 230; ++i)
        o.step(0.01f, true, true, 358.0f);
    EXPECT_EQ(o.markBounces, 1);
    EXPECT_GT(o.markVelocityY, 0.0f);
    EXPECT_GE(o.markY, 30.4f);
    EXPECT_TRUE(o.markMoving);

    // A corner counts twice.
    o.markX = 669.0f;
    o.markY = 327.0f;
    o.markVelocityX = 100.0f;
    o.markVelocityY = 100.0f;
    o.step(0.01f, true, true, 358.0f);
    EXPECT_EQ(o.markBounces, 3);
    EXPECT_FLOAT_EQ(o.markX, 669.6f);
    EXPECT_FLOAT_EQ(o.markY, 358.0f - 30.4f);

    // With the panel open the box is taller.
    o.markY = 600.0f;
    o.markVelocityY = 100.0f;
    o.step(0.01f, true, true, 683.0f);
    EXPECT_EQ(o.markBounces, 3);
}

TEST(BypassOverlay, WithoutEffectsTheMarkStaysPut)
{
    BypassOverlay o;
    o.restartMark();
    for (int i = 0; i < 50; ++i)
        o.step(0.016f, true, false, 358.0f);
    EXPECT_FALSE(o.markMoving);
    EXPECT_EQ(o.markX, 349.5f);
    EXPECT_EQ(o.markY, 192.0f);
}

// At fade 0.5 the drawn centre is halfway from (100, 100) to the restart point (349.5, 192), which
// gives (224.75, 146).
TEST(BypassOverlay, DrawnMarkIsPulledToTheDialAsItFades)
{
    BypassOverlay o;
    o.markX = 100.0f;
    o.markY = 100.0f;
    o.fade = 0.5f;
    EXPECT_EQ(o.getMarkCentre(), juce::Point<float>(224.75f, 146.0f));
    // Box of 2 * 80 * 1.45 around it, at scale 2.
    EXPECT_EQ(o.getMarkRepaintBox(2.0f), juce::Rectangle<int>(217, 60, 465, 464));
}

// The mask is a quarter of the editor's size: 700 x 683 gives 175 x 171, with the height rounded
// up. Mask pixel (i, j) stands for editor point (4i + 2, 4j + 2).
TEST(BypassOverlay, ScrimIsClearOverTheBadgeAndFullFarAway)
{
    BypassOverlay o;
    const juce::Rectangle<int> badge(8, 3, 99, 23);
    o.updateScrimMask(700, 683, badge, 1.0f);
    const auto& mask = o.getScrimMask();
    ASSERT_TRUE(mask.isValid());
    EXPECT_EQ(mask.getWidth(), 175);
    EXPECT_EQ(mask.getHeight(), 171);
    EXPECT_EQ(mask.getPixelAt(12, 3).getAlpha(), 0);      // (50, 14): inside the badge
    EXPECT_EQ(mask.getPixelAt(100, 100).getAlpha(), 255); // far away
    const auto ramp = mask.getPixelAt(12, 12).getAlpha(); // (50, 50): 20 units below the grown badge
    EXPECT_GT(ramp, 0);
    EXPECT_LT(ramp, 255);

    // Kept while nothing moved; remade for a new size.
    const auto* before = mask.getPixelData();
    o.updateScrimMask(700, 683, badge, 1.0f);
    EXPECT_EQ(o.getScrimMask().getPixelData(), before);
    o.updateScrimMask(1400, 1366, badge * 2, 2.0f);
    EXPECT_EQ(o.getScrimMask().getWidth(), 350);
}

// The text is centred on the 700-wide editor at x 350, and vertically on half of the 358 height,
// which is 179.
TEST(BypassOverlay, LargeTextIsCentredAndFiveHundredFourWide)
{
    const auto path = BypassOverlay::makeBypassTextPath(358.0f);
    ASSERT_FALSE(path.isEmpty());
    const auto b = path.getBounds();
    EXPECT_NEAR(b.getWidth(), 504.0f, 0.01f);
    EXPECT_NEAR(b.getCentreX(), 350.0f, 0.01f);
    EXPECT_NEAR(b.getCentreY(), 179.0f, 0.01f);

    const auto small = BypassOverlay::smallTextArea({30.0f, 4.0f, 60.0f, 12.0f}, {8.0f, 3.0f});
    EXPECT_EQ(small, juce::Rectangle<float>(38.0f, 22.0f, 60.0f, 8.0f));
}
