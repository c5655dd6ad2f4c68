#include "gui/GuiCompat.h"
#include "gui/WumpFonts.h"
#include "gui/WumpLnF.h"
#include "support/PictureMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
int ceilWidth(const juce::Font& font, const juce::String& text)
{
    return (int)std::ceil(cmz::compat::stringWidth(font, text));
}

TEST(WumpLnFMenu, ItemSizes)
{
    WumpLnF lnf;
    const auto itemFont = getUiFont(11.0f, juce::Font::bold);
    struct Case
    {
        const char* text;
        bool separator;
        int standardHeight;
        int width, height; // width -1: measured text width plus 40
    };
    const Case cases[] = {
        {"", true, 0, 50, 8},         {"", true, 20, 50, 10},        {"", true, -3, 50, 8},
        {"Themes", false, 0, -1, 26}, {"Themes", false, 30, -1, 30}, {"Tooltips", false, 1, -1, 1},
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        lnf.getIdealPopupMenuItemSize(c.text, c.separator, c.standardHeight, w, h);
        EXPECT_EQ(w, c.width >= 0 ? c.width : ceilWidth(itemFont, juce::String(c.text).toUpperCase()) + 40)
            << c.text << " " << c.standardHeight;
        EXPECT_EQ(h, c.height) << c.text << " " << c.standardHeight;
    }
}

TEST(WumpLnFMenu, ItemTextDrawnInCapitalsFitsTheMeasuredWidth)
{
    // The item draws its text in capitals; a width measured on lower-case letters would cut
    // "Open presets folder" short. Draw each item at its ideal width and look for ink in the text's
    // last column.
    WumpLnF lnf;
    for (const juce::String text : {"Open presets folder", "Show tooltips", "Themes", "RELAY"})
    {
        int w = 0, h = 0;
        lnf.getIdealPopupMenuItemSize(text, false, 0, w, h);
        juce::Image wide(juce::Image::ARGB, w + 200, h, true), exact(juce::Image::ARGB, w + 200, h, true);
        {
            juce::Graphics g(wide);
            lnf.drawPopupMenuItem(g, {0, 0, w + 200, h}, false, true, false, false, false, text, {}, nullptr, nullptr);
        }
        {
            juce::Graphics g(exact);
            lnf.drawPopupMenuItem(g, {0, 0, w, h}, false, true, false, false, false, text, {}, nullptr, nullptr);
        }
        // At the ideal width the whole text is drawn: the same pixels as in a much wider row.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w - 4; ++x)
                ASSERT_EQ(exact.getPixelAt(x, y), wide.getPixelAt(x, y)) << text << " at " << x << "," << y;
    }
}

TEST(WumpLnFMenu, ASubmenuItemShowsAnArrowAtItsRightEndAndAPlainItemNone)
{
    // A row that opens a submenu says so where the eye looks for it, right of its text; the text itself, the
    // marker and the rest of the row stay as on a plain item.
    WumpLnF lnf;
    const int w = 180, h = 26;
    const auto draw = [&](bool hasSubMenu, bool highlighted)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        lnf.drawPopupMenuItem(g, {0, 0, w, h}, false, true, highlighted, false, hasSubMenu, "Bass", {}, nullptr,
                              nullptr);
        return image;
    };
    for (const bool highlighted : {false, true})
    {
        SCOPED_TRACE(highlighted ? "highlighted" : "plain");
        const auto plain = draw(false, highlighted);
        const auto withArrow = draw(true, highlighted);
        int changedInMargin = 0, changedElsewhere = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (plain.getPixelAt(x, y) != withArrow.getPixelAt(x, y))
                    ++(x >= w - 15 ? changedInMargin : changedElsewhere);
        EXPECT_GT(changedInMargin, 6) << "no arrow drawn";
        EXPECT_EQ(changedElsewhere, 0);
    }
}

TEST(WumpLnFMenu, SectionHeaderSize)
{
    WumpLnF lnf;
    int w = 0, h = 0;
    lnf.getIdealPopupMenuSectionHeaderSize("Visual effects", 0, w, h);
    EXPECT_EQ(w, ceilWidth(getUiFont(7.0f, juce::Font::bold), "Visual effects") + 40);
    EXPECT_EQ(h, 14);

    // The framework asks for a header as an item of standard height -1 and then grows it by a half and a
    // quarter: the answer is the least that reaches the header size.
    int asked = 0, askedHeight = 0;
    lnf.getIdealPopupMenuItemSizeWithOptions("Visual effects", false, -1, asked, askedHeight, {});
    EXPECT_GE(asked + asked / 4, w);
    EXPECT_LT((asked - 1) + (asked - 1) / 4, w);
    EXPECT_GE(askedHeight + askedHeight / 2, 14);
    EXPECT_LE(askedHeight + askedHeight / 2, 15);

    // Ordinary items go through unchanged.
    int itemW = 0, itemH = 0, viaOptionsW = 0, viaOptionsH = 0;
    lnf.getIdealPopupMenuItemSize("Themes", false, 0, itemW, itemH);
    lnf.getIdealPopupMenuItemSizeWithOptions("Themes", false, 0, viaOptionsW, viaOptionsH, {});
    EXPECT_EQ(itemW, viaOptionsW);
    EXPECT_EQ(itemH, viaOptionsH);
}

TEST(WumpLnFTooltip, SizeFollowsTheMeasuredLayout)
{
    WumpLnF lnf;
    const juce::String tip = "Drag to set the amount. Double-click resets it; type a value after a right click.";
    const auto layout = makeTooltipLayout(tip, juce::Colours::white);
    EXPECT_LE(layout.getWidth(), 340.0f);
    EXPECT_GT(layout.getNumLines(), 1); // longer than one line at 340

    const auto bounds = lnf.getTooltipBounds(tip, {100, 100}, {0, 0, 1000, 800});
    EXPECT_EQ(bounds.getWidth(), (int)std::ceil(layout.getWidth()) + 24);
    EXPECT_EQ(bounds.getHeight(), (int)std::ceil(layout.getHeight()) + 18);
}

TEST(WumpLnFTooltip, OpensAwayFromTheMouseTowardsTheAreaCentreAndStaysInside)
{
    WumpLnF lnf;
    const juce::Rectangle<int> area(0, 0, 1000, 800);
    const juce::String tip = "Short tip";
    const auto size = lnf.getTooltipBounds(tip, {10, 10}, area);
    const int w = size.getWidth(), h = size.getHeight();

    struct Case
    {
        juce::Point<int> mouse;
        juce::Point<int> expected;
    };
    const Case cases[] = {
        {{100, 100}, {114, 108}},                  // upper left: below and to the right
        {{700, 600}, {700 - w - 14, 600 - h - 8}}, // lower right: above and to the left
        {{500, 400}, {514, 408}},                  // exactly at the centre counts as the left and upper half
        {{990, 5}, {990 - w - 14, 13}},            // right edge, top
        {{3, 798}, {17, 798 - h - 8}},             // left edge, bottom
    };
    for (const auto& c : cases)
        EXPECT_EQ(lnf.getTooltipBounds(tip, c.mouse, area).getPosition(), c.expected) << c.mouse.toString();

    // A tip that would leave the area is pushed back inside.
    const juce::Rectangle<int> narrow(0, 0, w + 10, 800);
    const auto pushed = lnf.getTooltipBounds(tip, {2, 100}, narrow);
    EXPECT_TRUE(narrow.contains(pushed));
}

TEST(WumpLnF, WithoutASchemeDrawsInTheFirstScheme)
{
    WumpLnF lnf;
    juce::Image image(juce::Image::ARGB, 120, 60, true);
    {
        juce::Graphics g(image);
        lnf.drawPopupMenuBackground(g, 120, 60);
    }
    EXPECT_EQ(image.getPixelAt(60, 30), getScheme(0).panel);

    const auto& other = getScheme(getNumSchemes() - 1);
    lnf.scheme = &other;
    {
        juce::Graphics g(image);
        lnf.drawPopupMenuBackground(g, 120, 60);
    }
    EXPECT_EQ(image.getPixelAt(60, 30), other.panel);
}

TEST(WumpLnF, TextButtonsUseTheDisplayFaceCappedAt15)
{
    WumpLnF lnf;
    juce::TextButton button("GO");
    EXPECT_FLOAT_EQ(lnf.getTextButtonFont(button, 20).getHeight(), getDisplayFont(10.4f).getHeight());
    EXPECT_FLOAT_EQ(lnf.getTextButtonFont(button, 80).getHeight(), getDisplayFont(15.0f).getHeight());
}

TEST(LnFDrawing, GlowAndBlurredPathDrawNothingAtTheirLimits)
{
    juce::Image image(juce::Image::ARGB, 200, 80, true);
    {
        juce::Graphics g(image);
        drawSkewedTextGlow(g, "WUMP", {0, 0, 200, 80}, getDisplayFont(40.0f), juce::Colours::white, 15.0f, 0.001f,
                           juce::Justification::centred);
        juce::Path speck;
        speck.addRectangle(50.0f, 40.0f, 0.5f, 0.5f);
        // (0.5 + 2 x 1) x 0.33 rounds up to one pixel: too small to draw.
        drawBlurredPath(g, speck, juce::Colours::white, 0.0f, 0.33f, juce::Graphics::lowResamplingQuality);
    }
    EXPECT_TRUE(picturemeasure::isClear(image));

    {
        juce::Graphics g(image);
        drawSkewedTextGlow(g, "WUMP", {0, 0, 200, 80}, getDisplayFont(40.0f), juce::Colours::white, 15.0f, 1.5f,
                           juce::Justification::centred);
    }
    EXPECT_FALSE(picturemeasure::isClear(image));
}

TEST(LnFDrawing, BlurredPathLandsWhereThePathIs)
{
    juce::Image image(juce::Image::ARGB, 200, 120, true);
    juce::Path disc;
    disc.addEllipse(80.0f, 40.0f, 40.0f, 40.0f);
    {
        juce::Graphics g(image);
        drawBlurredPath(g, disc, juce::Colours::white, 7.0f, 0.33f, juce::Graphics::lowResamplingQuality);
    }
    EXPECT_GT(image.getPixelAt(100, 60).getAlpha(), 150);
    EXPECT_EQ(image.getPixelAt(10, 10).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(190, 110).getAlpha(), 0);
}
} // namespace
