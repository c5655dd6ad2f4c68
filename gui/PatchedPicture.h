#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

// A component's picture in three layers, kept at device resolution and brought up to date in patches: a base
// and a top that change rarely (each named by a key, a hash of everything it shows), and a middle that moves
// often in small places (the live spectrum between the EQ curve's ground and its response line). The base and
// top are rendered only when their key or the placement on the device changes. The patches of a paint
// (rectangles in the caller's coordinates where the middle moved) are brought up to date together by copying
// the base's pixels under them, rendering the middle once clipped to all of them and blending the top's
// non-transparent runs over them; the paint itself only blits the composed picture (a copy when the base is
// opaque). Message thread only.
class PatchedPicture
{
public:
    struct Layer
    {
        std::uint64_t key = 0;
        std::function<void(juce::Graphics&)> render;
    };

    void draw(juce::Graphics& g, juce::Rectangle<float> userArea, const Layer& base, const Layer& top,
              const juce::RectangleList<int>& patches, const std::function<void(juce::Graphics&)>& renderMiddle);

    void reset() { picture = {}; }

    // The picture's own image (the device of the graphics the middle is rendered with), and its base with a
    // colour blended over every pixel as JUCE blends a solid fill: while the middle is rendered, a pixel the
    // middle's first fill wholly covers comes out as this image's pixel. Made again when the base or the colour
    // changes. Null images before the first draw.
    const juce::Image& getPicture() const noexcept { return picture; }
    const juce::Image& getBaseBlendedWith(juce::Colour colour);

    int getWholeRenders() const noexcept { return wholeRenders; }
    int getPatchRenders() const noexcept { return patchRenders; }
    bool isPictureOpaque() const noexcept { return opaque; }

private:
    struct Run
    {
        int x = 0, end = 0;
    };

    // User coordinates to the picture's pixels.
    juce::AffineTransform toImage() const { return linear.translated((float)-origin.x, (float)-origin.y); }
    void renderLayer(juce::Image& image, const Layer& layer);
    void findTopRuns();
    // Brings the picture up to date within `pixels` (rectangles of the picture that do not overlap).
    void compose(juce::Graphics& pictureGraphics, const juce::RectangleList<int>& pixels,
                 const std::function<void(juce::Graphics&)>& renderMiddle);
    // Whether every pixel of an ARGB image is opaque.
    static bool isOpaque(const juce::Image& image);

    juce::Image base, top, picture; // ARGB, device pixels, the same size
    juce::Image blendedBase;        // base with blendedColour over it; invalid when stale
    juce::Colour blendedColour;
    bool blendedIsCurrent = false;
    std::vector<std::vector<Run>> topRuns; // per row of `top`, the runs of pixels that are not transparent
    juce::AffineTransform linear;          // the device transform without its whole-pixel move
    juce::Point<int> origin;
    juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality;
    std::uint64_t baseKey = 0, topKey = 0;
    // The base covers every pixel: then so does the picture (JUCE's blend keeps an opaque pixel opaque), and
    // drawing it is a copy.
    bool opaque = false;
    int wholeRenders = 0;
    int patchRenders = 0;
};
