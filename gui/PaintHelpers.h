#pragma once

#include "gui/PathShadowCache.h"
#include "presets/Scheme.h"

// Drawing pieces shared by the editor and the custom controls. All draw in the caller's logical
// coordinates and mix their colours from the scheme's bg towards its text colour, with less contrast in
// light schemes. Message thread, inside paint calls.

// A closed rectangle whose corners are cut diagonally: top-left by a, top-right by b, bottom-right by c,
// bottom-left by d (0 keeps a square corner). Cuts are not limited by the size.
juce::Path makeChamferedRect(juce::Rectangle<float> area, float a, float b, float c, float d);

// True when the scheme's bg is strictly brighter (perceived brightness) than its text colour.
bool isLightScheme(const Scheme& scheme);

// From the colour at 0.45 x alpha at the top to 1.55 x alpha at the bottom, alphas clamped to [0, 1].
juce::ColourGradient makeVerticalAlphaGradient(juce::Rectangle<float> area, juce::Colour colour, float alpha);

// A horizontal shear about the line y = centreY: positive angles lean the tops right.
juce::AffineTransform shearAbout(float centreY, float angleDegrees);

// One line of text centred in the area and sheared by the angle (positive leans the tops right), with a
// soft shadow under it in dark schemes.
void drawShearedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                     const Scheme& scheme, juce::Colour colour, float angleDegrees);

// A soft two-layer glow around a path; nothing at a level of 0.004 or less.
void drawPathGlow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size, float level);

// A blurred drop shadow of the path, rendered once into the cache and afterwards only composited, at a
// whole-pixel position when the sub-pixel offset allows (no resampling).
void drawCachedPathShadow(PathShadowCache& cache, juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                          juce::Point<int> offset, juce::Point<float> subPixelOffset);

// A flat key with its top-left and bottom-right corners cut.
void drawKeyCap(juce::Graphics& g, juce::Rectangle<float> area, const Scheme& scheme, float hoverAmount, bool pressed);

// A lit, pressable rounded key that sinks and glows in the accent as it turns on; an accent of alpha 0
// means the scheme's primary colour.
void drawLitKey(juce::Graphics& g, juce::Rectangle<float> area, const Scheme& scheme, float onAmount, float hoverAmount,
                juce::Colour accent);
