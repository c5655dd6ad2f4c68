/*
 * Checks the paint helpers one by one. It covers chamfered rectangle vertex order, which built-in
 * schemes count as light, vertical alpha gradients, the cached path shadow's reuse and placement,
 * the glow threshold, sheared text lean and shadow, key cap press, and the lit key's accent, glow
 * and sink. Most checks read pixels of small ARGB canvases, compare whole images, or measure where
 * ink falls.
 */
#include "gui/PaintHelpers.h"
#include "support/PictureMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Keeps only start and line-to points; closing a sub-path adds no point.
std::vector<juce::Point<float>> vertices(const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it(path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back(it.x1, it.y1);
    return points;
}

// A cleared ARGB canvas, 120 by 80 unless sized otherwise.
juce::Image canvas(int w = 120, int h = 80)
{
    return juce::Image(juce::Image::ARGB, w, h, true);
}

// Compares only within a's size.
bool sameImage(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

const Scheme& schemeNamed(const char* name)
{
    return getScheme(findSchemeIndex(name));
}

TEST(ChamferedRect, VerticesRunClockwiseFromTheTopLeftCut)
{
    struct Case
    {
        float a, b, c, d;
    };
    const juce::Rectangle<float> r(10.0f, 20.0f, 100.0f, 40.0f);
    // Worked case (3, 4, 5, 6): (13, 20), (106, 20), (110, 24), (110, 55), (105, 60), (16, 60),
    // (10, 54), (10, 23).
    for (const auto c : {Case{0, 0, 0, 0}, Case{8, 0, 8, 0}, Case{2, 10, 2, 10}, Case{3, 4, 5, 6}})
    {
        // A zero cut still yields both of its corner points, now coinciding, so there are always
        // eight vertices.
        const std::vector<juce::Point<float>> expected{{10 + c.a, 20},  {110 - c.b, 20}, {110, 20 + c.b},
                                                       {110, 60 - c.c}, {110 - c.c, 60}, {10 + c.d, 60},
                                                       {10, 60 - c.d},  {10, 20 + c.a}};
        const auto path = makeChamferedRect(r, c.a, c.b, c.c, c.d);
        EXPECT_EQ(vertices(path), expected) << c.a << " " << c.b << " " << c.c << " " << c.d;
        EXPECT_TRUE(path.isEmpty() == false);
    }

    // All cuts 0: a plain rectangle.
    EXPECT_EQ(makeChamferedRect(r, 0, 0, 0, 0).getBounds(), r);
    // Cuts (k, 0, k, 0): only the top-left and bottom-right corners lose their points.
    const auto cut = makeChamferedRect(r, 8, 0, 8, 0);
    // Corners with zero cuts stay inside the path; the cut ones fall outside.
    EXPECT_TRUE(cut.contains(109.5f, 20.5f));
    EXPECT_TRUE(cut.contains(10.5f, 59.5f));
    EXPECT_FALSE(cut.contains(10.5f, 20.5f));
    EXPECT_FALSE(cut.contains(109.5f, 59.5f));
}

TEST(LightScheme, OnlyPrismOfTheBuiltInsIsLight)
{
    struct Case
    {
        const char* name;
        bool light;
    };
    // The six built-in schemes, each looked up by name, of which only PRISM is light.
    for (const auto c : {Case{"RELAY", false}, Case{"VOID", false}, Case{"HEAT", false}, Case{"GLACIER", false},
                         Case{"MOSS", false}, Case{"PRISM", true}})
    {
        ASSERT_GE(findSchemeIndex(c.name), 0) << c.name;
        EXPECT_EQ(isLightScheme(schemeNamed(c.name)), c.light) << c.name;
    }

    Scheme even = getScheme(0);
    // Background and text get the same grey, so neither is brighter.
    even.bg = juce::Colour(0xFF808080);
    even.text = juce::Colour(0xFF808080);
    EXPECT_FALSE(isLightScheme(even)); // equal brightness is not light
}

TEST(VerticalAlphaGradient, RunsTopToBottomWithScaledClampedAlphas)
{
    const juce::Rectangle<float> r(5.0f, 10.0f, 50.0f, 20.0f);
    struct Case
    {
        float alpha;
        juce::uint8 top, bottom;
    };
    // The bottom is more opaque than the top. At 0.8 the bottom reaches the 255 ceiling, and zero
    // or negative alpha makes both ends clear.
    for (const auto c : {Case{0.5f, 57, 198}, Case{0.8f, 92, 255}, Case{0.0f, 0, 0}, Case{-1.0f, 0, 0}})
    {
        const auto gradient = makeVerticalAlphaGradient(r, juce::Colours::orange, c.alpha);
        EXPECT_FALSE(gradient.isRadial);
        // The gradient runs down the rectangle's left side, from its top (y 10) to its bottom (y
        // 30).
        EXPECT_EQ(gradient.point1, juce::Point<float>(5.0f, 10.0f));
        EXPECT_EQ(gradient.point2, juce::Point<float>(5.0f, 30.0f));
        EXPECT_EQ(gradient.getColour(0).getAlpha(), c.top) << c.alpha;
        EXPECT_EQ(gradient.getColour(1).getAlpha(), c.bottom) << c.alpha;
        // Only the alpha changes; the colour stays orange.
        EXPECT_EQ(gradient.getColour(0).withAlpha(1.0f), juce::Colours::orange);
    }
}

TEST(CachedPathShadow, RendersOncePerPathAndOffset)
{
    juce::Path disc;
    disc.addEllipse(40.0f, 20.0f, 30.0f, 30.0f);
    PathShadowCache cache;
    auto image = canvas(160, 120);
    juce::Graphics g(image);

    // Offset (2, 4) with no sub-pixel shift renders the first mask.
    drawCachedPathShadow(cache, g, disc, juce::Colours::black, {2, 4}, {0.0f, 0.0f});
    ASSERT_TRUE(cache.image.isValid());
    EXPECT_EQ(cache.image.getFormat(), juce::Image::SingleChannel);
    // The disc's bounds (40, 20, 30, 30) are moved by the offset and grown by 18 on each side, one
    // more than the radius of 17. The left edge is therefore 40 + 2 - 18 = 24.
    EXPECT_EQ(cache.area, juce::Rectangle<int>(40 + 2 - 18, 20 + 4 - 18, 30 + 36, 30 + 36));
    EXPECT_EQ(cache.offset, juce::Point<int>(2, 4));
    EXPECT_EQ(cache.radius, 17);
    // Keeping the pixel pointer shows whether the mask was reused or remade.
    const auto* first = cache.image.getPixelData();

    // Same path and offset, another colour and a sub-pixel shift: composited from the same mask.
    drawCachedPathShadow(cache, g, disc, juce::Colours::red, {2, 4}, {0.5f, 0.25f});
    EXPECT_EQ(cache.image.getPixelData(), first);

    // Another offset renders a new mask.
    drawCachedPathShadow(cache, g, disc, juce::Colours::black, {0, 6}, {0.0f, 0.0f});
    EXPECT_NE(cache.image.getPixelData(), first);
    EXPECT_EQ(cache.offset, juce::Point<int>(0, 6));
}

TEST(CachedPathShadow, IsABlurredCopyAtTheOffset)
{
    juce::Path square;
    square.addRectangle(50.0f, 50.0f, 20.0f, 20.0f);
    PathShadowCache cache;
    auto image = canvas(160, 160);
    {
        juce::Graphics g(image);
        // Offset 10 to the right moves the square from 50..70 to 60..80 across.
        drawCachedPathShadow(cache, g, square, juce::Colours::black, {10, 0}, {0.0f, 0.0f});
    }
    EXPECT_GT(image.getPixelAt(70, 60).getAlpha(), 100); // under the moved square
    // x 84 lies 4 pixels beyond the moved right edge; y 100 lies 30 below the bottom.
    EXPECT_GT(image.getPixelAt(84, 60).getAlpha(), 0);   // soft beyond its right edge
    EXPECT_EQ(image.getPixelAt(60, 100).getAlpha(), 0);
}

TEST(PathGlow, NothingAtOrBelowTheThresholdAndAHaloAbove)
{
    juce::Path bar;
    bar.addRectangle(50.0f, 30.0f, 20.0f, 20.0f);

    auto quiet = canvas();
    {
        juce::Graphics g(quiet);
        // At a level of 0.004 nothing is drawn, even at size 40.
        drawPathGlow(g, bar, juce::Colours::cyan, 40.0f, 0.004f);
    }
    EXPECT_TRUE(picturemeasure::isClear(quiet));

    auto lit = canvas();
    {
        juce::Graphics g(lit);
        drawPathGlow(g, bar, juce::Colours::cyan, 5.0f, 1.0f); // a size below 7 still glows (radius 1)
    }
    EXPECT_GT(lit.getPixelAt(60, 40).getAlpha(), 0);
    // x 49 is one pixel outside the bar's left edge at 50; x 40 is ten outside and stays clear.
    EXPECT_GT(lit.getPixelAt(49, 40).getAlpha(), 0); // just outside the bar
    EXPECT_EQ(lit.getPixelAt(40, 40).getAlpha(), 0);
}

// Horizontal centre of the ink in a row band, for measuring the shear.
float inkCentre(const juce::Image& image, int y0, int y1)
{
    // Returns the alpha-weighted mean x over the rows, or -1 when the band has no ink.
    double sum = 0, weight = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto a = image.getPixelAt(x, y).getAlpha();
            sum += a * x;
            weight += a;
        }
    return weight > 0 ? (float)(sum / weight) : -1.0f;
}

TEST(ShearedText, LeansTheTopsRightByTheTangentOfTheAngle)
{
    // Without the shadow, the ink is only the glyph itself.
    const auto& light = schemeNamed("PRISM"); // no shadow to blur the measurement
    const juce::Font font(60.0f, juce::Font::bold);
    const juce::Rectangle<float> area(0.0f, 0.0f, 120.0f, 80.0f);

    auto draw = [&](float angle)
    {
        auto image = canvas(120, 80);
        juce::Graphics g(image);
        drawShearedText(g, "I", area, font, light, juce::Colours::black, angle);
        return image;
    };

    const auto upright = draw(0.0f);
    const auto leaning = draw(15.0f);
    // Rows 20..30 and 50..60 are inside the glyph at this size; their centres are 30 rows apart.
    const float uprightShift = inkCentre(upright, 20, 30) - inkCentre(upright, 50, 60);
    const float leaningShift = inkCentre(leaning, 20, 30) - inkCentre(leaning, 50, 60);
    EXPECT_NEAR(uprightShift, 0.0f, 0.5f);
    // tan 15° is about 0.268, so 30 rows lean by about 8 pixels, with the top band further right.
    EXPECT_NEAR(leaningShift, 30.0f * std::tan(15.0f * juce::MathConstants<float>::pi / 180.0f), 1.0f);
}

TEST(ShearedText, DarkSchemesAddAShadowLightOnesDoNot)
{
    const juce::Font font(40.0f, juce::Font::bold);
    auto countInk = [&](const Scheme& scheme)
    {
        auto image = canvas(120, 80);
        {
            juce::Graphics g(image);
            drawShearedText(g, "W", {0.0f, 0.0f, 120.0f, 80.0f}, font, scheme, juce::Colours::white, 0.0f);
        }
        int inked = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                inked += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return inked;
    };
    // MOSS is dark, so its shadow inks more pixels than PRISM's bare glyph.
    EXPECT_GT(countInk(schemeNamed("MOSS")), countInk(schemeNamed("PRISM")));
}

TEST(KeyCap, PressedDropsTheHighlightLineAndDarkensTheFace)
{
    const auto& scheme = schemeNamed("RELAY");
    const juce::Rectangle<float> key(10.0f, 10.0f, 60.0f, 30.0f);
    auto draw = [&](bool pressed)
    {
        auto image = canvas();
        juce::Graphics g(image);
        // Angle 0: only the pressed state differs between the two pictures.
        drawKeyCap(g, key, scheme, 0.0f, pressed);
        return image;
    };
    const auto up = draw(false);
    const auto down = draw(true);

    // The highlight row sits at y 11.5..12.5 inside the inner face.
    const auto highlight = up.getPixelAt(40, 11);
    const auto noHighlight = down.getPixelAt(40, 11);
    // The pressed key's highlight row must be at least 0.05 darker.
    EXPECT_GT(highlight.getBrightness(), noHighlight.getBrightness() + 0.05f);
    // Face centre: 0.05 less towards the text colour when pressed.
    EXPECT_LT(down.getPixelAt(40, 25).getBrightness(), up.getPixelAt(40, 25).getBrightness());
}

TEST(LitKey, TransparentAccentMeansThePrimaryColour)
{
    const auto& scheme = schemeNamed("HEAT");
    auto draw = [&](juce::Colour accent)
    {
        auto image = canvas();
        juce::Graphics g(image);
        drawLitKey(g, {20.0f, 20.0f, 60.0f, 24.0f}, scheme, 0.7f, 0.5f, accent);
        return image;
    };
    // A transparent accent draws exactly as the primary colour does, while blue draws differently.
    EXPECT_TRUE(sameImage(draw(juce::Colours::transparentBlack), draw(scheme.primary)));
    EXPECT_FALSE(sameImage(draw(juce::Colours::blue), draw(scheme.primary)));
}

TEST(LitKey, OffAndUnhoveredHasNoGlowOnSinksAndGlows)
{
    const auto& scheme = schemeNamed("VOID");
    const juce::Rectangle<float> key(30.0f, 20.0f, 60.0f, 24.0f); // u = 1
    auto draw = [&](float on, float hover, juce::Colour accent)
    {
        auto image = canvas();
        juce::Graphics g(image);
        drawLitKey(g, key, scheme, on, hover, accent);
        return image;
    };

    // Off and not hovered, the accent is used nowhere: no glow, no tinted face.
    EXPECT_TRUE(sameImage(draw(0.0f, 0.0f, juce::Colours::red), draw(0.0f, 0.0f, juce::Colours::blue)));

    // On, the accent glows beyond the key's left edge.
    const auto onRed = draw(1.0f, 0.0f, juce::Colours::red);
    const auto onBlue = draw(1.0f, 0.0f, juce::Colours::blue);
    // (28, 32) is two pixels left of the key's edge at x 30, level with its middle (20 + 12). The
    // glow there leans towards the accent.
    EXPECT_GT(onRed.getPixelAt(28, 32).getRed(), onRed.getPixelAt(28, 32).getBlue());
    EXPECT_GT(onBlue.getPixelAt(28, 32).getBlue(), onBlue.getPixelAt(28, 32).getRed());

    // Fully on, the key has sunk by 0.9 u: its top row is no longer fully covered by the body.
    const auto off = draw(0.0f, 0.0f, juce::Colours::transparentBlack);
    // Off, the key's top row at y 20 is fully covered by the body.
    EXPECT_EQ(off.getPixelAt(60, 20).getAlpha(), 255);
    EXPECT_LT(draw(1.0f, 0.0f, juce::Colours::transparentBlack).getPixelAt(60, 20).getAlpha(), 255);
}
} // namespace
