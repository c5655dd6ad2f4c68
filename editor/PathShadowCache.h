#pragma once

#include <juce_graphics/juce_graphics.h>

// What drawCachedPathShadow keeps between paints for one shadow: the blurred single-channel mask and what it
// was made for. Keyed by area, offset and radius only, so one cache serves one path whose shape does not
// change while its bounds stay the same; the colour is applied when compositing.
struct PathShadowCache
{
    juce::Image image; // single channel; null until the first draw
    juce::Rectangle<int> area;
    juce::Point<int> offset;
    int radius = 0;
};
