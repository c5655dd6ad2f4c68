#include "gui/WumpFonts.h"
#include "gui/WumpLnF.h"
#include "gui/WumpTypefaces.h"

#include <gtest/gtest.h>

namespace
{
// The process's set, the one every getter uses.
struct Typefaces
{
    WumpTypefaces* operator->() const { return WumpTypefaces::getInstance(); }
    WumpTypefaces& get() const { return *WumpTypefaces::getInstance(); }
};

TEST(WumpTypefaces, EveryEmbeddedFaceLoads)
{
    Typefaces typefaces;
    EXPECT_NE(typefaces->display, nullptr);
    EXPECT_NE(typefaces->ui, nullptr);
    EXPECT_NE(typefaces->mono, nullptr);
    EXPECT_NE(typefaces->logo, nullptr);
    // The packed Bold instance keeps the family name of the variable font's default instance.
    EXPECT_TRUE(typefaces->ui->getName().startsWith("Space Grotesk"));
    EXPECT_EQ(typefaces->ui->getStyle(), "Bold");
    EXPECT_EQ(typefaces->display->getName(), "Barlow Condensed SemiBold");
    EXPECT_EQ(typefaces->mono->getName(), "JetBrains Mono");
    EXPECT_EQ(typefaces->logo->getName(), "Bagel Fat One");
}

TEST(WumpTypefaces, DisplayFaceHasTheCharactersTheReadoutsNeed)
{
    Typefaces typefaces;
    auto& face = *typefaces->display;
    const juce::String needed = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%+-./";

    // A character the face lacks is drawn as its missing-glyph box; every needed one must differ from that.
    juce::Array<int> missingGlyphs;
    juce::Array<float> missingOffsets;
    face.getGlyphPositions(juce::String::charToString((juce::juce_wchar)0xE000), missingGlyphs, missingOffsets);

    for (const auto c : needed)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
        ASSERT_EQ(glyphs.size(), 1) << (char)c;
        if (!missingGlyphs.isEmpty())
        {
            EXPECT_NE(glyphs[0], missingGlyphs[0]) << "no glyph for '" << (char)c << "'";
        }
        juce::Path outline;
        EXPECT_TRUE(face.getOutlineForGlyph(glyphs[0], outline)) << (char)c;
        EXPECT_FALSE(outline.isEmpty()) << (char)c;
    }
}

// Made again for each editor, the faces would be copied from the embedded files and their glyph outlines built
// anew at every opening, and JUCE's glyph caches, which tell fonts apart by family and size only, would keep
// older copies for as long as the plug-in stays loaded.
TEST(WumpTypefaces, AreMadeOnceNotAtEachOpening)
{
    const auto display = getDisplayFont(10.0f).getTypefacePtr();
    const auto ui = getUiFontBold(11.0f).getTypefacePtr();
    for (int opening = 0; opening < 3; ++opening)
    {
        // An editor's look-and-feel, the longest holder of the faces, comes and goes.
        auto lookAndFeel = std::make_unique<WumpLnF>();
        EXPECT_EQ(getDisplayFont(12.0f).getTypefacePtr().get(), display.get()) << opening;
        juce::TextButton button;
        EXPECT_EQ(lookAndFeel->getTextButtonFont(button, 20).getTypefacePtr().get(), display.get()) << opening;
        lookAndFeel.reset();
        EXPECT_EQ(getUiFont(9.0f, juce::Font::plain).getTypefacePtr().get(), ui.get()) << opening;
    }
}

struct GetterCase
{
    const char* name;
    juce::Font (*get)(float);
    juce::Typeface::Ptr WumpTypefaces::*face;
    float height;
    float expectedHeight;
    float expectedKerning;
};

juce::Font uiPlain(float h)
{
    return getUiFont(h, juce::Font::plain);
}
juce::Font uiBold(float h)
{
    return getUiFont(h, juce::Font::bold);
}

TEST(FontGetters, UseTheirFaceHeightAndKerning)
{
    const GetterCase cases[] = {
        {"display", getDisplayFont, &WumpTypefaces::display, 10.0f, 10.6f, 0.0f},
        {"ui plain", uiPlain, &WumpTypefaces::ui, 11.0f, 11.0f, 0.08f},
        {"ui bold", uiBold, &WumpTypefaces::ui, 11.0f, 11.0f, 0.08f},
        {"ui bold getter", getUiFontBold, &WumpTypefaces::ui, 13.0f, 13.0f, 0.08f},
        {"logo", getLogoFont, &WumpTypefaces::logo, 13.8f, 13.8f, 0.0f},
    };

    Typefaces typefaces;
    for (const auto& c : cases)
    {
        const auto font = c.get(c.height);
        EXPECT_FLOAT_EQ(font.getHeight(), c.expectedHeight) << c.name;
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), c.expectedKerning) << c.name;
        EXPECT_EQ(font.getTypefacePtr().get(), (typefaces.get().*c.face).get()) << c.name;
    }

    // The ui face is bold already: asking for bold changes nothing.
    EXPECT_EQ(uiBold(11.0f), uiPlain(11.0f));
}

TEST(FontGetters, FallBackToInstalledFamiliesWhenAFaceIsMissing)
{
    // The live set, which the getters share; the tests after this one get a whole set made anew.
    const struct ForgetTheSet
    {
        ~ForgetTheSet() { WumpTypefaces::deleteInstance(); }
    } forget;
    auto& set = Typefaces().get();
    set.display = nullptr;
    set.ui = nullptr;
    set.logo = nullptr;

    const auto uiBoldFont = getUiFont(11.0f, juce::Font::bold);
    EXPECT_EQ(uiBoldFont.getTypefaceName(), "Arial");
    EXPECT_TRUE(uiBoldFont.isBold());
    EXPECT_FLOAT_EQ(uiBoldFont.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ(uiBoldFont.getExtraKerningFactor(), 0.08f);

    const auto uiPlainFont = getUiFont(11.0f, juce::Font::plain);
    EXPECT_EQ(uiPlainFont.getTypefaceName(), "Arial");
    EXPECT_FALSE(uiPlainFont.isBold());

    EXPECT_TRUE(getUiFontBold(9.0f).isBold());

    const auto display = getDisplayFont(10.0f);
    EXPECT_EQ(display.getTypefaceName(), "Impact");
    EXPECT_TRUE(display.isBold());
    EXPECT_FLOAT_EQ(display.getHeight(), 10.6f);

    const auto logo = getLogoFont(20.0f);
    EXPECT_EQ(logo.getTypefaceName(), "Impact");
    EXPECT_TRUE(logo.isBold());
    EXPECT_FLOAT_EQ(logo.getExtraKerningFactor(), 0.0f);
}

TEST(FontGetters, MakeFontIgnoresStyleFlagsForATypeface)
{
    Typefaces typefaces;
    const auto withFace = makeFont(typefaces->ui, 12.0f, "Arial", juce::Font::italic);
    EXPECT_EQ(withFace.getTypefacePtr().get(), typefaces->ui.get());
    EXPECT_FALSE(withFace.isItalic());

    const auto fallback = makeFont(nullptr, 12.0f, "Arial", juce::Font::italic);
    EXPECT_EQ(fallback.getTypefaceName(), "Arial");
    EXPECT_TRUE(fallback.isItalic());
}

TEST(FontGetters, AFontOutlivesTheSetItCameFrom)
{
    juce::Font font = getUiFont(24.0f, juce::Font::plain);
    // As JUCE's shutdown deletes it when a host lets go of the plug-in's last instance.
    WumpTypefaces::deleteInstance();
    EXPECT_EQ(WumpTypefaces::getInstanceWithoutCreating(), nullptr);

    juce::Image image(juce::Image::ARGB, 120, 40, true);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.setFont(font);
        g.drawText("WUMP", 0, 0, 120, 40, juce::Justification::centred, false);
    }
    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
    EXPECT_GT(inked, 50);

    // Should JUCE start again, the next request makes a whole new set.
    EXPECT_NE(Typefaces()->ui, nullptr);
    EXPECT_NE(getUiFont(24.0f, juce::Font::plain).getTypefacePtr().get(), font.getTypefacePtr().get());
}
} // namespace
