#include "gui/DeviceImage.h"

#include <gtest/gtest.h>

namespace
{
juce::Image source()
{
    juce::Image mask(juce::Image::SingleChannel, 20, 10, true);
    juce::Graphics g(mask);
    g.setColour(juce::Colours::white);
    g.fillRect(5, 2, 10, 6);
    return mask;
}

juce::Image draw(DeviceImage& copy, const juce::Image& mask, int version, float scale, juce::Point<float> at)
{
    juce::Image image(juce::Image::ARGB, 120, 80, true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    g.setColour(juce::Colours::black);
    copy.draw(g, mask, version, juce::AffineTransform::translation(at), true);
    return image;
}
} // namespace

TEST(DeviceImage, RemadeOnlyWhenTheSourceOrItsPlacementChanges)
{
    DeviceImage copy;
    const auto mask = source();
    const auto first = draw(copy, mask, 1, 2.5f, {3.0f, 4.0f});
    EXPECT_EQ(copy.getRebuilds(), 1);
    EXPECT_EQ(copy.getImage().getWidth(), 51); // 20 source pixels at 2.5 from half a device pixel in
    EXPECT_EQ(first.getPixelAt(7 + 20, 10 + 10).getAlpha(), 255);
    EXPECT_EQ(first.getPixelAt(2, 2).getAlpha(), 0);

    // Moved by whole device pixels: the same copy lands elsewhere.
    const auto moved = draw(copy, mask, 1, 2.5f, {5.0f, 4.0f});
    EXPECT_EQ(copy.getRebuilds(), 1);
    EXPECT_EQ(moved.getPixelAt(12 + 20, 10 + 10).getAlpha(), 255);

    draw(copy, mask, 2, 2.5f, {5.0f, 4.0f}); // new source pixels
    EXPECT_EQ(copy.getRebuilds(), 2);
    draw(copy, mask, 2, 2.0f, {5.0f, 4.0f}); // another scale
    EXPECT_EQ(copy.getRebuilds(), 3);
    draw(copy, mask, 2, 2.0f, {5.25f, 4.0f}); // another sub-pixel phase
    EXPECT_EQ(copy.getRebuilds(), 4);
}

TEST(DeviceImage, ASourceAlreadyOnTheDeviceGridIsNotCopied)
{
    DeviceImage copy;
    const auto picture = draw(copy, source(), 1, 1.0f, {3.0f, 4.0f});
    EXPECT_EQ(copy.getRebuilds(), 0);
    EXPECT_TRUE(copy.getImage().isNull());
    EXPECT_EQ(picture.getPixelAt(10, 8).getAlpha(), 255);
}
