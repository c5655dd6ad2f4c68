/*
 * Checks BlurGrid::of, which places a grid a margin before a path's bounds, counts its cells at
 * the render scale and reports when there is no room for a blur.
 */
#include "gui/BlurGrid.h"

#include <gtest/gtest.h>

TEST(BlurGrid, StartsAMarginBeforeThePathAndCountsCellsAtTheRenderScale)
{
    const struct
    {
        juce::Rectangle<float> shape;
        float radius, renderScale;
        float left, top;
        int width, height;
        bool tooSmall;
    } cases[] = {
        {{10.0f, 20.0f, 30.0f, 40.0f}, 4.0f, 1.0f, 5.0f, 15.0f, 40, 50, false},
        {{10.0f, 20.0f, 30.0f, 40.0f}, 4.0f, 0.5f, 5.0f, 15.0f, 20, 25, false},
        {{10.0f, 20.0f, 30.0f, 40.0f}, 4.0f, 0.33f, 5.0f, 15.0f, 14, 17, false}, // partial cells round up
        {{0.0f, 0.0f, 0.5f, 0.5f}, 0.0f, 1.0f, -1.0f, -1.0f, 3, 3, false},
        {{0.0f, 0.0f, 0.5f, 0.5f}, 0.0f, 0.5f, -1.0f, -1.0f, 2, 2, true}, // no room for a blur
    };
    // Worked case: a 30 by 40 rectangle at (10, 20) with radius 4 starts 5 before it, at (5, 15),
    // and spans 40 by 50 units. At scale 0.33 that is 13.2 and 16.5 cells, rounded up to 14 and
    // 17. With radius 0 the margin is 1, giving 2.5 units: 3 cells at scale 1, but only 2 at 0.5,
    // which counts as too small.
    for (const auto& c : cases)
    {
        juce::Path path;
        path.addRectangle(c.shape);
        const auto grid = BlurGrid::of(path, c.radius, c.renderScale);
        EXPECT_FLOAT_EQ(grid.left, c.left) << c.shape.toString() << " at " << c.renderScale;
        EXPECT_FLOAT_EQ(grid.top, c.top) << c.shape.toString() << " at " << c.renderScale;
        EXPECT_EQ(grid.width, c.width) << c.shape.toString() << " at " << c.renderScale;
        EXPECT_EQ(grid.height, c.height) << c.shape.toString() << " at " << c.renderScale;
        EXPECT_EQ(grid.isTooSmall(), c.tooSmall) << c.shape.toString() << " at " << c.renderScale;
    }
}
