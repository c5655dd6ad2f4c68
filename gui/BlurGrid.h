#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// The image grid a path's blurred copy is rendered on: the path at `renderScale`, starting a margin of
// radius + 1 before its bounds so the blur has room to fade out inside the image. drawBlurredPath and the
// particle glow share it, so the glow's copies land exactly where drawBlurredPath's would.
struct BlurGrid
{
    float left = 0.0f, top = 0.0f; // the grid's origin in the path's coordinates
    int width = 0, height = 0;     // in grid cells (image pixels)

    static BlurGrid of(const juce::Path& path, float radius, float renderScale)
    {
        const auto bounds = path.getBounds();
        const float margin = radius + 1.0f;
        return {bounds.getX() - margin, bounds.getY() - margin,
                (int)std::ceil(juce::jmax(0.0f, bounds.getWidth() + 2 * margin) * renderScale),
                (int)std::ceil(juce::jmax(0.0f, bounds.getHeight() + 2 * margin) * renderScale)};
    }

    // Too small to hold a blur: nothing is drawn.
    bool isTooSmall() const noexcept { return width <= 2 || height <= 2; }
};
