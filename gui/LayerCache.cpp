/*
 * Caches small pictures as ARGB copies at device resolution. Each copy is keyed by the caller's
 * content hash, the user area, the sub-pixel placement and the resampling quality. A miss may
 * instead draw the last copy of the same content and area, stretched, while RebuildGate holds off
 * rebuilds; otherwise it renders a new copy. Each draw blits at whole device pixels and then
 * trims.
 */
#include "gui/LayerCache.h"

#include "gui/DeviceBlits.h"
#include "gui/GuiCompat.h"
#include "gui/LeastRecentlyUsed.h"
#include "gui/RebuildGate.h"

#include <algorithm>
#include <cmath>

LayerCache::Hash& LayerCache::Hash::add(const void* data, size_t size)
{
    // This is the same FNV-1a step as the shadow path hash. It returns *this so that adds chain.
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        value = (value ^ bytes[i]) * 1099511628211ull;
    return *this;
}

void LayerCache::draw(juce::Graphics& g, std::uint64_t contentKey, juce::Rectangle<float> userArea,
                      const std::function<void(juce::Graphics&)>& render, juce::Point<float> shift)
{
    const auto view = cmz::compat::deviceViewOf(g);
    if (!view)
    {
        // The saved state keeps the shift's transform from leaking back to the caller.
        juce::Graphics::ScopedSaveState saved(g);
        g.addTransform(juce::AffineTransform::translation(shift));
        render(g);
        return;
    }
    // A picture outside the clip is neither rendered nor cached.
    if (!g.getClipBounds().toFloat().intersects(userArea + shift))
        return;

    const auto& toDevice = view->transform;
    // The shift as whole device pixels, through the transform's scale and shear only.
    const auto deviceShift = shift.transformedBy(toDevice.withAbsoluteTranslation(0.0f, 0.0f)).roundToInt();
    // Not a structured binding: the lookup below captures the placement, which C++17 allows only for variables.
    const auto split = cmz::compat::splitAtWholePixels(toDevice);
    const auto& placement = split.rest;
    const int quality = (int)view->quality;

    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const Entry& e) {
                                  return e.content == contentKey && e.area == userArea && e.placement == placement &&
                                         e.quality == quality;
                              });
    if (found == entries.end())
    {
        // While a window is being resized the same picture made for the last size stands in, stretched.
        const auto kept = std::max_element(entries.begin(), entries.end(),
                                           [&](const Entry& a, const Entry& b)
                                           {
                                               const bool aSame = a.content == contentKey && a.area == userArea;
                                               const bool bSame = b.content == contentKey && b.area == userArea;
                                               return aSame != bSame ? bSame : a.lastUse < b.lastUse;
                                           });
        if (kept != entries.end() && kept->content == contentKey && kept->area == userArea &&
            !RebuildGate::mayRebuild())
        {
            kept->lastUse = ++useCount;
            // This maps the copy's pixels back to user space through the old placement and adds
            // the exact, unrounded shift.
            RebuildGate::drawStandIn(g, kept->image,
                                     juce::AffineTransform::translation(kept->origin.toFloat())
                                         .followedBy(kept->placement.inverted())
                                         .translated(shift),
                                     false);
            return;
        }
        const RebuildGate::ScopedRebuild making;
        // An empty device area renders nothing and caches nothing.
        const auto bounds = userArea.transformedBy(placement).getSmallestIntegerContainer();
        if (bounds.isEmpty())
            return;
        Entry e{contentKey,
                userArea,
                placement,
                quality,
                juce::Image(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true),
                bounds.getPosition(),
                0};
        {
            juce::Graphics ig(e.image);
            ig.setImageResamplingQuality(view->quality);
            // Moving the placement by -bounds puts the area's top-left at the copy's pixel (0,0).
            ig.addTransform(placement.translated((float)-bounds.getX(), (float)-bounds.getY()));
            render(ig);
        }
        ++renders;
        // Counted at four bytes a pixel, matching trim's size function.
        bytes += (size_t)bounds.getWidth() * (size_t)bounds.getHeight() * 4;
        entries.push_back(std::move(e));
        found = entries.end() - 1;
    }

    found->lastUse = ++useCount;
    {
        juce::Graphics::ScopedSaveState saved(g);
        // The copy is blitted at full opacity with its own colours, ignoring the caller's opacity.
        g.setOpacity(1.0f);
        deviceblit::drawImageAtDevicePixel(g, found->image, found->origin + split.whole + deviceShift, false);
    }
    // Trimming comes after the blit, because it can invalidate `found`.
    trim();
}

void LayerCache::trim()
{
    // ARGB images: four bytes a pixel.
    trimLeastRecentlyUsed(entries, bytes, byteBudget, entryBudget,
                          [](const Entry& e) { return (size_t)e.image.getWidth() * (size_t)e.image.getHeight() * 4; });
}

void LayerCache::clear()
{
    entries.clear();
    bytes = 0;
}

void drawCachedLayer(juce::Graphics& g, std::uint64_t contentKey, juce::Rectangle<float> userArea,
                     const std::function<void(juce::Graphics&)>& render, juce::Point<float> shift)
{
    // With no editor holding the cache, the one made here lasts only for this call.
    juce::SharedResourcePointer<LayerCache> cache;
    cache->draw(g, contentKey, userArea, render, shift);
}
