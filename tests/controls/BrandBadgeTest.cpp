/*
 * Tests BrandBadge wired in a scene to a ControlRig's "bypass" parameter. A left click toggles
 * bypass as one gesture and switches the tooltip. A release outside the badge does nothing, and a
 * right click only passes the badge's fixed web address to the page opener. The tests also cover
 * the hover state while bypassed, where the name text sits beside the mark, which colours the logo
 * takes for the scheme named "MOSS", and a null parameter. The scene injects the click, bypass
 * query and page-opening callbacks, so opened addresses collect in a list the test can read.
 */
#include "controls/BrandBadge.h"
#include "controls/ControlRig.h"
#include "controls/MouseEvents.h"
#include "controls/ChangeGesture.h"

#include <gtest/gtest.h>

namespace
{
struct BadgeScene
{
    BadgeScene()
    {
        badge.setBounds(8, 3, 99, 23);
        // Clicking toggles through ChangeGesture::toggleOnce; the first test shows this makes one
        // begin, one change and one end.
        badge.onClick = [this] { ChangeGesture::toggleOnce(&rig.parameter("bypass")); };
        badge.isBypassed = [this] { return isBypassOn(&rig.parameter("bypass")); };
        badge.openWebPage = [this](const juce::URL& url) { opened.add(url.toString(false)); };
    }
    // Down and up at the same point, each with that point as the press position, so the badge sees
    // a press released where it began.
    void click(juce::Point<float> at, juce::ModifierKeys mods = mouse::left)
    {
        badge.mouseDown(mouse::at(badge, at, mods, 1, at));
        badge.mouseUp(mouse::at(badge, at, mods, 1, at));
    }

    ControlRig rig;
    BrandBadge badge;
    juce::StringArray opened;
};
} // namespace

TEST(BrandBadge, ALeftClickTogglesBypassAsOneGesture)
{
    BadgeScene s;
    // Cleared so the counts that follow come only from the clicks.
    s.rig.log.clear();
    s.click({50.0f, 10.0f});
    EXPECT_FLOAT_EQ(s.rig.value("bypass"), 1.0f);
    EXPECT_EQ(s.rig.log.all().begins, 1);
    EXPECT_EQ(s.rig.log.all().ends, 1);
    EXPECT_EQ(s.rig.log.all().changes, 1);
    EXPECT_TRUE(s.badge.getTooltip().startsWith("BYPASSED - "));

    s.click({50.0f, 10.0f});
    EXPECT_FLOAT_EQ(s.rig.value("bypass"), 0.0f);
    EXPECT_EQ(s.rig.log.all().begins, 2);
    EXPECT_EQ(s.rig.log.all().ends, 2);
    EXPECT_TRUE(s.badge.getTooltip().startsWith("BYPASS - click"));
}

TEST(BrandBadge, AReleaseOutsideDoesNothingAndARightClickOnlyOpensTheFixedPage)
{
    BadgeScene s;
    s.rig.log.clear();
    s.badge.mouseDown(mouse::at(s.badge, {50.0f, 10.0f}));
    // The press starts at (50, 10), but the releases land at x = 99, the badge's full width, and
    // at y = -1, above it; neither may toggle.
    s.badge.mouseUp(mouse::at(s.badge, {99.0f, 10.0f}, mouse::left, 1, {50.0f, 10.0f}));
    s.badge.mouseUp(mouse::at(s.badge, {50.0f, -1.0f}, mouse::left, 1, {50.0f, 10.0f}));
    EXPECT_EQ(s.rig.log.all().changes, 0);

    // A right click must leave bypass alone and hand exactly one address, the fixed one, to the
    // opener.
    s.click({50.0f, 10.0f}, mouse::right);
    EXPECT_EQ(s.rig.log.all().changes, 0) << "a right click never toggles bypass";
    ASSERT_EQ(s.opened.size(), 1);
    EXPECT_EQ(s.opened[0], BrandBadge::webAddress);
    EXPECT_TRUE(s.opened[0].startsWith("https://"));
    EXPECT_TRUE(s.badge.getTooltip().endsWith(BrandBadge::webAddress));
}

TEST(BrandBadge, StaysAtFullStrengthWhileBypassed)
{
    BadgeScene s;
    // Hover set by entering is cleared by exiting, while the bypass turned on by the click stays
    // on.
    s.badge.mouseEnter(mouse::at(s.badge, {5.0f, 5.0f}, mouse::none));
    EXPECT_TRUE(s.badge.isHovered());
    s.click({50.0f, 10.0f});
    s.badge.mouseExit(mouse::at(s.badge, {-5.0f, 5.0f}, mouse::none));
    EXPECT_FALSE(s.badge.isHovered());
    EXPECT_TRUE(s.badge.isBypassed());
}

TEST(BrandBadge, TheNameSitsBesideASquareMark)
{
    BadgeScene s;
    const auto text = s.badge.getTextBounds();
    // The text starts after a square mark as wide as the badge is high, plus a gap of 0.22 of that
    // height: 23 + 5.06 = 28.06, which leaves at most 99 - 28.06 = 70.94 for the width.
    EXPECT_NEAR(text.getX(), 23.0f + 0.22f * 23.0f, 1e-4f);
    EXPECT_LE(text.getWidth(), 99.0f - 28.06f + 1e-3f);
    EXPECT_GT(text.getWidth(), 10.0f);
    // For this 23-pixel-high badge the name font is 13.8 high, and the text box stays between 11.5
    // and 23 high.
    EXPECT_NEAR(s.badge.getNameFont().getHeight(), 13.8f, 1e-3f);
    EXPECT_GT(text.getHeight(), 11.5f);
    EXPECT_LT(text.getHeight(), 23.0f);
}

TEST(BrandBadge, TheMarkTakesTheMossColoursOnlyForTheSchemeNamedExactlyMoss)
{
    const int moss = findSchemeIndex("MOSS");
    ASSERT_GE(moss, 0);
    Scheme exact = getScheme(moss);
    // A copy that differs from the found scheme only in the case of its name.
    Scheme lower = exact;
    lower.name = "moss";

    const auto coloursOf = [](const Scheme& scheme)
    {
        // A transparent 200 by 200 image with the logo drawn centred; only fully opaque pixels are
        // collected, so blended edge pixels do not count.
        juce::Image image(juce::Image::ARGB, 200, 200, true);
        {
            juce::Graphics g(image);
            auto logo = createLogoDrawable(scheme, juce::Colour(0xff102030));
            EXPECT_NE(logo, nullptr);
            logo->drawWithin(g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        std::set<juce::uint32> colours;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (auto c = image.getPixelAt(x, y); c.getAlpha() == 255)
                    colours.insert(c.getARGB());
        return colours;
    };

    const auto exactColours = coloursOf(exact);
    const auto lowerColours = coloursOf(lower);
    // The exact name gives the logo 0xffb0b0ab along with the scheme's primary and secondary
    // colours.
    EXPECT_TRUE(exactColours.count(0xffb0b0ab) > 0);
    EXPECT_TRUE(exactColours.count(exact.primary.getARGB()) > 0);
    EXPECT_TRUE(exactColours.count(exact.secondary.getARGB()) > 0);
    // The lower-case name gets none of those and shows the colour passed in, 0xff102030, instead.
    EXPECT_EQ(lowerColours.count(0xffb0b0ab), 0u);
    EXPECT_TRUE(lowerColours.count(0xff102030) > 0);
    EXPECT_EQ(lowerColours.count(exact.primary.getARGB()), 0u);
}

TEST(BrandBadge, BypassToggleWithoutTheParameterDoesNothing)
{
    // With no parameter, toggling does nothing and bypass reads as off.
    ChangeGesture::toggleOnce(nullptr);
    EXPECT_FALSE(isBypassOn(nullptr));
}
