#pragma once

#include "gui/DeviceImage.h"

#include <juce_graphics/juce_graphics.h>

// What drawCachedPathShadow keeps between paints for one shadow: the blurred single-channel mask and what it
// was made for. Keyed by area, offset and radius only, so one cache serves one path whose shape does not
// change while its bounds stay the same; the colour is applied when compositing. The mask is also kept as it
// lands on the device pixels, so that compositing is a blit rather than a resample at every paint.
struct PathShadowCache
{
    juce::Image image; // single channel; null until the first draw
    juce::Rectangle<int> area;
    juce::Point<int> offset;
    int radius = 0;
    int version = 0; // counts the masks made, so the device copy knows when it is stale
    DeviceImage device;
};
