#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// A copy of an image as a context would lay it onto its device pixels, made once so that later paints are a
// plain blit instead of resampling the source through the context's transform every frame. The copy holds
// what the transform does but for whole-pixel moves: the same copy serves wherever the source lands as long
// as the transform's scale, shear and sub-pixel phase stay the same. Message thread only.
class DeviceImage
{
public:
    // Draws `source` through `sourceToUser` (the source's pixels in the caller's coordinates) as the context
    // would, remaking the copy first when the placement or `sourceVersion` (bumped by the owner whenever the
    // source's pixels change) differs from what it was made for. A single-channel source with `fillAlpha`
    // is a mask filled with the current colour. Contexts whose device JUCE keeps to itself get the source
    // drawn through the transform directly.
    void draw(juce::Graphics& g, const juce::Image& source, int sourceVersion, juce::AffineTransform sourceToUser,
              bool fillAlpha);

    // Draws what `render` paints in the caller's coordinates within `userArea` from a copy rendered once at
    // device resolution (transparent where nothing was painted) and blitted opaquely; the copy is remade
    // when `contentVersion` (bumped by the owner whenever the painting would change) or the placement
    // differs. Contexts whose device JUCE keeps to itself get `render` called on them directly.
    void drawRendered(juce::Graphics& g, juce::Rectangle<float> userArea, int contentVersion,
                      const std::function<void(juce::Graphics&)>& render);

    // Drops the copy (the next draw makes a new one).
    void reset() { image = {}; }

    const juce::Image& getImage() const noexcept { return image; }
    int getRebuilds() const noexcept { return rebuilds; }
    // How often the old copy, resampled, stood in for one that could not be remade yet (see RebuildGate).
    int getStandIns() const noexcept { return standIns; }

private:
    // Where the copy's pixels lie in the coordinates its placement was made from (the source's for draw,
    // the caller's for drawRendered).
    juce::AffineTransform copyToPlacement() const;
    // Draws the existing copy resampled through `copyToUser` when the gate keeps it from being remade and it
    // shows the same content; false when it must be remade.
    bool standIn(juce::Graphics& g, int contentVersion, const juce::AffineTransform& copyToUser, bool fillAlpha);
    bool isStale(int contentVersion, juce::Graphics::ResamplingQuality q, const juce::AffineTransform& rest) const;
    // A blank copy for `area` (in the coordinates `rest` maps to the device) made for this version, quality and
    // placement; false, with no copy, when the area covers no device pixel.
    bool remake(juce::Rectangle<float> area, juce::Image::PixelFormat format, int contentVersion,
                juce::Graphics::ResamplingQuality q, const juce::AffineTransform& rest);
    void makeBlank(juce::Image::PixelFormat format, int width, int height);

    juce::Image image;
    juce::AffineTransform linear; // the device transform without its whole-pixel move
    juce::Point<int> origin;      // where the copy's top-left lies relative to that whole-pixel move
    juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality;
    int version = 0;
    int rebuilds = 0;
    int standIns = 0;
};
