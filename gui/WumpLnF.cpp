/*
 * Paints scroll bars, toggle buttons, popup menus and tooltips in the colours of the scheme the
 * look-and-feel points at, and adds free helpers for sheared, glowing and blurred text and paths.
 * Every override reads its colours through currentScheme, so pointing scheme elsewhere recolours
 * the next paint. Menu items and headings share one font, one resting colour and one text column.
 * The sizing methods measure with the same layouts or fonts the draw methods use, so measured and
 * drawn text agree. Tooltip bounds and tooltip painting both come from makeTooltipLayout, with
 * matching 12 by 9 insets.
 */
#include "gui/WumpLnF.h"

#include "gui/BlurGrid.h"
#include "gui/DropShadowCache.h"
#include "gui/GuiCompat.h"
#include "gui/PaintNow.h"
#include "gui/PaintHelpers.h"
#include "gui/WumpFonts.h"

#include <cmath>

namespace
{
// Wrap width of a tooltip's text; with the 24 added around it, a tooltip is at most 364 wide
// before it is fitted to its parent area.
constexpr float tooltipMaxWidth = 340.0f;

// The popup menu and the tooltip share one look: a chamfered panel with a thin accent edge.
void paintFramedPanel(juce::Graphics& g, const juce::Path& shape, const Scheme& s)
{
    // Filled first and stroked after, so the accent edge lies over the fill; a shape the size of
    // the window shows only the inner half of the 1 px stroke.
    g.setColour(s.panel);
    g.fillPath(shape);
    g.setColour(s.panelAccent);
    g.strokePath(shape, juce::PathStrokeType(1.0f));
}

// Lays the text into the area on at most one line (the last argument of addFittedText) and turns
// its glyphs into a path, so shadows and glows can be rendered from the text's outline.
juce::Path fittedTextPath(const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                          juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification, 1);
    juce::Path path;
    glyphs.createPath(path);
    return path;
}

// The alpha is clamped into 0..1, so a scaled level above 1 gives an opaque colour rather than an
// out-of-range alpha.
juce::Colour alphaOf(juce::Colour c, float alpha)
{
    return c.withAlpha(juce::jlimit(0.0f, 1.0f, alpha));
}

// A square turned 45 degrees: its corners lie halfDiagonal above, right of, below and left of the
// centre, so 2.5 gives a marker 5 px across.
juce::Path diamond(float cx, float cy, float halfDiagonal)
{
    juce::Path p;
    p.startNewSubPath(cx, cy - halfDiagonal);
    p.lineTo(cx + halfDiagonal, cy);
    p.lineTo(cx, cy + halfDiagonal);
    p.lineTo(cx - halfDiagonal, cy);
    p.closeSubPath();
    return p;
}

// Rounded up so a width never falls below the measured text: 57.2 becomes 58.
int ceilWidth(const juce::Font& font, const juce::String& text)
{
    return (int)std::ceil(cmz::compat::stringWidth(font, text));
}

// A menu's items and its headings share one font, so a heading reads as clearly as the items below it.
juce::Font menuTextFont()
{
    return getUiFont(11.0f, juce::Font::bold);
}

// The text of an item at rest (enabled, neither ticked nor highlighted), which a heading shares.
juce::Colour restingMenuText(const Scheme& s)
{
    // An alpha of 217 out of 255 is about 85 percent opacity.
    return s.text.withAlpha((juce::uint8)217);
}

// A heading's text begins where the items' text begins (right of their marker) and keeps the margin right of it
// that an item keeps for its arrow. A long heading wraps within headingTextWidth rather than stretching the menu
// across the screen; headingPadding stands above and below its lines.
constexpr int menuTextLeft = 25;
// This follows from the item's geometry. Inner starts 3 in, and the text starts 12 + 10 further,
// at 25. The text area is width - 6 - 24 - 10 = width - 40 wide, so an item measured as text width
// + 40 fits its text exactly.
constexpr int menuTextMargins = 40;
constexpr float headingTextWidth = 300.0f;
constexpr int headingPadding = 6;

// Measuring and drawing both build the heading here, differing only in colour, which does not
// change where lines break.
juce::TextLayout headingLayout(const juce::String& text, juce::Colour colour, float width)
{
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::topLeft);
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.append(text, menuTextFont(), colour);

    juce::TextLayout layout;
    layout.createLayout(attributed, width);
    return layout;
}
} // namespace

const Scheme& WumpLnF::currentScheme() const
{
    return scheme != nullptr ? *scheme : getScheme(0);
}

void WumpLnF::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                            int thumbStart, int thumbSize, bool isMouseOver, bool)
{
    const auto& s = currentScheme();
    g.setColour(s.bgAccent);
    g.fillRect(x, y, width, height);

    const float fx = (float)x, fy = (float)y, fw = (float)width, fh = (float)height;
    const float start = (float)thumbStart, size = (float)thumbSize;

    juce::Path thumb;
    if (isVertical)
    {
        // The gradient runs along the thumb from its start to its end, so the colours travel with
        // the thumb rather than the track.
        g.setGradientFill(juce::ColourGradient(s.primary, fx + 1, start, s.secondary, fx + 1, start + size, false));
        const float cx = fx + 1 + (fw - 2) / 2;
        const float top = start, bottom = start + size;
        thumb.startNewSubPath(cx, top);
        thumb.lineTo(fx + fw - 1, top + 6);
        thumb.lineTo(fx + fw - 1, bottom - 6);
        thumb.lineTo(cx, bottom);
        thumb.lineTo(fx + 1, bottom - 6);
        thumb.lineTo(fx + 1, top + 6);
        thumb.closeSubPath();
    }
    else
    {
        g.setGradientFill(juce::ColourGradient(s.primary, start, fy + 1, s.secondary, start + size, fy + 1, false));
        thumb.addRectangle(start, fy + 1, size, fh - 2);
    }

    g.fillPath(thumb);
    // Hover brightens the thumb by filling the same path again in white at 0x26 (about 15 percent)
    // over the gradient.
    if (isMouseOver)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x26));
        g.fillPath(thumb);
    }
}

juce::Font WumpLnF::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // The font is 0.52 of the button height, capped at 15: a 24 px button gets 12.48, and any
    // button from about 29 px up gets 15.
    return getDisplayFont(juce::jmin(0.52f * (float)buttonHeight, 15.0f));
}

void WumpLnF::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto& s = currentScheme();
    const float height = (float)button.getHeight();
    // The box is square, at most 16, and centred vertically at the left edge: a 24 px button gets
    // a 16 box starting at y 4.
    const float e = juce::jmin(height, 16.0f);
    const juce::Rectangle<float> box(0.0f, (height - e) / 2, e, e);

    g.setGradientFill(makeVerticalAlphaGradient(box, s.panelAccent, highlighted ? 0.95f : 0.8f));
    g.drawRoundedRectangle(box, 2.0f, 1.2f);

    if (button.getToggleState())
    {
        // For a 16 box, the tick area is 7.04 square (4.48 trimmed per side) and t is 7.04. The
        // stroke runs from mid-left down to the bottom at 2.96 in, then up to the top-right
        // corner.
        const auto tickArea = box.reduced(0.28f * e);
        const float t = juce::jmax(0.0f, 0.44f * e);
        const float x0 = tickArea.getX(), y0 = tickArea.getY();
        juce::Path tick;
        tick.startNewSubPath(x0, y0 + t / 2);
        tick.lineTo(x0 + 0.42f * t, y0 + t);
        tick.lineTo(x0 + t, y0);
        g.setColour(s.primary);
        g.strokePath(tick, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Enabled text is dim, moved halfway towards the text colour when highlighted; disabled text
    // is dim at half its alpha.
    const auto textColour = button.isEnabled() ? s.dim.interpolatedWith(s.text, highlighted ? 0.5f : 0.0f)
                                               : s.dim.withMultipliedAlpha(0.5f);
    g.setColour(textColour);
    g.setFont(getUiFont(12.0f, juce::Font::plain));
    const float textX = e + 8;
    g.drawText(button.getButtonText(),
               juce::Rectangle<float>(textX, 0.0f, juce::jmax(0.0f, (float)button.getWidth() - textX), height),
               juce::Justification::centredLeft, true);
}

void WumpLnF::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const auto& s = currentScheme();
    paintFramedPanel(g, makeChamferedRect({0.0f, 0.0f, (float)width, (float)height}, 2.0f, 10.0f, 2.0f, 10.0f), s);
}

void WumpLnF::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto& s = currentScheme();
    // Inset 3 on each side and 1.5 top and bottom, clamped at zero so a row smaller than the
    // insets gives an empty rectangle rather than a negative one.
    const juce::Rectangle<float> inner((float)area.getX() + 3.0f, (float)area.getY() + 1.5f,
                                       juce::jmax(0.0f, (float)area.getWidth() - 6.0f),
                                       juce::jmax(0.0f, (float)area.getHeight() - 3.0f));

    if (isSeparator)
    {
        // A separator is a 1 px bar, 90 percent of the inner width and centred both ways;
        // returning here skips the marker and text.
        const float barWidth = 0.9f * inner.getWidth();
        g.setColour(s.panelAccent);
        g.fillRect(inner.getX() + (inner.getWidth() - barWidth) / 2, inner.getY() + (inner.getHeight() - 1) / 2,
                   barWidth, 1.0f);
        return;
    }

    if (isHighlighted)
    {
        g.setColour(s.panelAccent);
        g.fillPath(makeChamferedRect(inner, 6.0f, 2.0f, 6.0f, 2.0f));
    }

    // Every item carries the diamond 12 into the row: filled in the primary colour when ticked,
    // outlined otherwise.
    const auto marker = diamond(inner.getX() + 12, inner.getCentreY(), 2.5f);
    if (isTicked)
    {
        g.setColour(s.primary);
        g.fillPath(marker);
    }
    else
    {
        g.setColour(isHighlighted ? s.text.withAlpha((juce::uint8)178) : s.dim);
        g.strokePath(marker, juce::PathStrokeType(1.0f));
    }

    // u keeps 12 on the left for the marker and 12 on the right for the chevron; the text moves a
    // further 10 right when there is room.
    const float u = juce::jmax(0.0f, inner.getWidth() - 24.0f);
    const float shift = juce::jmin(u, 10.0f);
    const juce::Rectangle<float> textArea(inner.getX() + 12 + shift, inner.getY(), u - shift, inner.getHeight());

    // Ticked wins over highlighted, highlighted over active, and an inactive item is dim; the
    // chevron below strokes in this same colour.
    g.setColour(isTicked ? s.primary : isHighlighted ? s.text : isActive ? restingMenuText(s) : s.dim);
    g.setFont(menuTextFont());
    // Drawn in capitals, the form getIdealPopupMenuItemSize measures; without ellipses, text wider
    // than its area is cut at the edge.
    g.drawText(text.toUpperCase(), textArea, juce::Justification::centredLeft, false);

    // A submenu's chevron, in the text's colour, in the margin right of the text.
    if (hasSubMenu && inner.getWidth() >= 24.0f)
    {
        const auto x = inner.getRight() - 8.0f;
        const auto y = inner.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath(x - 1.5f, y - 3.0f);
        chevron.lineTo(x + 1.5f, y);
        chevron.lineTo(x - 1.5f, y + 3.0f);
        g.strokePath(chevron, juce::PathStrokeType(1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    }
}

void WumpLnF::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name)
{
    // Wrapped as it was measured: at the measured width the lines break where they broke then.
    const auto width = juce::jmin(headingTextWidth, (float)juce::jmax(0, area.getWidth() - menuTextMargins));
    // The heading starts 25 in, the column of the items' text, and 6 down. Its top-left
    // justification keeps it there whatever height the menu gives the row.
    headingLayout(name, restingMenuText(currentScheme()), width)
        .draw(g, {(float)(area.getX() + menuTextLeft), (float)(area.getY() + headingPadding), width,
                  (float)juce::jmax(0, area.getHeight() - headingPadding)});
}

void WumpLnF::preparePopupMenuWindow(juce::Component& window)
{
    // Called as the window is made, before it shows: painted once the opening is over (the window shown, its items
    // placed), which is before the window's next frame.
    juce::MessageManager::callAsync(
        [shown = juce::Component::SafePointer<juce::Component>(&window)]
        {
            // The SafePointer reads null if the menu window is deleted before the queued call
            // runs, so a menu closed within the same event is never painted.
            if (shown != nullptr)
                paintnow::paintAndSend(*shown);
        });
}

void WumpLnF::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardItemHeight,
                                        int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // A separator is 50 wide and half the standard height, or 8 when none is given (0 or
        // below, as with the -1 request).
        idealWidth = 50;
        idealHeight = standardItemHeight > 0 ? standardItemHeight / 2 : 8;
        return;
    }
    // Measured in capitals, as the item draws it: measured as written, a long lower-case label would be
    // cut off at the right edge of its row.
    idealWidth = ceilWidth(menuTextFont(), text.toUpperCase()) + menuTextMargins;
    // Below 1 means no standard height, so an item falls back to 26.
    idealHeight = standardItemHeight >= 1 ? standardItemHeight : 26;
}

void WumpLnF::getIdealPopupMenuSectionHeaderSize(const juce::String& text, int, int& idealWidth, int& idealHeight)
{
    const auto layout = headingLayout(text, juce::Colours::black, headingTextWidth);
    // For example, a layout of 180.3 by 13.2 gives 181 + 40 = 221 wide and 14 + 12 = 26 tall.
    idealWidth = (int)std::ceil(layout.getWidth()) + menuTextMargins;
    idealHeight = (int)std::ceil(layout.getHeight()) + 2 * headingPadding;
}

void WumpLnF::getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator, int standardItemHeight,
                                                   int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&)
{
    // Only a non-separator asking with height -1 takes the reverse sizing below; every other
    // request is sized as a plain item.
    if (isSeparator || standardItemHeight != -1)
    {
        getIdealPopupMenuItemSize(text, isSeparator, standardItemHeight, idealWidth, idealHeight);
        return;
    }

    int width = 0, height = 0;
    getIdealPopupMenuSectionHeaderSize(text, standardItemHeight, width, height);
    // The caller adds a quarter of the width and half of the height: ask for the least that reaches them.
    idealWidth = (width * 4 + 4) / 5;
    // Integer division drops fractions, so the estimate is walked up until it plus a quarter
    // reaches the width: for 221, 177 + 44 = 221 stops at once.
    while (idealWidth + idealWidth / 4 < width)
        ++idealWidth;
    // The same for height: 26 gives 18, and 18 + 9 = 27, so the header can end a pixel larger than
    // measured but never smaller.
    idealHeight = (height * 2 + 2) / 3;
    while (idealHeight + idealHeight / 2 < height)
        ++idealHeight;
}

juce::TextLayout makeTooltipLayout(const juce::String& text, juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::topLeft);
    attributed.setWordWrap(juce::AttributedString::byWord);
    // The text is the plain UI font at 15, wrapped by word at tooltipMaxWidth, so a short tip is
    // only as wide as its text.
    attributed.append(text, getUiFont(15.0f, juce::Font::plain), colour);

    juce::TextLayout layout;
    layout.createLayout(attributed, tooltipMaxWidth);
    return layout;
}

juce::Rectangle<int> WumpLnF::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea)
{
    const auto layout = makeTooltipLayout(tipText, juce::Colours::black);
    // The 24 and 18 are the 12 and 9 that drawTooltip leaves on each side of the text.
    const int w = (int)std::ceil(layout.getWidth()) + 24;
    const int h = (int)std::ceil(layout.getHeight()) + 18;

    // The tip goes to the side away from the nearer edge. With a parent at x 0 and width 1920, a
    // pointer at x 1500 puts it at 1500 - w - 14; below the centre, it sits 8 above the pointer.
    const int x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - w - 14 : screenPos.x + 14;
    const int y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - h - 8 : screenPos.y + 8;
    // Anything still past the parent's edge is moved back inside it.
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void WumpLnF::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& s = currentScheme();
    paintFramedPanel(g, makeChamferedRect({0.0f, 0.0f, (float)width, (float)height}, 2.0f, 6.0f, 2.0f, 6.0f), s);

    // Laid out again with the scheme's text colour; the black used for measuring gives the same
    // lines, so text and bounds agree.
    makeTooltipLayout(text, s.text)
        .draw(g, {12.0f, 9.0f, juce::jmax(0.0f, (float)width - 24.0f), juce::jmax(0.0f, (float)height - 18.0f)});
}

void drawSkewedTextGlow(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                        const juce::Font& font, juce::Colour colour, float skewDegrees, float level,
                        juce::Justification justification)
{
    if (level <= 0.001f)
        return;

    auto path = fittedTextPath(text, area, font, justification);
    // The path gets the same shearAbout transform drawSkewedTextWithShadow puts on its Graphics,
    // so with the same area, font and skew, glow and text line up.
    path.applyTransform(shearAbout(area.getCentreY(), skewDegrees));

    // Three layers run from wide to tight: radius 16 at the full level, 8 at 0.9 and 3 at 0.7. A
    // level of 0.5 gives alphas 0.5, 0.45 and 0.35, all centred on the glyphs.
    drawCachedDropShadow(g, path, alphaOf(colour, level), 16, {0, 0});
    drawCachedDropShadow(g, path, alphaOf(colour, 0.9f * level), 8, {0, 0});
    drawCachedDropShadow(g, path, alphaOf(colour, 0.7f * level), 3, {0, 0});
}

void drawSkewedTextWithShadow(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                              const juce::Font& font, const Scheme& scheme, juce::Colour textColour,
                              juce::Colour offsetColour, float skewDegrees, float dx, float dy, float shadowAlpha,
                              int shadowRadius, juce::Justification justification)
{
    // Restores the transform, font and colour on return, so the shear reaches none of the caller's
    // later drawing.
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(shearAbout(area.getCentreY(), skewDegrees));
    g.setFont(font);

    // The offset copy comes first, so the shadow and the main text cover it.
    g.setColour(offsetColour);
    g.drawText(text, area.translated(dx, dy), justification, false);

    // The shadow path is built unsheared but drawn under the Graphics shear, so it leans with the
    // text; its radius is at least 1 and its offset 1, 1.
    if (!isLightScheme(scheme))
        drawCachedDropShadow(g, fittedTextPath(text, area, font, justification),
                             alphaOf(juce::Colours::black, shadowAlpha), juce::jmax(1, shadowRadius), {1, 1});

    g.setColour(textColour);
    g.drawText(text, area, justification, false);
}

void drawBlurredPath(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float radius, float renderScale,
                     juce::Graphics::ResamplingQuality quality)
{
    const auto grid = BlurGrid::of(path, radius, renderScale);
    // A blur grid judged too small draws nothing; this is decided before any image is made.
    if (grid.isTooSmall())
        return;

    const int width = grid.width, height = grid.height;
    const float left = grid.left, top = grid.top;
    // The mask is single-channel and cleared, so only the filled path carries alpha.
    juce::Image mask(juce::Image::SingleChannel, width, height, true);
    {
        juce::Graphics mg(mask);
        mg.setColour(juce::Colours::white);
        // The path is moved to the grid's origin, then scaled into mask pixels: at renderScale
        // 0.5, a 40-unit shape fills 20 pixels.
        mg.fillPath(path, juce::AffineTransform::translation(-left, -top).scaled(renderScale));
    }
    // The blur radius is in mask pixels: radius 12 at scale 0.5 blurs by 6, and never by less than
    // 1.
    cmz::compat::applySingleChannelBoxBlur(mask, juce::jmax(1, juce::roundToInt(radius * renderScale)));

    g.setImageResamplingQuality(quality);
    g.setColour(colour);
    // JUCE resamples a transformed mask over the whole clip; clipped to the mask's area it touches only that.
    juce::Graphics::ScopedSaveState saved(g);
    // The clip covers the mask's area in the caller's units, the mask size divided back by
    // renderScale, rounded outward to whole pixels.
    g.reduceClipRegion(juce::Rectangle<float>(left, top, (float)width / renderScale, (float)height / renderScale)
                           .getSmallestIntegerContainer());
    // This reverses the earlier scaling and translation, and fills the mask's alpha with the
    // current colour.
    g.drawImageTransformed(mask, juce::AffineTransform::scale(1.0f / renderScale).translated(left, top), true);
}
