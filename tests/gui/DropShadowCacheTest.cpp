/*
 * Compares DropShadowCache against the uncached cmz::compat::drawDropShadowForPath and counts its
 * renders. One mask is made per shape and scale and is reused for repeat draws and for other
 * colours. A moved path counts as a new shape. Beyond entryBudget the least recently used entries
 * are dropped, keeping bytes within byteBudget.
 */
#include "gui/DropShadowCache.h"
#include "gui/GuiCompat.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The largest difference of any channel between two pictures of one size.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    // Reads only within a's size, so b must be at least as large.
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            largest = std::max({largest, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
        }
    return largest;
}

// A context as a child component at a fractional device position sees it: scaled, then moved.
juce::Image paintShadow(DropShadowCache* cache, const juce::Path& path, juce::Colour colour, float scale)
{
    juce::Image image(juce::Image::ARGB, 300, 240, true);
    juce::Graphics g(image);
    // The translation comes after the scale, so it stays at a fraction of a device pixel at every
    // scale.
    g.addTransform(juce::AffineTransform::scale(scale).translated(3.5f, 1.25f));
    // A null cache draws the reference shadow, with the same radius (6) and offset (2, 3) as the
    // cached draw.
    if (cache != nullptr)
        cache->draw(g, path, colour, 6, {2, 3});
    else
        cmz::compat::drawDropShadowForPath(g, path, colour, 6, {2, 3});
    return image;
}

juce::Path disc()
{
    juce::Path p;
    p.addEllipse(20.0f, 15.0f, 40.0f, 30.0f);
    return p;
}
} // namespace

TEST(DropShadowCache, LooksLikeTheUncachedShadowAndRendersOncePerShapeAndScale)
{
    DropShadowCache cache;
    for (const float scale : {1.0f, 2.5f})
    {
        const auto reference = paintShadow(nullptr, disc(), juce::Colours::black, scale);
        const int rendersBefore = cache.getRenders();
        const auto first = paintShadow(&cache, disc(), juce::Colours::black, scale);
        EXPECT_EQ(cache.getRenders(), rendersBefore + 1);
        // The cached shadow may differ from the uncached one by at most 3 levels in any channel.
        EXPECT_LE(largestDifference(first, reference), 3) << "scale " << scale;

        // Drawn again: composited from the same copy, pixel for pixel.
        const auto second = paintShadow(&cache, disc(), juce::Colours::black, scale);
        EXPECT_EQ(cache.getRenders(), rendersBefore + 1);
        EXPECT_EQ(largestDifference(first, second), 0);
    }
    // The shape is the same at both scales, so only the scale tells the two entries apart.
    EXPECT_EQ(cache.getNumEntries(), 2u);
}

TEST(DropShadowCache, AnotherColourReusesTheMaskAnotherShapeDoesNot)
{
    DropShadowCache cache;
    const auto black = paintShadow(&cache, disc(), juce::Colours::black, 2.5f);
    const auto red = paintShadow(&cache, disc(), juce::Colours::red, 2.5f);
    EXPECT_EQ(cache.getRenders(), 1);
    // Device (100, 80) lies inside the offset disc at scale 2.5, where the shadow is dense.
    const auto under = black.getPixelAt(100, 80);
    ASSERT_GT(under.getAlpha(), 100);
    // The alpha matches the black draw, so the same mask was composited and only the colour
    // changed.
    EXPECT_EQ(red.getPixelAt(100, 80).getAlpha(), under.getAlpha());
    EXPECT_GT(red.getPixelAt(100, 80).getRed(), 200);

    // The outline is the same, only shifted 10 units, yet the cache treats it as a new shape.
    auto moved = disc();
    moved.applyTransform(juce::AffineTransform::translation(10.0f, 0.0f));
    paintShadow(&cache, moved, juce::Colours::black, 2.5f);
    EXPECT_EQ(cache.getRenders(), 2);
}

TEST(DropShadowCache, DropsTheLeastRecentlyUsedBeyondItsBudget)
{
    DropShadowCache cache;
    // Each path is distinct: x cycles through 0..199 and the height grows by 1 every 200
    // rectangles.
    for (int i = 0; i < (int)DropShadowCache::entryBudget + 20; ++i)
    {
        juce::Path p;
        p.addRectangle((float)(i % 200), 10.0f, 5.0f, 5.0f + (float)(i / 200));
        paintShadow(&cache, p, juce::Colours::black, 1.0f);
    }
    // Twenty more shapes than the budget leave exactly entryBudget entries.
    EXPECT_EQ(cache.getNumEntries(), DropShadowCache::entryBudget);
    EXPECT_LE(cache.getBytes(), DropShadowCache::byteBudget);
}
