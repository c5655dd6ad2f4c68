// Warming paints a hidden component as the window would place it, so its first real paint finds its caches made.
#include "editor/LayerWarmer.h"

#include "controls/ScreenGlass.h"
#include "presets/Scheme.h"

#include <gtest/gtest.h>

namespace
{
struct WarmCase
{
    const char* what;
    float editorScale;  // the transform the window gives the glass
    juce::Point<int> at; // the glass's logical top-left
};

class LayerWarmerTest : public ::testing::TestWithParam<WarmCase>
{
};
} // namespace

TEST_P(LayerWarmerTest, TheFirstRealPaintFindsTheLayersMade)
{
    const auto& c = GetParam();
    juce::Component window;
    window.setSize(2000, 2000);
    ScreenGlass glass;
    glass.setScheme(&getScheme(0));
    glass.setScreenAreas({{6, 6, 158, 150, 3}, {169, 6, 432, 150, 3}});
    window.addChildComponent(glass); // hidden, as the closed panel's glass is
    glass.setBounds(c.at.x, c.at.y, 700, 325);
    glass.setTransform(juce::AffineTransform::scale(c.editorScale));

    LayerWarmer warmer;
    warmer.start(window, {&glass, nullptr}, 1.0f);
    EXPECT_TRUE(warmer.warmNext()) << c.what;
    EXPECT_FALSE(warmer.warmNext()) << c.what; // the null entry is skipped, and nothing is left
    EXPECT_TRUE(warmer.isDone());
    ASSERT_TRUE(glass.getCache().isValid()) << c.what;
    EXPECT_FLOAT_EQ(glass.getImageScale(), ScreenGlass::imageScaleFor(c.editorScale)) << c.what;
    const int rendersAfterWarming = glass.getDeviceCache().getRebuilds();
    const auto cacheAfterWarming = glass.getCache();

    // Shown and painted in the window: the glass's image and its device copy are the warmed ones.
    glass.setVisible(true);
    juce::Image screen(juce::Image::ARGB, 2000, 2000, true);
    {
        juce::Graphics g(screen);
        window.paintEntireComponent(g, true);
    }
    EXPECT_TRUE(glass.getCache() == cacheAfterWarming) << c.what;
    EXPECT_EQ(glass.getDeviceCache().getRebuilds(), rendersAfterWarming) << c.what;
}

INSTANTIATE_TEST_SUITE_P(EditorScales, LayerWarmerTest,
                         ::testing::Values(WarmCase{"scale 1", 1.0f, {0, 358}},
                                           WarmCase{"scale 1.37, on a fractional pixel", 1.37f, {0, 358}},
                                           WarmCase{"scale 2.5", 2.5f, {0, 358}}));

TEST(LayerWarmer, SkipsWhatIsGoneOrEmptyOrElsewhere)
{
    juce::Component window, elsewhere, empty;
    window.setSize(100, 100);
    auto gone = std::make_unique<juce::Component>();
    gone->setSize(10, 10);
    window.addChildComponent(*gone);
    window.addChildComponent(empty); // no size
    elsewhere.setSize(10, 10);       // not inside the window
    LayerWarmer warmer;
    warmer.start(window, {gone.get(), &empty, &elsewhere}, 1.0f);
    gone.reset();
    EXPECT_FALSE(warmer.warmNext());
    EXPECT_EQ(warmer.getPaintsDone(), 0);
}
