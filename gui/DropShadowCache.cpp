/*
 * Caches blurred path shadows as single-channel masks at device resolution. draw hashes the path
 * and builds a key, looks it up with find, and on a miss renders, blurs and resamples a new mask
 * and stores it with add. It then blits the mask in the caller's colour and calls trim to hold the
 * cache within its budgets. Contexts with no device view skip the cache and draw the shadow
 * directly.
 */
#include "gui/DropShadowCache.h"

#include "gui/DeviceBlits.h"
#include "gui/GuiCompat.h"
#include "gui/LeastRecentlyUsed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// FNV-1a over the path's elements, so two paths hash alike only when every point is the same.
std::uint64_t hashPath(const juce::Path& path)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto mixIn = [&h](const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    };
    // The winding rule is hashed first, so the same outline filled by a different rule gets its
    // own entry.
    const bool nonZero = path.isUsingNonZeroWinding();
    mixIn(&nonZero, sizeof(nonZero));
    juce::Path::Iterator it(path);
    while (it.next())
    {
        const int type = (int)it.elementType;
        mixIn(&type, sizeof(type));
        // Only the coordinates an element type uses are hashed: a closePath adds just its type,
        // and a move or line adds one point.
        const float points[] = {it.x1, it.y1, it.x2, it.y2, it.x3, it.y3};
        const int used = type == juce::Path::Iterator::cubicTo       ? 6
                         : type == juce::Path::Iterator::quadraticTo ? 4
                         : type == juce::Path::Iterator::closePath   ? 0
                                                                     : 2;
        mixIn(points, sizeof(float) * (size_t)used);
    }
    return h;
}
} // namespace

bool DropShadowCache::Key::operator==(const Key& other) const
{
    // The path is compared only by its hash.
    return pathHash == other.pathHash && area == other.area && radius == other.radius && offset == other.offset &&
           placement == other.placement && quality == other.quality;
}

void DropShadowCache::draw(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                           juce::Point<int> offset)
{
    // A radius of 0 or below becomes 1, the same as the uncached path does.
    radius = std::max(1, radius);
    const auto view = cmz::compat::deviceViewOf(g);
    if (!view)
    {
        cmz::compat::drawDropShadowForPath(g, path, colour, radius, offset);
        return;
    }

    // The mask area holds the whole blur. For example, bounds (10,10,20,5), offset (2,3) and
    // radius 4 give (12,13,20,5) grown by 5, which is (7,8,30,15).
    const auto area = (path.getBounds().getSmallestIntegerContainer() + offset).expanded(radius + 1);
    // The clipped rectangle only decides whether anything shows. The key and mask use the full
    // area, so a change of clip reuses the entry.
    const auto visible = area.getIntersection(g.getClipBounds().expanded(radius + 1));
    if (visible.getWidth() <= 2 || visible.getHeight() <= 2)
        return;

    // The mask's pixels lie at `area` in user space; on the device they land at a whole-pixel move of
    // `placement`, which with the path and blur settles every pixel of the device copy.
    const auto toDevice =
        juce::AffineTransform::translation((float)area.getX(), (float)area.getY()).followedBy(view->transform);
    // The whole part is the floored translation and the placement keeps the fraction. For example,
    // a translation of (107.25, 40) splits into (107,40) and (0.25,0).
    const auto [whole, placement] = cmz::compat::splitAtWholePixels(toDevice);
    Key key{hashPath(path), area, radius, offset, placement, (int)view->quality};

    auto* entry = find(key);
    if (entry == nullptr)
    {
        // The same pixels as an uncached shadow: the path filled and blurred at user resolution, then laid
        // onto the device grid once, as compositing through the transform would.
        juce::Image mask(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            // The mask is filled white, so its value is the coverage alone; the colour is applied
            // only when blitting.
            juce::Graphics mg(mask);
            mg.setColour(juce::Colours::white);
            mg.fillPath(path, juce::AffineTransform::translation((float)(offset.x - area.getX()),
                                                                 (float)(offset.y - area.getY())));
        }
        cmz::compat::applySingleChannelBoxBlur(mask, radius);

        // The device copy is just large enough to hold the placed mask. Its top-left becomes the
        // entry's origin, relative to the whole-pixel move.
        const auto bounds = mask.getBounds().toFloat().transformedBy(key.placement).getSmallestIntegerContainer();
        // An empty device copy draws nothing and caches nothing.
        if (bounds.isEmpty())
            return;
        juce::Image device(juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true);
        {
            juce::Graphics dg(device);
            dg.setImageResamplingQuality(view->quality);
            // Moving by -bounds puts the copy's top-left at its pixel (0,0).
            dg.drawImageTransformed(mask, key.placement.translated((float)-bounds.getX(), (float)-bounds.getY()),
                                    false);
        }
        ++renders;
        // The returned reference points into the vector. It is used only before trim runs.
        entry = &add(std::move(key), std::move(device), bounds.getPosition());
    }

    entry->lastUse = ++useCount;
    g.setColour(colour);
    // Passing true fills the mask's alpha with the current colour, so one entry serves every
    // colour.
    deviceblit::drawImageAtDevicePixel(g, entry->image, entry->origin + whole, true);
    // Trimming comes after the blit, because dropping entries can move the vector's elements.
    trim();
}

DropShadowCache::Entry* DropShadowCache::find(const Key& key)
{
    for (auto& e : entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

DropShadowCache::Entry& DropShadowCache::add(Key key, juce::Image image, juce::Point<int> origin)
{
    // Counted at one byte a pixel, matching trim's size function; the two must agree.
    bytes += (size_t)image.getWidth() * (size_t)image.getHeight();
    // lastUse starts at 0, and draw stamps it straight after.
    entries.push_back({std::move(key), std::move(image), origin, 0});
    return entries.back();
}

void DropShadowCache::trim()
{
    // Single-channel images: one byte a pixel.
    trimLeastRecentlyUsed(entries, bytes, byteBudget, entryBudget,
                          [](const Entry& e) { return (size_t)e.image.getWidth() * (size_t)e.image.getHeight(); });
}

void DropShadowCache::clear()
{
    // The use counter and render count are kept.
    entries.clear();
    bytes = 0;
}

void drawCachedDropShadow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                          juce::Point<int> offset)
{
    // This shares the cache an editor's look-and-feel holds. With no other holder, the cache made
    // here is dropped on return.
    juce::SharedResourcePointer<DropShadowCache> cache;
    cache->draw(g, path, colour, radius, offset);
}
