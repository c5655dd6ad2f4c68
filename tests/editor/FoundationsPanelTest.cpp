// Renders one panel with every drawing piece of the editor's foundations, in a dark and a light scheme,
// and writes it as a PNG beside the test runner (build/tests/pictures/) to be looked at. The checks here
// only make sure the picture is really drawn; what it looks like is judged by eye.
#include "BinaryData.h"
#include "controls/ScreenGlass.h"
#include "gui/PaintHelpers.h"
#include "gui/WumpFonts.h"
#include "gui/WumpLnF.h"

#include <gtest/gtest.h>

namespace
{
// Width of one scheme's half of the sheet, in logical units before any render scale.
constexpr int panelWidth = 720;
// Tall enough for the glass grid: its last row starts at y = 560 + 2 × 180 = 920 and adds 14 + 325
// × 0.5 ≈ 177, ending near 1097.
constexpr int panelHeight = 1110;
constexpr int detailHeight = 550; // the controls above the glasses, drawn again at twice the size

// The text is placed in a fixed 300 × 12 box and is not shortened with an ellipsis when it
// overflows.
void caption(juce::Graphics& g, const Scheme& s, const juce::String& text, float x, float y)
{
    g.setColour(s.dim);
    g.setFont(getUiFont(9.0f, juce::Font::plain));
    g.drawText(text, juce::Rectangle<float>(x, y, 300.0f, 12.0f), juce::Justification::centredLeft, false);
}

// The components here have no parent, so the origin is moved to each one's position before it
// paints in its own local coordinates. The saved state undoes that move afterwards.
void paintComponentAt(juce::Graphics& g, juce::Component& c)
{
    juce::Graphics::ScopedSaveState saved(g);
    g.setOrigin(c.getPosition());
    c.paintEntireComponent(g, false);
}

// All positions are fixed logical coordinates in the left part of the panel. The scale comes from
// the transform renderPanel has already applied.
void drawFonts(juce::Graphics& g, const Scheme& s)
{
    caption(g, s, "fonts: display 26 / ui 13 / ui bold 11 / logo 18", 10, 8);
    g.setColour(s.text);
    g.setFont(getDisplayFont(26.0f));
    g.drawText("WUMP 127 +6.0 dB 48% 1/4", 10, 22, 330, 30, juce::Justification::centredLeft, false);
    g.setFont(getUiFont(13.0f, juce::Font::plain));
    g.drawText("Space Grotesk tooltips and menus", 10, 54, 330, 18, juce::Justification::centredLeft, false);
    g.setFont(getUiFontBold(11.0f));
    g.setColour(s.primary);
    g.drawText("MIX 100%  DRY -INF", 10, 72, 200, 16, juce::Justification::centredLeft, false);
    g.setFont(getLogoFont(18.0f));
    g.setColour(s.text);
    g.drawText("Copper Moss", 200, 70, 140, 22, juce::Justification::centredLeft, false);
}

// The shadow cache is created in renderPanel and passed in, so it lives for one whole panel
// render.
void drawShapes(juce::Graphics& g, const Scheme& s, PathShadowCache& shadow)
{
    caption(g, s, "chamfers, alpha gradient, glow, cached shadow", 360, 8);
    g.setColour(s.panel);
    // The same chamfered path is filled and then stroked, so its outline can be seen against its
    // fill.
    g.fillPath(makeChamferedRect({360, 24, 100, 60}, 12, 0, 12, 0));
    g.setColour(s.panelAccent);
    g.strokePath(makeChamferedRect({360, 24, 100, 60}, 12, 0, 12, 0), juce::PathStrokeType(1.0f));
    g.setColour(s.secondary);
    g.strokePath(makeChamferedRect({372, 36, 76, 36}, 3, 8, 3, 8), juce::PathStrokeType(1.0f));

    g.setGradientFill(makeVerticalAlphaGradient({470, 24, 40, 60}, s.primary, 0.6f));
    g.fillRect(470.0f, 24.0f, 40.0f, 60.0f);

    juce::Path star;
    star.addStar({555, 54}, 5, 10, 22);
    drawPathGlow(g, star, s.primary, 60.0f, 1.0f);
    g.setColour(s.primary);
    g.fillPath(star);

    juce::Path disc;
    disc.addEllipse(615, 30, 48, 48);
    // The shadow is offset 6 units downwards and drawn before the disc, so the disc covers all of
    // it except its lower edge.
    drawCachedPathShadow(shadow, g, disc, juce::Colours::black.withAlpha(0.8f), {0, 6}, {0.0f, 0.0f});
    g.setColour(s.panelAccent);
    g.fillPath(disc);
}

void drawKeys(juce::Graphics& g, const Scheme& s)
{
    caption(g, s, "key caps: idle / hover / pressed; lit keys: off / hover / half / on / on in fxAccent", 10, 100);
    drawKeyCap(g, {10, 116, 60, 26}, s, 0.0f, false);
    drawKeyCap(g, {80, 116, 60, 26}, s, 1.0f, false);
    drawKeyCap(g, {150, 116, 60, 26}, s, 1.0f, true);

    // ons and hovers are read pairwise per key: off, hovered, half on, on, and on while hovered.
    // Only the last key gets the fxAccent colour.
    const float ons[] = {0.0f, 0.0f, 0.5f, 1.0f, 1.0f};
    const float hovers[] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 5; ++i)
        drawLitKey(g, {240.0f + (float)i * 84.0f, 116.0f, 64.0f, 24.0f}, s, ons[i], hovers[i],
                   i == 4 ? s.fxAccent : juce::Colours::transparentBlack);

    // A large one to see the bevel and face.
    drawLitKey(g, {10, 156, 120, 48}, s, 1.0f, 1.0f, juce::Colours::transparentBlack);
    drawLitKey(g, {140, 156, 120, 48}, s, 0.0f, 0.0f, juce::Colours::transparentBlack);
}

void drawTexts(juce::Graphics& g, const Scheme& s)
{
    caption(g, s, "sheared 0 / 15 deg; skewed glow; skewed with shadow; blurred path", 280, 150);
    drawShearedText(g, "DRIVE", {280, 164, 80, 30}, getDisplayFont(22.0f), s, s.text, 0.0f);
    drawShearedText(g, "DRIVE", {360, 164, 80, 30}, getDisplayFont(22.0f), s, s.text, 15.0f);

    drawSkewedTextGlow(g, "WUMP", {450, 160, 120, 40}, getDisplayFont(30.0f), s.primary, 15.0f, 0.9f,
                       juce::Justification::centred);
    g.setColour(s.text);
    g.setFont(getDisplayFont(30.0f));
    {
        juce::Graphics::ScopedSaveState saved(g);
        // Shears x by tan(-15°) × y and shifts it back by tan(15°) × 180, so the shear is zero at
        // y = 180, the middle of the 160..200 text box. At y = 160 the text moves about +5.4
        // units, and at y = 200 about -5.4. The plain text lands on the glow drawn just before it.
        g.addTransform(juce::AffineTransform(1, std::tan(-15.0f * juce::MathConstants<float>::pi / 180.0f),
                                             -std::tan(-15.0f * juce::MathConstants<float>::pi / 180.0f) * 180.0f, 0, 1,
                                             0));
        g.drawText("WUMP", juce::Rectangle<float>(450, 160, 120, 40), juce::Justification::centred, false);
    }

    drawSkewedTextWithShadow(g, "WUMP", {580, 160, 130, 44}, getDisplayFont(34.0f), s, s.text, s.primary, 15.0f, 3, 3,
                             0.45f, 4, juce::Justification::centred);

    juce::Path spark;
    spark.addEllipse(300, 212, 16, 16);
    spark.addRectangle(330, 216, 60, 6);
    // The same path is blurred twice: a wide pass in fxAccent, then a narrower one in the text
    // colour on top.
    drawBlurredPath(g, spark, s.fxAccent, 7.0f, 0.33f, juce::Graphics::lowResamplingQuality);
    drawBlurredPath(g, spark, s.text, 3.0f, 0.33f, juce::Graphics::lowResamplingQuality);
}

void drawWidgets(juce::Graphics& g, const Scheme& s, WumpLnF& lnf)
{
    caption(g, s, "toggles, text button, scroll bars", 10, 214);
    // Each widget uses the panel's look-and-feel, and only its own state differs: on, off, or
    // disabled.
    juce::ToggleButton on("Tooltips"), off("Oversampling"), disabled("Disabled");
    for (auto* b : {&on, &off, &disabled})
        b->setLookAndFeel(&lnf);
    on.setToggleState(true, juce::dontSendNotification);
    disabled.setEnabled(false);
    on.setBounds(10, 230, 120, 20);
    off.setBounds(10, 252, 120, 20);
    disabled.setBounds(10, 274, 120, 20);
    for (auto* b : {&on, &off, &disabled})
        paintComponentAt(g, *b);

    juce::TextButton text("SAVE");
    text.setLookAndFeel(&lnf);
    text.setBounds(140, 232, 80, 26);
    paintComponentAt(g, text);

    juce::ScrollBar vertical(true), horizontal(false);
    for (auto* bar : {&vertical, &horizontal})
    {
        bar->setLookAndFeel(&lnf);
        bar->setRangeLimits(0.0, 100.0);
        // A thumb covering 20..40 of 0..100. Auto-hide is turned off so the bars are painted
        // whatever their range.
        bar->setCurrentRange(20.0, 40.0);
        bar->setAutoHide(false);
    }
    vertical.setBounds(240, 230, 10, 70);
    horizontal.setBounds(260, 290, 120, 10);
    paintComponentAt(g, vertical);
    paintComponentAt(g, horizontal);

    // The look-and-feel pointers are cleared before these locals go out of scope.
    for (auto* c : std::initializer_list<juce::Component*>{&on, &off, &disabled, &text, &vertical, &horizontal})
        c->setLookAndFeel(nullptr);
}

void drawMenu(juce::Graphics& g, const Scheme& s, WumpLnF& lnf)
{
    caption(g, s, "popup menu", 400, 214);

    struct Item
    {
        const char* text;
        bool separator, header, active, highlighted, ticked;
    };
    // Each row's fields are read in declaration order: separator, header, active, highlighted,
    // ticked.
    const Item items[] = {{"Themes", false, true, true, false, false},
                          {"RELAY", false, false, true, false, false},
                          {"Moss", false, false, true, true, false},
                          {"Prism", false, false, true, false, true},
                          {"", true, false, true, false, false},
                          {"Visual effects", false, false, true, false, true},
                          {"Open presets folder", false, false, false, false, false}};

    int width = 0, height = 0;
    std::vector<juce::Rectangle<int>> rows;
    for (const auto& item : items)
    {
        int w = 0, h = 0;
        // A header is measured as a section header and every other row as a menu item. Rows are
        // stacked downwards, and the widest row sets the width.
        if (item.header)
            lnf.getIdealPopupMenuSectionHeaderSize(item.text, 0, w, h);
        else
            lnf.getIdealPopupMenuItemSize(item.text, item.separator, 0, w, h);
        rows.emplace_back(0, height, w, h);
        width = juce::jmax(width, w);
        height += h;
    }

    juce::Graphics::ScopedSaveState saved(g);
    g.setOrigin(400, 230);
    // The background gets 12 extra units of width and 8 of height. The next setOrigin moves
    // relative to the current origin, to 406, 234, so the rows sit centred in that margin.
    lnf.drawPopupMenuBackground(g, width + 12, height + 8);
    g.setOrigin(6, 4);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& item = items[i];
        // Every row is stretched to the widest row's width, so highlights and separators line up.
        const auto row = rows[i].withWidth(width);
        if (item.header)
            lnf.drawPopupMenuSectionHeader(g, row, item.text);
        else
            lnf.drawPopupMenuItem(g, row, item.separator, item.active, item.highlighted, item.ticked, false, item.text,
                                  {}, nullptr, nullptr);
    }
}

void drawTooltipSample(juce::Graphics& g, const Scheme& s, WumpLnF& lnf)
{
    caption(g, s, "tooltip (sized by the look-and-feel for a mouse in the upper left)", 300, 456);
    const juce::String tip = "WUMP - Wumpen your sound. Drag to set the amount; double-click resets it to the "
                             "preset's value.";
    // The mouse is at 0, 0 inside a 1000 × 1000 area. Only the size of the bounds is used; the
    // tooltip is then painted at 300, 470.
    const auto bounds = lnf.getTooltipBounds(tip, {0, 0}, {0, 0, 1000, 1000});
    juce::Graphics::ScopedSaveState saved(g);
    g.setOrigin(300, 470);
    lnf.drawTooltip(g, tip, bounds.getWidth(), bounds.getHeight());
}

void drawDrawings(juce::Graphics& g, const Scheme& s)
{
    caption(g, s, "knob.svg and the mark as embedded (mark recoloured white -> text)", 10, 310);
    if (auto knob = juce::Drawable::createFromImageData(BinaryData::knob_svg, BinaryData::knob_svgSize))
        knob->drawWithin(g, {10, 324, 120, 124}, juce::RectanglePlacement::centred, 1.0f);
    if (auto mark = juce::Drawable::createFromImageData(BinaryData::coppermossmarkwhite_svg,
                                                        BinaryData::coppermossmarkwhite_svgSize))
    {
        // The mark is drawn twice: once in a 120-unit box, and once in a 23-unit box at 0.72
        // opacity beside the logo text drawn at 440.
        mark->replaceColour(juce::Colours::white, s.text);
        mark->drawWithin(g, {140, 324, 120, 120}, juce::RectanglePlacement::centred, 1.0f);
        mark->drawWithin(g, {270, 324, 23, 23}, juce::RectanglePlacement::centred, 0.72f);
    }
    g.setFont(getLogoFont(13.8f));
    g.setColour(s.text.withAlpha(0.72f));
    g.drawText("Copper Moss", 298, 324, 90, 23, juce::Justification::centredLeft, false);
}

void drawGlasses(juce::Graphics& g, const Scheme& s)
{
    // Each style over a mock of the advanced panel's two screens, at two thirds of its size.
    for (int style = 1; style <= 5; ++style)
    {
        // Two columns and three rows: style 5 gives col 0 and row 2, so x = 10 and y = 920.
        const int col = (style - 1) % 2, row = (style - 1) / 2;
        const int x = 10 + col * 355, y = 560 + row * 180;
        caption(g, s, "glass style " + juce::String(style), (float)x, (float)y);

        juce::Graphics::ScopedSaveState saved(g);
        g.setOrigin(x, y + 14);
        // At scale 0.5, the 700 × 325 mock takes 350 × 162.5 units, which fits the 355-unit column
        // step and the 180-unit row step.
        g.addTransform(juce::AffineTransform::scale(0.5f));
        g.setColour(s.panel);
        g.fillRect(0, 0, 700, 325);
        g.setColour(s.bg);
        g.fillPath(makeChamferedRect({6, 6, 158, 150}, 3, 3, 3, 3));
        // The two screen rectangles match the areas handed to the glass at 472, so the glass
        // shapes line up with them.
        g.fillPath(makeChamferedRect({169, 6, 432, 150}, 3, 3, 3, 3));
        g.setColour(s.primary);
        juce::Path curve;
        curve.startNewSubPath(175, 110);
        curve.cubicTo(260, 40, 400, 150, 595, 70);
        g.strokePath(curve, juce::PathStrokeType(2.0f));

        ScreenGlass glass;
        glass.setBounds(0, 0, 700, 325);
        glass.setScheme(&s);
        glass.setStyle(style);
        glass.setScreenAreas({{6, 6, 158, 150, 3}, {169, 6, 432, 150, 3}});
        glass.paintEntireComponent(g, false);
    }
}

juce::Image renderPanel(const Scheme& s, float scale, int height)
{
    // The image is sized in pixels as the logical size times the scale and starts cleared. The
    // transform below lets every draw function keep using logical coordinates.
    juce::Image image(juce::Image::ARGB, juce::roundToInt(panelWidth * scale), juce::roundToInt(height * scale), true);
    juce::Graphics g(image);
    g.fillAll(s.bg);
    g.addTransform(juce::AffineTransform::scale(scale));

    WumpLnF lnf;
    // The look-and-feel keeps a pointer to the scheme, which the caller owns for the whole render.
    lnf.scheme = &s;
    drawFonts(g, s);
    PathShadowCache shadow;
    drawShapes(g, s, shadow);
    drawKeys(g, s);
    drawTexts(g, s);
    drawWidgets(g, s, lnf);
    drawMenu(g, s, lnf);
    drawTooltipSample(g, s, lnf);
    // At detailHeight 550, nothing from y = 560 downwards is inside the image, so the detail
    // renders leave out the glasses.
    drawDrawings(g, s);
    drawGlasses(g, s);
    return image;
}

// The top-left quarter of each glass style at full size, where the edge shades, the top line and the
// screens' outlines meet.
juce::Image renderGlassCorners(const Scheme& s)
{
    // Two columns of 350 and three rows of 170 pixels, one cell per style.
    juce::Image image(juce::Image::ARGB, 700, 3 * 170, true);
    juce::Graphics g(image);
    g.fillAll(s.bg);
    for (int style = 1; style <= 5; ++style)
    {
        juce::Graphics::ScopedSaveState saved(g);
        // Style 4 gives col 1 and row 1, so its cell starts at 350, 170. The clip keeps the
        // top-left 345 × 165 of the full-size 700 × 325 glass.
        g.setOrigin(((style - 1) % 2) * 350, ((style - 1) / 2) * 170);
        g.reduceClipRegion(0, 0, 345, 165);
        g.setColour(s.panel);
        g.fillRect(0, 0, 700, 325);
        g.setColour(s.bg);
        g.fillPath(makeChamferedRect({6, 6, 158, 150}, 3, 3, 3, 3));
        g.fillPath(makeChamferedRect({169, 6, 432, 150}, 3, 3, 3, 3));

        ScreenGlass glass;
        glass.setBounds(0, 0, 700, 325);
        glass.setScheme(&s);
        glass.setStyle(style);
        glass.setScreenAreas({{6, 6, 158, 150, 3}, {169, 6, 432, 150, 3}});
        glass.paintEntireComponent(g, false);
        caption(g, s, "style " + juce::String(style), 20, 140);
    }
    return image;
}

void writePng(const juce::Image& image, const juce::File& file)
{
    // The old file is deleted first, because a FileOutputStream on an existing file writes after
    // its end.
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE(png.writeImageToStream(image, out));
}

TEST(FoundationsPanel, RendersEveryPieceInADarkAndALightScheme)
{
    const auto& dark = getScheme(findSchemeIndex("MOSS"));
    const auto& light = getScheme(findSchemeIndex("PRISM"));

    // The two halves sit side by side, 720 pixels wide each. The Graphics is scoped so it is gone
    // before the pixels are read.
    juce::Image sheet(juce::Image::ARGB, 2 * panelWidth, panelHeight, true);
    {
        juce::Graphics g(sheet);
        g.drawImageAt(renderPanel(dark, 1.0f, panelHeight), 0, 0);
        g.drawImageAt(renderPanel(light, 1.0f, panelHeight), panelWidth, 0);
    }

    // Something beyond the background was drawn in both halves.
    int differing[2] = {0, 0};
    for (int half = 0; half < 2; ++half)
    {
        const auto bg = (half == 0 ? dark : light).bg;
        // Every third pixel in each direction is sampled: 240 × 370 = 88,800 samples per half, of
        // which more than 5000 must differ from the background.
        for (int y = 0; y < panelHeight; y += 3)
            for (int x = 0; x < panelWidth; x += 3)
                differing[half] += sheet.getPixelAt(half * panelWidth + x, y) != bg ? 1 : 0;
    }
    EXPECT_GT(differing[0], 5000);
    EXPECT_GT(differing[1], 5000);

    // The folder is created beside the test executable; creation also succeeds when the folder is
    // already there.
    const auto folder =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile("pictures");
    ASSERT_TRUE(folder.createDirectory());
    writePng(sheet, folder.getChildFile("editor-foundations.png"));
    // At scale 2 the detail images are 1440 × 1100 pixels.
    writePng(renderPanel(dark, 2.0f, detailHeight), folder.getChildFile("editor-foundations-dark-detail.png"));
    writePng(renderPanel(light, 2.0f, detailHeight), folder.getChildFile("editor-foundations-light-detail.png"));

    // 1400 pixels across, for the dark and light corner images at 700 each.
    juce::Image corners(juce::Image::ARGB, 1400, 3 * 170, true);
    {
        juce::Graphics g(corners);
        g.drawImageAt(renderGlassCorners(dark), 0, 0);
        g.drawImageAt(renderGlassCorners(light), 700, 0);
    }
    writePng(corners, folder.getChildFile("editor-foundations-glass-corners.png"));
}
} // namespace
