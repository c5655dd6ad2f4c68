#pragma once

// The few GUI calls whose JUCE 8 form the JUCE 7 we build against lacks. Code that would use the JUCE 8
// call goes through here, so the difference lives in one place.

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <optional>
#include <vector>

namespace cmz::compat
{
// Whole milliseconds of the monotonic steady clock (the animation time base on every platform).
juce::int64 steadyClockMilliseconds() noexcept;

// A font of the typeface at the height, as JUCE 8's FontOptions (typeface).withHeight (height) gives it.
juce::Font fontFromTypeface(const juce::Typeface::Ptr& typeface, float height);

// A font of an installed family at the height with juce::Font style flags (0 plain, 1 bold, 2 italic).
juce::Font fontFromFamily(const juce::String& family, float height, int styleFlags);

// The width of one line of text in the font, measured by the font itself.
float stringWidth(const juce::Font& font, const juce::String& text);

// Box blur of a single-channel bitmap, in place: the value spreads `radius` pixels each way and no further.
// Up to three box passes per axis share the radius, so the falloff is smooth rather than a flat plateau.
// Radius below 1 does nothing.
void applySingleChannelBoxBlur(const juce::Image::BitmapData& bitmap, int radius);
void applySingleChannelBoxBlur(juce::Image& singleChannelImage, int radius);

// Where a graphics context draws: its user-to-device transform and its image resampling quality. Known only
// for JUCE's software renderer (the one every context on this platform uses); empty for any other.
struct DeviceView
{
    juce::AffineTransform transform;
    juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality;
};
std::optional<DeviceView> deviceViewOf(juce::Graphics& g);

// A user-to-device transform split into a move by whole device pixels and the rest (scale, shear and the
// sub-pixel phase): a device copy made through `rest` stays valid wherever whole-pixel moves take it.
struct WholePixelSplit
{
    juce::Point<int> whole;
    juce::AffineTransform rest;
};
WholePixelSplit splitAtWholePixels(const juce::AffineTransform& toDevice);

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

// A blurred shadow of a path in the colour, blurred with the box blur above at the radius and moved by the
// offset: JUCE 8's DropShadow::drawForPath. The shadow may reach radius + 1 pixels beyond the path.
void drawDropShadowForPath(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                           juce::Point<int> offset);
} // namespace cmz::compat
