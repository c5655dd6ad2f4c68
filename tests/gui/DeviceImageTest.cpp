#include "gui/DeviceImage.h"
#include "gui/RebuildGate.h"
#include "support/ManualAnimationClock.h"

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

namespace
{
// A copy made at one scale, then drawn at another while the rebuild gate holds rebuilds, as during a resize.
class DeviceImageDuringAResize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RebuildGate::reset();
        draw(copy, mask, 1, 2.5f, {3.0f, 4.0f});
        ASSERT_EQ(copy.getRebuilds(), 1);
        RebuildGate::holdFor(0.25);
    }
    void TearDown() override { RebuildGate::reset(); }

    ManualAnimationClock clock;
    DeviceImage copy;
    juce::Image mask = source();
};
} // namespace

TEST_F(DeviceImageDuringAResize, TheOldCopyStandsInResampledWhereTheNewOneBelongs)
{
    const auto picture = draw(copy, mask, 1, 2.0f, {3.0f, 4.0f});
    EXPECT_EQ(copy.getRebuilds(), 1);
    EXPECT_EQ(copy.getStandIns(), 1);
    // The filled rectangle (source 5..15 by 2..8, moved by 3, 4) at scale 2: device 16..36 by 12..24.
    EXPECT_EQ(picture.getPixelAt(26, 18).getAlpha(), 255);
    EXPECT_EQ(picture.getPixelAt(10, 18).getAlpha(), 0);
    EXPECT_EQ(picture.getPixelAt(40, 18).getAlpha(), 0);

    // Once the hold is over the copy is made for the new placement.
    clock.advance(300);
    const auto crisp = draw(copy, mask, 1, 2.0f, {3.0f, 4.0f});
    EXPECT_EQ(copy.getRebuilds(), 2);
    EXPECT_EQ(copy.getStandIns(), 1);
    EXPECT_EQ(crisp.getPixelAt(26, 18).getAlpha(), 255);
}

TEST_F(DeviceImageDuringAResize, NewContentIsRemadeAtOnce)
{
    // A copy of the old pixels would show what is no longer there (a knob turned during the drag).
    draw(copy, mask, 2, 2.0f, {3.0f, 4.0f});
    EXPECT_EQ(copy.getRebuilds(), 2);
    EXPECT_EQ(copy.getStandIns(), 0);
}

TEST_F(DeviceImageDuringAResize, ARenderedCopyStandsInToo)
{
    DeviceImage rendered;
    int renders = 0;
    const auto paint = [&](float scale)
    {
        juce::Image image(juce::Image::ARGB, 120, 80, true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        rendered.drawRendered(g, {4.0f, 4.0f, 20.0f, 10.0f}, 1,
                              [&](juce::Graphics& lg)
                              {
                                  ++renders;
                                  lg.setColour(juce::Colours::white);
                                  lg.fillRect(4.0f, 4.0f, 20.0f, 10.0f);
                              });
        return image;
    };
    RebuildGate::reset();
    paint(2.5f);
    RebuildGate::holdFor(0.25);
    const auto picture = paint(2.0f);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(rendered.getStandIns(), 1);
    EXPECT_EQ(picture.getPixelAt(28, 18).getAlpha(), 255); // logical (14, 9)
    EXPECT_EQ(picture.getPixelAt(52, 18).getAlpha(), 0);   // logical (26, 9): outside
}
