/*
 * Builds every painter font from the shared typeface set. When a face is null, it falls back to an
 * installed family by name, and both UI fonts add the same extra kerning.
 */
#include "gui/WumpFonts.h"

#include "gui/GuiCompat.h"
#include "gui/WumpTypefaces.h"

namespace
{
// The extra kerning factor is a fraction of the font height: at height 12, each glyph gains about
// 0.96 px of spacing.
constexpr float uiKerning = 0.08f;
}

juce::Font makeFont(juce::Typeface::Ptr typeface, float height, const juce::String& fallbackFamily, int styleFlags)
{
    if (typeface != nullptr)
        return cmz::compat::fontFromTypeface(typeface, height);
    return cmz::compat::fontFromFamily(fallbackFamily, height, styleFlags);
}

juce::Font getDisplayFont(float height)
{
    auto* typefaces = WumpTypefaces::getInstance();
    // Only the display font is enlarged, fallback included: a height of 20 asks for 21.2.
    return makeFont(typefaces->display, 1.06f * height, "Impact", juce::Font::bold);
}

juce::Font getUiFont(float height, int styleFlags)
{
    auto* typefaces = WumpTypefaces::getInstance();
    auto font = makeFont(typefaces->ui, height, "Arial", styleFlags);
    font.setExtraKerningFactor(uiKerning);
    return font;
}

juce::Font getUiFontBold(float height)
{
    auto* typefaces = WumpTypefaces::getInstance();
    auto font = makeFont(typefaces->ui, height, "Arial", juce::Font::bold);
    font.setExtraKerningFactor(uiKerning);
    return font;
}

juce::Font getLogoFont(float height)
{
    auto* typefaces = WumpTypefaces::getInstance();
    return makeFont(typefaces->logo, height, "Impact", juce::Font::bold);
}
