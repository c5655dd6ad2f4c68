/*
 * Checks cmz::compat helpers. applySingleChannelBoxBlur spreads a single-channel mask evenly in
 * both axes and never further than its radius. It leaves radii below one, non single-channel
 * images and null images untouched. drawDropShadowForPath paints a blurred, offset copy of a path,
 * and the font helpers set height, style and family and measure widths.
 */
#include "gui/GuiCompat.h"

#include <gtest/gtest.h>

namespace
{
// A single white pixel in an otherwise clear single-channel image.
juce::Image dotImage(int size, int x, int y)
{
    juce::Image image(juce::Image::SingleChannel, size, size, true);
    image.setPixelAt(x, y, juce::Colours::white);
    return image;
}

int alphaAt(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getAlpha();
}

TEST(BoxBlur, SpreadsSymmetricallyAboutRadiusPixelsAndKeepsTheFarAwayClear)
{
    juce::Image image(juce::Image::SingleChannel, 61, 61, true);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.fillRect(25, 25, 11, 11);
    }
    // Radius 9 over an 11 by 11 square covering 25..35 on both axes.
    cmz::compat::applySingleChannelBoxBlur(image, 9);

    EXPECT_GT(alphaAt(image, 30, 30), 180);                            // the middle stays nearly full
    EXPECT_EQ(alphaAt(image, 30 - 8, 30), alphaAt(image, 30 + 8, 30)); // symmetric
    EXPECT_EQ(alphaAt(image, 30, 30 - 8), alphaAt(image, 30 - 8, 30)); // same along both axes
    // Pixel 18 lies 7 outside the square's left edge, within the radius; pixel 15 lies 10 outside,
    // beyond it.
    EXPECT_GT(alphaAt(image, 25 - 7, 30), 0);                          // spread outwards
    EXPECT_EQ(alphaAt(image, 25 - 10, 30), 0);                         // but not beyond about the radius
    EXPECT_EQ(alphaAt(image, 2, 2), 0);
}

// For each radius the right half, from x 40, is filled. Pixel 39 must pick up some blur, while
// pixel 40 - radius - 1 must stay clear.
TEST(BoxBlur, NeverReachesBeyondItsRadius)
{
    // A margin of radius + 1 around a shape (as the shadows leave) must hold the whole blur.
    for (int radius = 1; radius <= 17; ++radius)
    {
        juce::Image image(juce::Image::SingleChannel, 80, 8, true);
        {
            juce::Graphics g(image);
            g.setColour(juce::Colours::white);
            g.fillRect(40, 0, 40, 8);
        }
        cmz::compat::applySingleChannelBoxBlur(image, radius);
        EXPECT_GT(alphaAt(image, 39, 4), 0) << radius;
        EXPECT_EQ(alphaAt(image, 40 - radius - 1, 4), 0) << radius;
    }
}

TEST(BoxBlur, RadiusBelowOneAndNonSingleChannelImagesAreLeftAlone)
{
    auto image = dotImage(9, 4, 4);
    // Radius 0 leaves the dot exactly where it was, at full strength.
    cmz::compat::applySingleChannelBoxBlur(image, 0);
    EXPECT_EQ(alphaAt(image, 4, 4), 255);
    EXPECT_EQ(alphaAt(image, 3, 4), 0);

    juce::Image argb(juce::Image::ARGB, 9, 9, true);
    argb.setPixelAt(4, 4, juce::Colours::white);
    // An ARGB image is skipped even with a valid radius.
    cmz::compat::applySingleChannelBoxBlur(argb, 3);
    EXPECT_EQ(argb.getPixelAt(4, 4).getAlpha(), 255);

    juce::Image empty;
    cmz::compat::applySingleChannelBoxBlur(empty, 3); // no crash
}

TEST(DropShadow, DrawsABlurredOffsetCopyOfThePath)
{
    juce::Image canvas(juce::Image::ARGB, 80, 80, true);
    juce::Path square;
    square.addRectangle(30.0f, 30.0f, 10.0f, 10.0f);
    {
        juce::Graphics g(canvas);
        // Radius 6, offset 10 to the right: the square moves from 30..40 to 40..50 across.
        cmz::compat::drawDropShadowForPath(g, square, juce::Colours::black, 6, {10, 0});
    }
    // (45, 35) is the moved square's centre; 37 lies 3 pixels outside its left edge, within the
    // blur.
    EXPECT_GT(canvas.getPixelAt(45, 35).getAlpha(), 150); // under the moved square
    EXPECT_GT(canvas.getPixelAt(37, 35).getAlpha(), 0);   // blurred edge
    EXPECT_EQ(canvas.getPixelAt(10, 35).getAlpha(), 0);
    EXPECT_EQ(canvas.getPixelAt(45, 70).getAlpha(), 0);
}

TEST(Fonts, TypefaceFontTakesTheHeightAndFamilyFontTheStyle)
{
    const auto family = cmz::compat::fontFromFamily("Arial", 11.0f, juce::Font::bold);
    EXPECT_FLOAT_EQ(family.getHeight(), 11.0f);
    EXPECT_TRUE(family.isBold());
    EXPECT_EQ(family.getTypefaceName(), "Arial");

    const auto plain = cmz::compat::fontFromFamily("Arial", 9.0f, juce::Font::plain);
    EXPECT_FALSE(plain.isBold());
    EXPECT_GT(cmz::compat::stringWidth(plain, "WUMP"), 0.0f);
    // The empty string measures zero, while a real word measures more.
    EXPECT_FLOAT_EQ(cmz::compat::stringWidth(plain, ""), 0.0f);
}
} // namespace
