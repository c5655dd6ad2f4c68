#include "controls/ScreenGlass.h"
#include "support/PictureMeasure.h"
#include "gui/RebuildGate.h"
#include "support/ManualAnimationClock.h"

#include <gtest/gtest.h>

namespace
{
// Two screen areas shared by the outline and invalidation tests; the last field is the corner
// radius, which one test changes from 3 to 4.
const std::vector<ScreenArea> panelScreens{{6, 6, 158, 150, 3}, {169, 6, 432, 150, 3}};

// Paints the glass through a context at the given physical scale.
juce::Image paintAt(ScreenGlass& glass, float scale)
{
    // The target is the component size times the scale, rounded, so 700 x 325 at 1.3 gives 910 x
    // 423. The transform makes the glass see a physical scale of 1.3.
    juce::Image target(juce::Image::ARGB, juce::roundToInt((float)glass.getWidth() * scale),
                       juce::roundToInt((float)glass.getHeight() * scale), true);
    juce::Graphics g(target);
    g.addTransform(juce::AffineTransform::scale(scale));
    glass.paint(g);
    return target;
}

TEST(ScreenGlass, StartsAsStyle2WithoutSchemeAreasOrCacheAndIgnoresTheMouse)
{
    ScreenGlass glass;
    EXPECT_EQ(glass.getStyle(), 2);
    EXPECT_EQ(glass.getScheme(), nullptr);
    EXPECT_TRUE(glass.getScreenAreas().empty());
    EXPECT_FLOAT_EQ(glass.getImageScale(), 1.0f);
    EXPECT_TRUE(glass.getCache().isNull());
    bool self = true, children = true;
    glass.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    EXPECT_FALSE(glass.isOpaque());
}

TEST(ScreenGlass, ImageScaleRoundsToHalvesWithinOneToTwo)
{
    struct Case
    {
        float physical, expected;
    };
    // The scale rounds to the nearest half, then is clamped to 1..2. For example, 1.26 doubled is
    // 2.52, which rounds to 3, giving 1.5. And 1.2 doubled is 2.4, which rounds to 2, giving 1.0.
    // Values of 3.0 and 0.1 clamp to 2.0 and 1.0.
    for (const auto c : {Case{1.3f, 1.5f}, Case{0.8f, 1.0f}, Case{3.0f, 2.0f}, Case{1.0f, 1.0f}, Case{1.2f, 1.0f},
                         Case{1.26f, 1.5f}, Case{1.76f, 2.0f}, Case{0.1f, 1.0f}})
        EXPECT_FLOAT_EQ(ScreenGlass::imageScaleFor(c.physical), c.expected) << c.physical;
}

TEST(ScreenGlass, CacheIsRenderedAtTheRoundedDisplayScale)
{
    ScreenGlass glass;
    glass.setBounds(0, 0, 700, 325);
    glass.setScheme(&getScheme(0));

    struct Case
    {
        float physical, imageScale;
        int width, height;
    };
    // Cache size is the bounds times the rounded scale, so 325 x 1.5 = 487.5 rounds to 488.
    for (const auto c : {Case{1.3f, 1.5f, 1050, 488}, Case{0.8f, 1.0f, 700, 325}, Case{3.0f, 2.0f, 1400, 650}})
    {
        paintAt(glass, c.physical);
        EXPECT_FLOAT_EQ(glass.getImageScale(), c.imageScale) << c.physical;
        EXPECT_EQ(glass.getCache().getWidth(), c.width) << c.physical;
        EXPECT_EQ(glass.getCache().getHeight(), c.height) << c.physical;
    }

    // Another physical scale that rounds the same keeps the image.
    paintAt(glass, 2.6f);
    const auto* kept = glass.getCache().getPixelData();
    paintAt(glass, 2.2f);
    EXPECT_EQ(glass.getCache().getPixelData(), kept);
}

TEST(ScreenGlass, WhileAResizeRunsTheLastPictureStandsInAndIsRenderedAgainWhenItRests)
{
    ManualAnimationClock clock;
    RebuildGate::reset();
    ScreenGlass glass;
    glass.setBounds(0, 0, 700, 325);
    glass.setScheme(&getScheme(0));
    paintAt(glass, 1.0f);
    const auto* first = glass.getCache().getPixelData();

    RebuildGate::holdFor(0.25);
    const auto before = RebuildGate::standIns();
    const auto stretched = paintAt(glass, 2.5f);
    EXPECT_EQ(glass.getCache().getPixelData(), first);
    EXPECT_FLOAT_EQ(glass.getImageScale(), 1.0f);
    EXPECT_EQ(RebuildGate::standIns(), before + 1);

    // Advancing the clock past the 0.25 hold lets the next paint rebuild at the clamped scale of
    // 2.0.
    clock.advance(300);
    const auto crisp = paintAt(glass, 2.5f);
    EXPECT_FLOAT_EQ(glass.getImageScale(), 2.0f);
    // The stand-in is the same glass: its darkened top edge is where the crisp one has it.
    EXPECT_NEAR(stretched.getPixelAt(875, 2).getAlpha(), crisp.getPixelAt(875, 2).getAlpha(), 24);
    // Guards against both pixels being transparent, which would make the comparison above pass
    // trivially.
    EXPECT_GT(crisp.getPixelAt(875, 2).getAlpha(), 0);
    RebuildGate::reset();
}

TEST(ScreenGlass, StyleIsClampedAndZeroDrawsNothing)
{
    ScreenGlass glass;
    glass.setBounds(0, 0, 200, 100);
    glass.setScheme(&getScheme(0));

    // Styles are clamped into 0..5.
    glass.setStyle(9);
    EXPECT_EQ(glass.getStyle(), 5);
    glass.setStyle(-1);
    EXPECT_EQ(glass.getStyle(), 0);
    // Style 0 draws nothing and leaves the cache null.
    EXPECT_TRUE(picturemeasure::isClear(paintAt(glass, 1.0f)));
    EXPECT_TRUE(glass.getCache().isNull());
}

TEST(ScreenGlass, ChangesDropTheCacheOnlyWhenSomethingDiffers)
{
    ScreenGlass glass;
    glass.setBounds(0, 0, 700, 325);
    glass.setScheme(&getScheme(0));
    glass.setScreenAreas(panelScreens);
    paintAt(glass, 1.0f);
    ASSERT_TRUE(glass.getCache().isValid());

    glass.setScreenAreas(panelScreens); // the same two areas again
    EXPECT_TRUE(glass.getCache().isValid());
    glass.setStyle(2); // the same style
    EXPECT_TRUE(glass.getCache().isValid());
    glass.setScheme(&getScheme(0)); // the same scheme
    EXPECT_TRUE(glass.getCache().isValid());

    auto changed = panelScreens;
    // A single field that differs in one area is enough to drop the cache.
    changed[1].cornerRadius = 4;
    glass.setScreenAreas(changed);
    EXPECT_TRUE(glass.getCache().isNull());

    paintAt(glass, 1.0f);
    glass.setScreenAreas({changed[0]}); // fewer areas
    EXPECT_TRUE(glass.getCache().isNull());

    paintAt(glass, 1.0f);
    glass.setScheme(&getScheme(1));
    EXPECT_TRUE(glass.getCache().isNull());

    paintAt(glass, 1.0f);
    glass.setStyle(4);
    EXPECT_TRUE(glass.getCache().isNull());

    paintAt(glass, 1.0f);
    glass.setSize(600, 325); // a new size is noticed by the next paint
    paintAt(glass, 1.0f);
    // A width of 600 at scale 1 shows the cache was rebuilt at the new size.
    EXPECT_EQ(glass.getCache().getWidth(), 600);
}

TEST(ScreenGlass, NothingWithoutASchemeOrWithAnEmptySize)
{
    ScreenGlass glass;
    glass.setBounds(0, 0, 200, 100);
    EXPECT_TRUE(picturemeasure::isClear(paintAt(glass, 1.0f)));
    EXPECT_TRUE(glass.getCache().isNull());

    glass.setScheme(&getScheme(0));
    // A zero width must produce neither a cache nor any pixels, even without a scale transform.
    glass.setSize(0, 100);
    juce::Image target(juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g(target);
        glass.paint(g);
    }
    EXPECT_TRUE(glass.getCache().isNull());
    EXPECT_TRUE(picturemeasure::isClear(target));
}

TEST(ScreenGlass, EveryStyleDrawsSomethingAndOutlinesTheScreens)
{
    for (int style = 1; style <= 5; ++style)
    {
        ScreenGlass glass;
        glass.setBounds(0, 0, 700, 325);
        glass.setScheme(&getScheme(0));
        glass.setStyle(style);
        glass.setScreenAreas(panelScreens);
        EXPECT_FALSE(picturemeasure::isClear(paintAt(glass, 1.0f))) << style;
    }

    // Style 2: the outline on a screen's top edge, about a quarter of the way along the diagonal, glints
    // brighter than the glass just inside it.
    ScreenGlass glass;
    glass.setBounds(0, 0, 700, 325);
    glass.setScheme(&getScheme(0));
    glass.setScreenAreas(panelScreens);
    paintAt(glass, 1.0f);
    const auto& cache = glass.getCache();
    // Row 6 is the top edge of the first area, and row 12 lies inside it. Style 2's outline makes
    // the edge more opaque.
    EXPECT_GT(cache.getPixelAt(100, 6).getAlpha(), cache.getPixelAt(100, 12).getAlpha());

    // Without areas only the gradient, top line and edge shades: the same place shows no outline.
    ScreenGlass bare;
    bare.setBounds(0, 0, 700, 325);
    bare.setScheme(&getScheme(0));
    paintAt(bare, 1.0f);
    // The same pixel without areas is fainter, so the extra alpha comes from the outline.
    EXPECT_LT(bare.getCache().getPixelAt(100, 6).getAlpha(), cache.getPixelAt(100, 6).getAlpha());
}
} // namespace
