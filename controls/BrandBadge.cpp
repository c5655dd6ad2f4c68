/*
 * Builds and draws the maker badge. The mark is parsed from embedded SVG text. For one scheme,
 * some of its parts are first recoloured by plain text substitution, and then every remaining
 * pure-white part is tinted. `paint` draws the mark in a square on the left and the name to its
 * right, at a strength that rises while hovered or bypassed. Clicks only call owner-supplied
 * callbacks: `onClick` for the left button and `openWebPage` for the right. The constructor builds
 * the logo for scheme 0 because `scheme` is still null, so the owner calls `refreshLogo` after
 * setting a scheme.
 */
#include "controls/BrandBadge.h"

#include "gui/GuiCompat.h"
#include "gui/WumpFonts.h"
#include "gui/WumpTypefaces.h"
#include "BinaryData.h"

namespace
{
// One recolouring rule. A path is found by the tail of its coordinate data plus the attribute text
// that follows its closing quote, so the substitution touches only that element.
struct MarkRecolour
{
    const char* pathEnd;
    const char* attributes;
    int colour; // 0 the scheme's primary, 1 its secondary, 2 the fixed grey
};

// Five parts of the mark, found by the end of their path data, that the "MOSS"
// scheme colours itself.
constexpr MarkRecolour markRecolours[] = {
    {"216 62, 206 64, 200 70 Z", "fill=\"#FFFFFF\"", 0},
    {"218 54, 218 38 Z", "fill=\"#FFFFFF\"", 1},
    {"210 44, 218 38", "fill=\"none\" stroke=\"#FFFFFF\"", 1},
    {"142 370, 105 318", "fill=\"none\" stroke=\"#FFFFFF\"", 2},
    {"378 148, 408 129", "fill=\"none\" stroke=\"#FFFFFF\"", 2},
};

// Masks off alpha and keeps the low 24 bits, then left-pads to six digits, since `toHexString`
// drops leading zeros: 0x0a0b0c gives "a0b0c", then "0a0b0c", then "0A0B0C".
juce::String hexRgb(juce::Colour c)
{
    return juce::String::toHexString(static_cast<int>(c.getARGB() & 0xffffffu)).paddedLeft('0', 6).toUpperCase();
}

const juce::String nameText{"Copper Moss"};
} // namespace

std::unique_ptr<juce::Drawable> createLogoDrawable(const Scheme& scheme, juce::Colour colour)
{
    // The SVG is edited as text before parsing, so each recolouring is a string replacement on
    // this copy.
    auto text = juce::String::fromUTF8(BinaryData::coppermossmarkwhite_svg, BinaryData::coppermossmarkwhite_svgSize);

    if (scheme.name == "MOSS")
    {
        const juce::Colour colours[] = {scheme.primary, scheme.secondary, juce::Colour(0xffb0b0ab)};
        for (const auto& row : markRecolours)
        {
            // The search key is path tail, closing quote, space and attributes, and only the
            // "#FFFFFF" inside that key is swapped. A key that is not present leaves the text as
            // it was, and other white parts stay white for the tint below.
            const auto found = juce::String(row.pathEnd) + "\" " + row.attributes;
            const auto replaced = found.replace("#FFFFFF", "#" + hexRgb(colours[row.colour]));
            text = text.replace(found, replaced);
        }
    }

    const auto utf8 = text.toRawUTF8();
    // A parse failure yields null, which is returned as is. `replaceColour` then turns only exact
    // white into `colour`, so parts recoloured above keep their scheme colours.
    auto drawable = juce::Drawable::createFromImageData(utf8, std::strlen(utf8));
    if (drawable != nullptr)
        drawable->replaceColour(juce::Colours::white, colour);
    return drawable;
}

bool isBypassOn(const juce::RangedAudioParameter* bypass)
{
    // A normalised value above one half counts as on; a null parameter reads as off.
    return bypass != nullptr && bypass->getValue() > 0.5f;
}

BrandBadge::BrandBadge()
{
    logo = createLogoDrawable(getScheme(0), getScheme(0).text);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // A click on a component that wants no keys would still hand the focus on to the first control that does.
    setMouseClickGrabsKeyboardFocus(false);
}

BrandBadge::~BrandBadge() = default;

void BrandBadge::refreshLogo()
{
    // Falls back to scheme 0 while no scheme is set, the same choice `paint` makes.
    const auto& s = scheme != nullptr ? *scheme : getScheme(0);
    logo = createLogoDrawable(s, s.text);
}

// The mark takes a square of side min(w, h), and the gap is min(leftover width, 0.22 h). For
// example, w 200 and h 40 give mark 40, gap 8.8, and a name area from x 48.8 that is 151.2 wide.
// When w ≤ h, the gap and name width are 0.
BrandBadge::Geometry BrandBadge::getGeometry() const
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float mark = juce::jmin(w, h);
    const float gap = juce::jmin(w - mark, 0.22f * h);
    return {mark, gap, {mark + gap, 0.0f, w - mark - gap, h}};
}

juce::Font BrandBadge::getNameFont() const
{
    // The name's font height is 0.6 of the name area's height; "Impact" is the fallback family
    // passed to `makeFont`.
    return makeFont(WumpTypefaces::getInstance()->logo, 0.6f * getGeometry().name.getHeight(), "Impact",
                    juce::Font::bold);
}

juce::Rectangle<float> BrandBadge::getTextBounds() const
{
    const auto geometry = getGeometry();
    const auto font = getNameFont();
    // The width is capped at the name area. The baseline is where vertically centred text sits:
    // top (h - ascent - descent)/2 plus ascent, which equals h/2 + (ascent - descent)/2.
    const float width = juce::jmin(cmz::compat::stringWidth(font, nameText), geometry.name.getWidth());
    const float baseline = static_cast<float>(getHeight()) / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f;
    return {geometry.name.getX(), 0.0f, width, baseline};
}

juce::String BrandBadge::getTooltip()
{
    // An unset `isBypassed` callback counts as not bypassed.
    if (isBypassed && isBypassed())
        return juce::String("BYPASSED - the plugin is passing audio through "
                            "untouched. Click to switch it back on. "
                            "Right-click opens ") +
               webAddress;
    return juce::String("BYPASS - click to bypass the whole plugin. Right-click opens ") + webAddress;
}

void BrandBadge::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void BrandBadge::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void BrandBadge::mouseUp(const juce::MouseEvent& event)
{
    const auto p = event.getPosition();
    // A release outside the badge does nothing, so a press dragged off and let go elsewhere
    // neither bypasses nor opens the page.
    if (p.x < 0 || p.y < 0 || p.x >= getWidth() || p.y >= getHeight())
        return;

    if (event.mods.isRightButtonDown())
    {
        // Through the framework's URL launcher with a fixed address: no shell, no
        // command line.
        if (openWebPage)
            openWebPage(juce::URL(webAddress));
        return;
    }
    if (onClick)
        onClick();
}

void BrandBadge::paint(juce::Graphics& g)
{
    const auto& s = scheme != nullptr ? *scheme : getScheme(0);
    // Full strength while hovered or bypassed, otherwise 0.72. The same value is the mark's
    // opacity and the name's alpha.
    const float strength = hovered || (isBypassed && isBypassed()) ? 1.0f : 0.72f;
    const auto geometry = getGeometry();
    const float h = static_cast<float>(getHeight());

    if (logo != nullptr)
        logo->drawWithin(g, {0.5f, 0.5f, juce::jmax(0.0f, geometry.mark - 1.0f), juce::jmax(0.0f, h - 1.0f)},
                         juce::RectanglePlacement::centred, strength);

    g.setColour(s.text.withAlpha(strength));
    g.setFont(getNameFont());
    // No ellipsis is used; a name wider than its area is simply clipped.
    g.drawText(nameText, geometry.name, juce::Justification::centredLeft, false);
}
