#include "gui/GuiCompat.h"
#include "gui/WumpFonts.h"
#include "gui/WumpLnF.h"
#include "support/PictureMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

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

// A heading as long as the preset menu's note on a list cut short, and a short one.
const juce::String longHeading("Not every preset is listed: the preset folders hold too many files, or some could "
                               "not be read");

TEST(WumpLnFMenu, SectionHeaderSize)
{
    WumpLnF lnf;
    const auto itemFont = getUiFont(11.0f, juce::Font::bold);

    // A short heading is one line of the items' text, as wide as an item of its text would be.
    int w = 0, h = 0;
    lnf.getIdealPopupMenuSectionHeaderSize("Visual effects", 0, w, h);
    EXPECT_EQ(w, ceilWidth(itemFont, "Visual effects") + 40);
    EXPECT_GE(h, juce::roundToInt(itemFont.getHeight()) + 6);
    EXPECT_LE(h, 26) << "taller than an item's row";

    // A long one is wrapped into lines rather than widening the menu across the screen.
    int longW = 0, longH = 0;
    lnf.getIdealPopupMenuSectionHeaderSize(longHeading, 0, longW, longH);
    EXPECT_LE(longW, 300 + 40);
    EXPECT_LT(longW, ceilWidth(itemFont, longHeading) + 40);
    EXPECT_GE(longH - h, juce::roundToInt(itemFont.getHeight())) << "one line where two or more are needed";

    // The framework asks for a header as an item of standard height -1 and then grows it by a half and a
    // quarter: the answer is the least that reaches the header size.
    for (const auto& [text, width, height] : {std::tuple{juce::String("Visual effects"), w, h},
                                              std::tuple{longHeading, longW, longH}})
    {
        SCOPED_TRACE(text);
        int asked = 0, askedHeight = 0;
        lnf.getIdealPopupMenuItemSizeWithOptions(text, false, -1, asked, askedHeight, {});
        EXPECT_GE(asked + asked / 4, width);
        EXPECT_LT((asked - 1) + (asked - 1) / 4, width);
        EXPECT_GE(askedHeight + askedHeight / 2, height);
        EXPECT_LE(askedHeight + askedHeight / 2, height + 1);
    }

    // Ordinary items go through unchanged.
    int itemW = 0, itemH = 0, viaOptionsW = 0, viaOptionsH = 0;
    lnf.getIdealPopupMenuItemSize("Themes", false, 0, itemW, itemH);
    lnf.getIdealPopupMenuItemSizeWithOptions("Themes", false, 0, viaOptionsW, viaOptionsH, {});
    EXPECT_EQ(itemW, viaOptionsW);
    EXPECT_EQ(itemH, viaOptionsH);
}

// Drawn at the size the menu gives it, a heading shows all of its text: the same pixels as in a far larger row.
TEST(WumpLnFMenu, ASectionHeaderDrawnAtItsSizeShowsAllOfItsText)
{
    WumpLnF lnf;
    for (const auto& text : {juce::String("v1.6.0"), longHeading})
    {
        SCOPED_TRACE(text);
        int w = 0, h = 0;
        lnf.getIdealPopupMenuItemSizeWithOptions(text, false, -1, w, h, {});
        w += w / 4;
        h += h / 2;
        juce::Image exact(juce::Image::ARGB, w + 200, h + 60, true), large(juce::Image::ARGB, w + 200, h + 60, true);
        {
            juce::Graphics g(exact);
            lnf.drawPopupMenuSectionHeader(g, {0, 0, w, h}, text);
        }
        {
            juce::Graphics g(large);
            lnf.drawPopupMenuSectionHeader(g, {0, 0, w + 200, h + 60}, text);
        }
        int ink = 0;
        for (int y = 0; y < large.getHeight(); ++y)
            for (int x = 0; x < large.getWidth(); ++x)
            {
                ink += large.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
                ASSERT_EQ(exact.getPixelAt(x, y), large.getPixelAt(x, y)) << "at " << x << "," << y;
            }
        EXPECT_GT(ink, 20);
    }
}

// A software renderer that notes the font and the colour of every glyph it draws.
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph
    {
        juce::Font font;
        juce::Colour colour;
    };

    explicit GlyphRecorder(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}

    void saveState() override
    {
        fills.push_back(fills.back());
        LowLevelGraphicsSoftwareRenderer::saveState();
    }
    void restoreState() override
    {
        if (fills.size() > 1)
            fills.pop_back();
        LowLevelGraphicsSoftwareRenderer::restoreState();
    }
    void setFill(const juce::FillType& fill) override
    {
        fills.back() = fill.colour;
        LowLevelGraphicsSoftwareRenderer::setFill(fill);
    }
    void drawGlyph(int glyphNumber, const juce::AffineTransform& transform) override
    {
        glyphs.push_back({getFont(), fills.back()});
        LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, transform);
    }

    std::vector<Glyph> glyphs;

private:
    std::vector<juce::Colour> fills{juce::Colours::black};
};

// The relative luminance of a colour, as the contrast of text against its ground is reckoned.
double luminance(juce::Colour c)
{
    const auto channel = [](juce::uint8 value)
    {
        const auto v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
}

double contrast(juce::Colour text, juce::Colour ground)
{
    const auto a = luminance(ground.overlaidWith(text)), b = luminance(ground);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The glyphs a drawing call draws.
template <typename Draw> std::vector<GlyphRecorder::Glyph> glyphsOf(Draw&& draw)
{
    juce::Image image(juce::Image::ARGB, 600, 120, true);
    GlyphRecorder recorder(image);
    {
        juce::Graphics g(recorder);
        draw(g);
    }
    return recorder.glyphs;
}

// The heading of a menu (the preset menu's note that not every preset is listed) reads as clearly as its items:
// the items' font and size, and the same contrast against the menu's ground, in every scheme.
TEST(WumpLnFMenu, ASectionHeaderReadsAsClearlyAsTheItemsInEveryScheme)
{
    WumpLnF lnf;
    for (int index = 0; index < getNumSchemes(); ++index)
    {
        const auto& scheme = getScheme(index);
        SCOPED_TRACE(scheme.name);
        lnf.scheme = &scheme;
        const auto heading = glyphsOf([&](juce::Graphics& g)
                                      { lnf.drawPopupMenuSectionHeader(g, {0, 0, 600, 120}, longHeading); });
        const auto item = glyphsOf(
            [&](juce::Graphics& g)
            { lnf.drawPopupMenuItem(g, {0, 0, 600, 26}, false, true, false, false, false, "Bass", {}, nullptr, nullptr); });
        ASSERT_GT(heading.size(), 20u);
        ASSERT_EQ(item.size(), 4u);

        // One font and one colour for the whole heading, and for the item.
        for (const auto* glyphs : {&heading, &item})
            EXPECT_EQ(std::count_if(glyphs->begin(), glyphs->end(),
                                    [&](const GlyphRecorder::Glyph& glyph)
                                    { return glyph.font != glyphs->front().font || glyph.colour != glyphs->front().colour; }),
                      0);

        const auto& headingGlyph = heading.front();
        const auto& itemGlyph = item.front();
        EXPECT_FLOAT_EQ(headingGlyph.font.getHeight(), itemGlyph.font.getHeight());
        EXPECT_EQ(headingGlyph.font.isBold(), itemGlyph.font.isBold());
        EXPECT_EQ(headingGlyph.font.getTypefaceName(), itemGlyph.font.getTypefaceName());
        EXPECT_NEAR(contrast(headingGlyph.colour, scheme.panel), contrast(itemGlyph.colour, scheme.panel), 0.01)
            << headingGlyph.colour.toDisplayString(true) << " beside " << itemGlyph.colour.toDisplayString(true)
            << " on " << scheme.panel.toDisplayString(true);
    }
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
