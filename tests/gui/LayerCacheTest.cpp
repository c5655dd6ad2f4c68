/*
 * Checks LayerCache. It keeps device-scale pictures under a caller-built Hash key and paints again
 * only for a new key or scale. A fractional shift moves a kept picture by whole device pixels.
 * While RebuildGate holds rebuilds, the picture from the last scale stands in for the same key,
 * but a key never painted is still painted.
 */
#include "gui/LayerCache.h"
#include "gui/RebuildGate.h"
#include "support/ManualAnimationClock.h"

#include <gtest/gtest.h>

namespace WUMP_UNIT_ID
{

namespace
{
// Each draw makes a fresh 200 by 120 canvas at the given scale over the area (10, 10, 40, 30). The
// painter fills an ellipse spanning 15..45 by 15..35, and paints counts how often the cache asked
// for it.
struct Scene
{
    LayerCache cache;
    int paints = 0;

    juce::Image draw(std::uint64_t key, juce::Colour colour, float scale, juce::Point<float> shift = {})
    {
        juce::Image image(juce::Image::ARGB, 200, 120, true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        cache.draw(
            g, key, {10.0f, 10.0f, 40.0f, 30.0f},
            [&](juce::Graphics& lg)
            {
                ++paints;
                lg.setColour(colour);
                lg.fillEllipse(15.0f, 15.0f, 30.0f, 20.0f);
            },
            shift);
        return image;
    }
};
} // namespace

TEST(LayerCache, AKnownKeyIsOnlyCompositedANewKeyOrScaleRendersAgain)
{
    Scene s;
    // Hash().add chains inputs into one key read from value.
    const auto red = LayerCache::Hash().add(juce::Colours::red).value;
    const auto blue = LayerCache::Hash().add(juce::Colours::blue).value;

    const auto first = s.draw(red, juce::Colours::red, 2.5f);
    EXPECT_EQ(s.paints, 1);
    // (75, 62) at scale 2.5 is logical (30, 24.8), near the ellipse's centre at (30, 25).
    EXPECT_EQ(first.getPixelAt(75, 62), juce::Colours::red);

    s.draw(red, juce::Colours::red, 2.5f);
    EXPECT_EQ(s.paints, 1);

    EXPECT_EQ(s.draw(blue, juce::Colours::blue, 2.5f).getPixelAt(75, 62), juce::Colours::blue);
    EXPECT_EQ(s.paints, 2);

    // At scale 1 the same key paints again. That leaves three entries: red at 2.5, blue at 2.5 and
    // red at 1.
    EXPECT_EQ(s.draw(red, juce::Colours::red, 1.0f).getPixelAt(30, 25), juce::Colours::red);
    EXPECT_EQ(s.paints, 3);
    EXPECT_EQ(s.cache.getNumEntries(), 3u);
}

TEST(LayerCache, HashesDifferWhenAnyInputDiffers)
{
    // Changing one float, one letter of the string or the colour each gives another hash, while
    // equal inputs give an equal one.
    const auto base = LayerCache::Hash().add(1.0f).add(juce::String("WUMP")).add(juce::Colours::red).value;
    EXPECT_EQ(base, LayerCache::Hash().add(1.0f).add(juce::String("WUMP")).add(juce::Colours::red).value);
    EXPECT_NE(base, LayerCache::Hash().add(1.5f).add(juce::String("WUMP")).add(juce::Colours::red).value);
    EXPECT_NE(base, LayerCache::Hash().add(1.0f).add(juce::String("WUMQ")).add(juce::Colours::red).value);
    EXPECT_NE(base, LayerCache::Hash().add(1.0f).add(juce::String("WUMP")).add(juce::Colours::blue).value);
}

TEST(LayerCache, AShakenPictureKeepsItsCopyAndMovesByWholeDevicePixels)
{
    Scene s;
    const auto key = LayerCache::Hash().add(juce::Colours::red).value;
    const auto still = s.draw(key, juce::Colours::red, 2.5f);
    const auto shaken = s.draw(key, juce::Colours::red, 2.5f, {1.3f, -0.9f}); // 3.25 and -2.25 device pixels
    EXPECT_EQ(s.paints, 1);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x)
            ASSERT_EQ(shaken.getPixelAt(x + 3, y), still.getPixelAt(x, y + 2)) << x << ", " << y;
}

TEST(LayerCache, WhileAResizeRunsThePictureOfTheLastScaleStandsInAndNewContentIsRendered)
{
    // The manual clock lets the test end the hold by advancing time itself.
    ManualAnimationClock clock;
    RebuildGate::reset();
    Scene s;
    const auto red = LayerCache::Hash().add(juce::Colours::red).value;
    s.draw(red, juce::Colours::red, 2.5f);

    RebuildGate::holdFor(0.25);
    // During the 0.25 s hold, scale 2 with a shift of 1 is drawn from the 2.5 picture without
    // painting.
    const auto stretched = s.draw(red, juce::Colours::red, 2.0f, {1.0f, 0.0f});
    EXPECT_EQ(s.paints, 1);
    EXPECT_EQ(stretched.getPixelAt(62, 50), juce::Colours::red); // logical (31, 25), moved by the shift
    EXPECT_EQ(stretched.getPixelAt(26, 50).getAlpha(), 0);       // logical (13, 25): outside the ellipse

    // A picture never made (or made for other content) cannot stand in.
    const auto blue = LayerCache::Hash().add(juce::Colours::blue).value;
    // (60, 50) at scale 2 is logical (30, 25), the ellipse centre.
    EXPECT_EQ(s.draw(blue, juce::Colours::blue, 2.0f).getPixelAt(60, 50), juce::Colours::blue);
    EXPECT_EQ(s.paints, 2);

    // 300 ms passes the 0.25 s hold, so the red key is painted afresh at scale 2.
    clock.advance(300);
    s.draw(red, juce::Colours::red, 2.0f);
    EXPECT_EQ(s.paints, 3);
    // The reset keeps the hold from reaching other tests.
    RebuildGate::reset();
}
} // namespace WUMP_UNIT_ID
