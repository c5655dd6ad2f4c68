#pragma once

// The few GUI calls whose JUCE 8 form the JUCE 7 we build against lacks. Code that would use the JUCE 8
// call goes through here, so the difference lives in one place.

#include <juce_graphics/juce_graphics.h>

#include <optional>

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

// The software renderer's current state (transform, clip, fill, target image), for drawing fast paths that
// must leave exactly JUCE's pixels; nullptr for any other kind of context.
juce::RenderingHelpers::SoftwareRendererSavedState* softwareRendererStateOf(juce::Graphics& g);

// A blurred shadow of a path in the colour, blurred with the box blur above at the radius and moved by the
// offset: JUCE 8's DropShadow::drawForPath. The shadow may reach radius + 1 pixels beyond the path.
void drawDropShadowForPath(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                           juce::Point<int> offset);
} // namespace cmz::compat
