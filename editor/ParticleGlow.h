#pragma once

#include <juce_graphics/juce_graphics.h>

// Two soft copies of a path in one colour, as drawBlurredPath draws them one after the other (radius A first,
// each blurred at `renderScale` and laid on with low-quality resampling), composited in a single pass: the
// two masks are combined per device pixel as the second layer over the first would cover, and the sum is
// filled once. Contexts whose device JUCE keeps to itself, or that rotate or shear, get the two layers drawn
// as before. Used for the spark and streak glows, which change every frame and so cannot be cached.
void drawBlurredPathPair(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float radiusA, float alphaA,
                         float radiusB, float alphaB, float renderScale);
