#pragma once

// Blits and fills onto JUCE's software renderer that leave exactly the pixels JUCE's own calls would, for less
// work where the editor repaints often: kept images put down on whole device pixels, rows blended several pixels
// at a time, and paths filled once for a clip of many rectangles. Each falls back to (or tells its caller to use)
// JUCE's own call for any other kind of context.

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <vector>

namespace deviceblit
{
// Draws an image that was made at device resolution with its top-left corner on a whole device pixel, as a
// plain blit whatever the context's transform (the clip still applies). A single-channel image with
// `fillAlpha` is a mask filled with the current colour. An ARGB image whose every pixel is opaque
// (`imageIsOpaque`), drawn at full opacity onto an ARGB device, is copied row by row: JUCE's blend of an
// opaque pixel leaves exactly that pixel, whatever was under it. Only for contexts that deviceViewOf knows;
// returns false (and draws nothing) for others.
bool drawImageAtDevicePixel(juce::Graphics& g, const juce::Image& image, juce::Point<int> devicePosition,
                            bool fillAlpha, bool imageIsOpaque = false);

// JUCE's PixelARGB::blend of each source pixel over the destination pixel beside it, for a row of n pixels:
// the same integer arithmetic (each channel s + d (256 - source alpha) / 256, at most 255), worked on several
// pixels at once where the processor allows.
void blendRow(juce::PixelARGB* dest, const juce::PixelARGB* source, int n) noexcept;

// Draws an image through a transform as g.drawImageTransformed does. Where JUCE would itself only move the
// image by whole device pixels (the transform comes out as a translation within its tolerance, as a backdrop
// kept at device resolution does), the image is blitted as drawImageAtDevicePixel does: the same pixels,
// without JUCE first turning the whole image into an edge table cut down to the clip's rectangles.
void drawImageTransformed(juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& imageToUser);

// Fills paths with solid colours as g.fillPath would through the context's clip and transform, but rasterises
// each path once for the whole clip: JUCE builds a path's edge table over the clip's bounds and then cuts out
// everything between the clip's rectangles, row by row, which for a clip of many patches costs more than the
// fill. Here the table is only read within the rectangles. The pixels are g.fillPath's except on a
// rectangle's left or right edge, where a partly covered pixel may come out a level apart (JUCE rounds a run it
// has cut there as a pixel of its own). `rowSpans` is scratch the caller keeps, so a frame allocates none.
// False, having drawn nothing, for a context that is not JUCE's software renderer with a clip of rectangles
// on an ARGB image: the caller then fills the paths itself.
// Where the destination still holds the pixels of a known image `under` (the fill is the first thing drawn
// over a picture's copied base), `covered` may give those pixels with the colour already blended over each
// (same size): wholly covered runs are then copied from it instead of blended pixel by pixel.
struct SolidPathFill
{
    const juce::Path* path = nullptr;
    juce::Colour colour;
    const juce::Image* destination = nullptr;
    const juce::Image* covered = nullptr;
};
bool fillPathsAcrossClip(juce::Graphics& g, std::initializer_list<SolidPathFill> fills, std::vector<int>& rowSpans);
} // namespace deviceblit
