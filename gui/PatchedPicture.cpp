/*
 * Keeps a component's three-layer picture as device-pixel images and recomposes only what changed.
 * draw splits the device transform into a whole-pixel move and the rest. While the rest, the
 * resampling quality and both layer keys hold, only the patches are recomposed; renderLayer,
 * findTopRuns and isOpaque run only when a layer or the placement changes. compose copies base
 * pixels, renders the middle under a clip and blends the top's runs, and the finished picture is
 * blitted at a device pixel. getBaseBlendedWith keeps a colour-blended copy of the base until the
 * base or the colour changes.
 */
#include "gui/PatchedPicture.h"

#include "gui/DeviceBlits.h"
#include "gui/GuiCompat.h"
#include "gui/RebuildGate.h"

#include <optional>

#include <cstring>

void PatchedPicture::draw(juce::Graphics& g, juce::Rectangle<float> userArea, const Layer& baseLayer,
                          const Layer& topLayer, const juce::RectangleList<int>& patches,
                          const std::function<void(juce::Graphics&)>& renderMiddle)
{
    // Without a device view there is nothing to cache against, so the three layers are painted
    // straight into g on every call, in the order base, middle, top.
    const auto view = cmz::compat::deviceViewOf(g);
    if (!view)
    {
        baseLayer.render(g);
        renderMiddle(g);
        topLayer.render(g);
        return;
    }

    // Only the scaling and fractional part is baked into the picture, so moving the component by
    // whole device pixels reuses the picture and only blits it elsewhere.
    const auto [whole, rest] = cmz::compat::splitAtWholePixels(view->transform);

    bool composeWhole = false;
    std::optional<RebuildGate::ScopedRebuild> making;
    if (picture.isNull() || rest != linear || quality != view->quality)
    {
        // While a window is being resized the picture of the last size stands in, stretched (the middle stands
        // still meanwhile; it is composed whole again once the size rests).
        if (picture.isValid() && baseLayer.key == baseKey && topLayer.key == topKey && !RebuildGate::mayRebuild())
        {
            // This maps picture pixels back to user coordinates: shift by the origin, then undo
            // the kept transform. Returning here skips the patches and leaves the keys untouched.
            RebuildGate::drawStandIn(
                g, picture, juce::AffineTransform::translation(origin.toFloat()).followedBy(linear.inverted()), false);
            return;
        }
        // The rebuild is timed from here until draw returns, so the layer renders, the composing
        // and the blit are all charged to the gate's budget.
        making.emplace();
        const auto bounds = userArea.transformedBy(rest).getSmallestIntegerContainer();
        // An empty area leaves a null picture with nothing drawn, so the next draw starts again
        // from scratch.
        if (bounds.isEmpty())
        {
            picture = {};
            return;
        }
        linear = rest;
        origin = bounds.getPosition();
        quality = view->quality;
        // All three images share one size, so compose can address them with the same pixel
        // coordinates.
        for (auto* image : {&base, &top, &picture})
            *image = juce::Image(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        renderLayer(base, baseLayer);
        renderLayer(top, topLayer);
        composeWhole = true;
    }
    else
    {
        // With the same placement, only a layer whose key changed is rendered again, and any such
        // change recomposes the whole picture.
        if (baseLayer.key != baseKey)
        {
            renderLayer(base, baseLayer);
            composeWhole = true;
        }
        if (topLayer.key != topKey)
        {
            renderLayer(top, topLayer);
            composeWhole = true;
        }
    }
    baseKey = baseLayer.key;
    topKey = topLayer.key;
    if (composeWhole)
    {
        // Opacity and the top's runs depend only on the layer images, so they are worked out again
        // only when those images changed.
        opaque = isOpaque(base);
        findTopRuns();
        ++wholeRenders;
    }

    if (composeWhole || !patches.isEmpty())
    {
        juce::Graphics pictureGraphics(picture);
        pictureGraphics.setImageResamplingQuality(quality);
        if (composeWhole)
            compose(pictureGraphics, juce::RectangleList<int>(picture.getBounds()), renderMiddle);
        else
        {
            // All of a frame's patches are composed in one pass: the middle is rendered once through a clip of
            // every patch, so its paths are flattened and rasterised once a frame rather than once a patch.
            juce::RectangleList<int> pixels;
            for (const auto& patch : patches)
            {
                // Each patch is mapped into picture pixels, rounded outwards to cover partial
                // pixels and cut to the picture. A patch wholly outside the picture is dropped and
                // not counted.
                const auto area =
                    patch.toFloat().transformedBy(toImage()).getSmallestIntegerContainer().getIntersection(
                        picture.getBounds());
                if (!area.isEmpty())
                {
                    ++patchRenders;
                    // JUCE's RectangleList::add keeps the list free of overlaps, as compose
                    // requires.
                    pixels.add(area);
                }
            }
            if (!pixels.isEmpty())
                compose(pictureGraphics, pixels, renderMiddle);
        }
    }

    juce::Graphics::ScopedSaveState saved(g);
    g.setOpacity(1.0f);
    // The opacity is forced to 1 because the picture already holds its final pixels; the opaque
    // flag goes with it to the blit.
    deviceblit::drawImageAtDevicePixel(g, picture, origin + whole, false, opaque);
}

const juce::Image& PatchedPicture::getBaseBlendedWith(juce::Colour colour)
{
    // A missing or non-ARGB base resets the cached image to null and returns it.
    if (!base.isValid() || base.getFormat() != juce::Image::ARGB)
        return blendedBase = {};
    // The image is reused when nothing changed; renderLayer clears blendedIsCurrent whenever the
    // base is drawn again.
    if (blendedIsCurrent && blendedColour == colour && blendedBase.getBounds() == base.getBounds())
        return blendedBase;
    // The image is kept between colours and bases of the same size: a fresh one faults in its pages again.
    if (!blendedBase.isValid() || blendedBase.getBounds() != base.getBounds())
        blendedBase = juce::Image(juce::Image::ARGB, base.getWidth(), base.getHeight(), false);
    blendedColour = colour;
    blendedIsCurrent = true;
    // The colour's premultiplied pixel is blended over each base pixel with PixelARGB::blend.
    const auto pixel = colour.getPixelARGB();
    const juce::Image::BitmapData from(base, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to(blendedBase, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < base.getHeight(); ++y)
    {
        const auto* source = reinterpret_cast<const juce::PixelARGB*>(from.getLinePointer(y));
        auto* dest = reinterpret_cast<juce::PixelARGB*>(to.getLinePointer(y));
        for (int x = 0; x < base.getWidth(); ++x)
        {
            dest[x] = source[x];
            dest[x].blend(pixel);
        }
    }
    return blendedBase;
}

void PatchedPicture::renderLayer(juce::Image& image, const Layer& layer)
{
    if (&image == &base)
        blendedIsCurrent = false; // made again on the next request
    // The image is cleared first because it keeps its old pixels between renders. It is rendered
    // through toImage so that the layer's user coordinates land on the picture's pixels.
    image.clear(image.getBounds());
    juce::Graphics ig(image);
    ig.setImageResamplingQuality(quality);
    ig.addTransform(toImage());
    layer.render(ig);
}

void PatchedPicture::findTopRuns()
{
    const juce::Image::BitmapData pixels(top, juce::Image::BitmapData::readOnly);
    topRuns.assign((size_t)top.getHeight(), {});
    for (int y = 0; y < top.getHeight(); ++y)
    {
        auto& runs = topRuns[(size_t)y];
        const auto* line = reinterpret_cast<const juce::PixelARGB*>(pixels.getLinePointer(y));
        // Runs are half-open, [x, end). Example: row alphas 0, 0, 9, 9, 0, 5 give the runs {2, 4}
        // and {5, 6}.
        for (int x = 0; x < top.getWidth();)
        {
            if (line[x].getAlpha() == 0)
            {
                ++x;
                continue;
            }
            const int start = x;
            while (x < top.getWidth() && line[x].getAlpha() != 0)
                ++x;
            runs.push_back({start, x});
        }
    }
}

bool PatchedPicture::isOpaque(const juce::Image& image)
{
    // A non-ARGB image counts as not opaque; otherwise the scan stops at the first pixel whose
    // alpha is below 255.
    if (image.getFormat() != juce::Image::ARGB)
        return false;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* line = reinterpret_cast<const juce::PixelARGB*>(pixels.getLinePointer(y));
        for (int x = 0; x < image.getWidth(); ++x)
            if (line[x].getAlpha() != 255)
                return false;
    }
    return true;
}

void PatchedPicture::compose(juce::Graphics& pictureGraphics, const juce::RectangleList<int>& pixels,
                             const std::function<void(juce::Graphics&)>& renderMiddle)
{
    // The base is copied, not blended: the picture's pixels there are replaced, as a cleared picture with the
    // base drawn over it would have them.
    {
        const juce::Image::BitmapData from(base, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to(picture, juce::Image::BitmapData::writeOnly);
        // A row-wise memcpy works because base and picture share size and ARGB format, so the same
        // pixel offsets address both.
        for (const auto& r : pixels)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                std::memcpy(to.getPixelPointer(r.getX(), y), from.getPixelPointer(r.getX(), y),
                            (size_t)r.getWidth() * sizeof(juce::PixelARGB));
    }
    {
        juce::Graphics::ScopedSaveState state(pictureGraphics);
        // The clip confines the middle to the patches, and the transform maps its user coordinates
        // to picture pixels, as for the layers.
        pictureGraphics.reduceClipRegion(pixels);
        pictureGraphics.addTransform(toImage());
        renderMiddle(pictureGraphics);
    }
    // The top over it with JUCE's own blend, as drawing the top image would; its transparent pixels would
    // leave the picture as it is, so only its runs are visited.
    const juce::Image::BitmapData from(top, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to(picture, juce::Image::BitmapData::readWrite);
    for (const auto& r : pixels)
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto* source = reinterpret_cast<const juce::PixelARGB*>(from.getLinePointer(y));
            auto* dest = reinterpret_cast<juce::PixelARGB*>(to.getLinePointer(y));
            for (const auto& run : topRuns[(size_t)y])
            {
                // Each run is cut to the rectangle's columns. Example: a run {2, 10} in a
                // rectangle from x 5 to 8 blends the 3 pixels at 5, 6 and 7.
                const int from = std::max(run.x, r.getX()), to = std::min(run.end, r.getRight());
                if (from < to)
                    deviceblit::blendRow(dest + from, source + from, to - from);
            }
        }
}
