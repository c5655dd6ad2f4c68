#include "gui/DeviceImage.h"

#include "gui/DeviceBlits.h"
#include "gui/GuiCompat.h"
#include "gui/RebuildGate.h"

#include <cmath>

void DeviceImage::draw(juce::Graphics& g, const juce::Image& source, int sourceVersion,
                       juce::AffineTransform sourceToUser, bool fillAlpha)
{
    if (!source.isValid())
        return;

    const auto view = cmz::compat::deviceViewOf(g);
    if (!view)
    {
        g.drawImageTransformed(source, sourceToUser, fillAlpha);
        return;
    }

    // Split the source-to-device transform into a whole-pixel move and the rest (scale, shear and the
    // sub-pixel phase), which is all the copy depends on.
    const auto [whole, rest] = cmz::compat::splitAtWholePixels(sourceToUser.followedBy(view->transform));

    if (rest.isIdentity())
    {
        // Already on the device grid: nothing to copy.
        image = {};
        deviceblit::drawImageAtDevicePixel(g, source, whole, fillAlpha);
        return;
    }

    if (isStale(sourceVersion, view->quality, rest))
    {
        // The copy's pixels back to the source's, then on to the caller's coordinates.
        if (standIn(g, sourceVersion, copyToPlacement().followedBy(sourceToUser), fillAlpha))
            return;
        const RebuildGate::ScopedRebuild making;
        if (!remake(source.getBounds().toFloat(), source.getFormat(), sourceVersion, view->quality, rest))
            return;
        juce::Graphics ig(image);
        ig.setImageResamplingQuality(quality);
        ig.drawImageTransformed(source, rest.translated((float)-origin.x, (float)-origin.y), false);
    }

    deviceblit::drawImageAtDevicePixel(g, image, origin + whole, fillAlpha);
}

void DeviceImage::drawRendered(juce::Graphics& g, juce::Rectangle<float> userArea, int contentVersion,
                               const std::function<void(juce::Graphics&)>& render)
{
    const auto view = cmz::compat::deviceViewOf(g);
    if (!view)
    {
        render(g);
        return;
    }

    const auto [whole, rest] = cmz::compat::splitAtWholePixels(view->transform);

    if (isStale(contentVersion, view->quality, rest))
    {
        if (standIn(g, contentVersion, copyToPlacement(), false))
            return;
        const RebuildGate::ScopedRebuild making;
        if (!remake(userArea, juce::Image::ARGB, contentVersion, view->quality, rest))
            return;
        juce::Graphics ig(image);
        ig.setImageResamplingQuality(quality);
        ig.addTransform(rest.translated((float)-origin.x, (float)-origin.y));
        render(ig);
    }

    juce::Graphics::ScopedSaveState saved(g);
    g.setOpacity(1.0f);
    deviceblit::drawImageAtDevicePixel(g, image, origin + whole, false);
}

juce::AffineTransform DeviceImage::copyToPlacement() const
{
    return juce::AffineTransform::translation((float)origin.x, (float)origin.y).followedBy(linear.inverted());
}

bool DeviceImage::standIn(juce::Graphics& g, int contentVersion, const juce::AffineTransform& copyToUser,
                          bool fillAlpha)
{
    // Only a copy of the same content can stand in: what changed is where it lands, not what it shows.
    if (image.isNull() || version != contentVersion || RebuildGate::mayRebuild())
        return false;
    RebuildGate::drawStandIn(g, image, copyToUser, fillAlpha);
    ++standIns;
    return true;
}

bool DeviceImage::isStale(int contentVersion, juce::Graphics::ResamplingQuality q,
                          const juce::AffineTransform& rest) const
{
    return image.isNull() || version != contentVersion || quality != q || rest != linear;
}

bool DeviceImage::remake(juce::Rectangle<float> area, juce::Image::PixelFormat format, int contentVersion,
                         juce::Graphics::ResamplingQuality q, const juce::AffineTransform& rest)
{
    const auto bounds = area.transformedBy(rest).getSmallestIntegerContainer();
    if (bounds.isEmpty())
    {
        image = {};
        return false;
    }
    linear = rest;
    origin = bounds.getPosition();
    quality = q;
    version = contentVersion;
    ++rebuilds;
    makeBlank(format, bounds.getWidth(), bounds.getHeight());
    return true;
}

void DeviceImage::makeBlank(juce::Image::PixelFormat format, int width, int height)
{
    // A copy remade at the same size (a knob turning, a key lighting up) reuses its pixels.
    if (image.isValid() && image.getFormat() == format && image.getWidth() == width && image.getHeight() == height &&
        image.getReferenceCount() == 1)
        image.clear(image.getBounds());
    else
        image = juce::Image(format, width, height, true);
}
