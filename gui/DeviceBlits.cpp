#include "gui/DeviceBlits.h"

#include "gui/GuiCompat.h"

#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace deviceblit
{
void blendRow(juce::PixelARGB* dest, const juce::PixelARGB* source, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    static_assert(sizeof(juce::PixelARGB) == 4);
    // Two pixels per half register as eight 16-bit channels: d (256 - a) fits 16 bits (at most 255 x 256),
    // and the saturating pack clamps s + that (at most 510) to 255, as JUCE's clamp does.
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const int alphaShuffle = juce::PixelARGB::indexA * 0x55; // the alpha lane of each pixel into all four
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + i));
        __m128i sLow = _mm_unpacklo_epi8(s, zero), sHigh = _mm_unpackhi_epi8(s, zero);
        const __m128i dLow = _mm_unpacklo_epi8(d, zero), dHigh = _mm_unpackhi_epi8(d, zero);
        const auto spread = [&](__m128i channels)
        {
            switch (alphaShuffle)
            {
            case 0:
                return _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0x00), 0x00);
            case 0x55:
                return _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0x55), 0x55);
            case 0xaa:
                return _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0xaa), 0xaa);
            default:
                return _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0xff), 0xff);
            }
        };
        const __m128i aLow = _mm_sub_epi16(full, spread(sLow)), aHigh = _mm_sub_epi16(full, spread(sHigh));
        sLow = _mm_add_epi16(sLow, _mm_srli_epi16(_mm_mullo_epi16(dLow, aLow), 8));
        sHigh = _mm_add_epi16(sHigh, _mm_srli_epi16(_mm_mullo_epi16(dHigh, aHigh), 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_packus_epi16(sLow, sHigh));
    }
#endif
    for (; i < n; ++i)
        dest[i].blend(source[i]);
}

namespace
{
// Blends the image's pixels under each of the clip's rectangles over the device: what JUCE's blit of an ARGB
// image at full opacity onto an ARGB image leaves (its filler blends each pixel). False when the device or
// the clip is of another kind.
bool blendImage(juce::RenderingHelpers::SoftwareRendererSavedState& state, const juce::Image& image,
                juce::Rectangle<int> area, bool copy)
{
    using Regions = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;
    const auto* rectangles = dynamic_cast<const Regions::RectangleListRegion*>(state.clip.get());
    if (rectangles == nullptr || state.fillType.colour.getAlpha() != 255 || !state.fillType.isColour() ||
        image.getFormat() != juce::Image::ARGB || state.image.getFormat() != juce::Image::ARGB)
        return false;
    const juce::Image::BitmapData from(image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to(state.image, juce::Image::BitmapData::readWrite);
    for (const auto& clipped : rectangles->clip)
    {
        const auto part = clipped.getIntersection(area).getIntersection(state.image.getBounds());
        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            auto* dest = reinterpret_cast<juce::PixelARGB*>(to.getPixelPointer(part.getX(), y));
            const auto* source = reinterpret_cast<const juce::PixelARGB*>(
                from.getPixelPointer(part.getX() - area.getX(), y - area.getY()));
            if (copy)
                std::memcpy(dest, source, (size_t)part.getWidth() * sizeof(juce::PixelARGB));
            else
                blendRow(dest, source, part.getWidth());
        }
    }
    return true;
}

} // namespace

bool drawImageAtDevicePixel(juce::Graphics& g, const juce::Image& image, juce::Point<int> devicePosition,
                            bool fillAlpha, bool imageIsOpaque)
{
    if (cmz::compat::softwareRendererStateOf(g) == nullptr)
        return false;
    // The context's own save, not juce::Graphics's, which is deferred until a call of its own changes the
    // state. The clip lives in device space, so dropping the transform of the saved state leaves it as it was.
    auto& context = g.getInternalContext();
    context.saveState();
    auto& state = *cmz::compat::softwareRendererStateOf(g);
    state.transform = juce::RenderingHelpers::TranslationOrTransform();
    // Clipping to the image first keeps JUCE from turning the whole clip into an edge table for one blit.
    const juce::Rectangle<int> area{devicePosition.x, devicePosition.y, image.getWidth(), image.getHeight()};
    if (context.clipToRectangle(area) && !(!fillAlpha && blendImage(state, image, area, imageIsOpaque)))
    {
        // JUCE blits an image through a clip of rectangles by cutting everything outside them out of an edge
        // table of the whole image, row by row: costly for a small clip on a large image (a patch of a kept
        // picture), and more so for a window repainting many small rectangles at once (the columns of a moving
        // spectrum). Blitting the part of the image under each rectangle on its own gives the same pixels for
        // a fraction of the work.
        using Regions = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;
        const auto* rectangles = dynamic_cast<const Regions::RectangleListRegion*>(state.clip.get());
        if (rectangles != nullptr)
        {
            const auto parts = rectangles->clip;
            for (const auto& part : parts)
                g.drawImageAt(image.getClippedImage(part - area.getPosition()), part.getX(), part.getY(), fillAlpha);
        }
        else
            g.drawImageAt(image, devicePosition.x, devicePosition.y, fillAlpha);
    }
    context.restoreState();
    return true;
}

void drawImageTransformed(juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& imageToUser)
{
    auto* state = cmz::compat::softwareRendererStateOf(g);
    if (state == nullptr || !image.isValid())
    {
        g.drawImageTransformed(image, imageToUser);
        return;
    }
    // JUCE's own test for a blit, and its own rounding of the position to whole pixels.
    const auto t = state->transform.getTransformWith(imageToUser);
    constexpr float tolerance = 0.002f;
    const bool onlyMoved = std::abs(t.mat01) < tolerance && std::abs(t.mat10) < tolerance &&
                           std::abs(t.mat00 - 1.0f) < tolerance && std::abs(t.mat11 - 1.0f) < tolerance;
    int tx = (int)(t.getTranslationX() * 256.0f), ty = (int)(t.getTranslationY() * 256.0f);
    if (!onlyMoved || !(state->interpolationQuality == juce::Graphics::lowResamplingQuality || ((tx | ty) & 224) == 0))
    {
        g.drawImageTransformed(image, imageToUser);
        return;
    }
    tx = (tx + 128) >> 8;
    ty = (ty + 128) >> 8;
    drawImageAtDevicePixel(g, image, {tx, ty}, false);
}

namespace
{
// JUCE's solid-colour filler for an ARGB image (the same pixel operations), with each row's runs kept to the
// clip's spans on that row. spans[row] .. spans[row + 1] index pairs (x, right) in `pairs`.
struct SpanClippedFill
{
    const juce::Image::BitmapData& data;
    juce::PixelARGB colour;
    const int* offsets;
    const int* pairs;
    int top;
    const juce::Image::BitmapData* covered = nullptr;
    juce::PixelARGB* line = nullptr;
    const juce::PixelARGB* coveredLine = nullptr;
    const int* spanBegin = nullptr;
    const int* spanEnd = nullptr;

    void setEdgeTableYPos(int y) noexcept
    {
        line = reinterpret_cast<juce::PixelARGB*>(data.getLinePointer(y));
        if (covered != nullptr)
            coveredLine = reinterpret_cast<const juce::PixelARGB*>(covered->getLinePointer(y));
        spanBegin = pairs + 2 * offsets[y - top];
        spanEnd = pairs + 2 * offsets[y - top + 1];
    }

    bool contains(int x) const noexcept
    {
        for (const int* s = spanBegin; s != spanEnd; s += 2)
            if (x >= s[0] && x < s[1])
                return true;
        return false;
    }

    void handleEdgeTablePixel(int x, int alphaLevel) const noexcept
    {
        if (contains(x))
            line[x].blend(colour, (juce::uint32)alphaLevel);
    }

    void handleEdgeTablePixelFull(int x) const noexcept
    {
        if (contains(x))
        {
            if (coveredLine != nullptr)
                line[x] = coveredLine[x];
            else
                line[x].blend(colour);
        }
    }

    void handleEdgeTableLine(int x, int width, int alphaLevel) const noexcept
    {
        auto p = colour;
        p.multiplyAlpha(alphaLevel);
        if (coveredLine != nullptr && p.getNativeARGB() == colour.getNativeARGB())
            copyRun(x, width);
        else
            run(x, width, p);
    }

    void handleEdgeTableLineFull(int x, int width) const noexcept
    {
        if (coveredLine != nullptr)
            copyRun(x, width);
        else
            run(x, width, colour);
    }

    void copyRun(int x, int width) const noexcept
    {
        for (const int* s = spanBegin; s != spanEnd; s += 2)
        {
            const int from = std::max(x, s[0]), to = std::min(x + width, s[1]);
            if (from < to)
                std::memcpy(line + from, coveredLine + from, (size_t)(to - from) * sizeof(juce::PixelARGB));
        }
    }

    void run(int x, int width, juce::PixelARGB p) const noexcept
    {
        for (const int* s = spanBegin; s != spanEnd; s += 2)
        {
            const int from = std::max(x, s[0]), to = std::min(x + width, s[1]);
            if (p.getAlpha() >= 0xff)
                for (int i = from; i < to; ++i)
                    line[i].set(p);
            else
                for (int i = from; i < to; ++i)
                    line[i].blend(p);
        }
    }
};
} // namespace

bool fillPathsAcrossClip(juce::Graphics& g, std::initializer_list<SolidPathFill> fills, std::vector<int>& rowSpans)
{
    auto* state = cmz::compat::softwareRendererStateOf(g);
    if (state == nullptr || state->image.getFormat() != juce::Image::ARGB)
        return false;
    using Regions = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;
    const auto* rectangles = dynamic_cast<const Regions::RectangleListRegion*>(state->clip.get());
    if (rectangles == nullptr)
        return false;
    const auto& clip = rectangles->clip;
    const auto bounds = clip.getBounds();
    if (bounds.isEmpty())
        return true;

    // Per row of the bounds, the clip's spans on it: a count per row, their running sum as offsets, then the
    // pairs. The rectangles of a RectangleList never overlap.
    const int rows = bounds.getHeight();
    int numPairs = 0;
    for (const auto& r : clip)
        numPairs += r.getHeight();
    rowSpans.assign((size_t)(2 * rows + 1 + 2 * numPairs), 0);
    int* offsets = rowSpans.data();
    int* cursor = offsets + rows + 1;
    int* pairs = cursor + rows;
    for (const auto& r : clip)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            ++offsets[y - bounds.getY() + 1];
    for (int i = 0; i < rows; ++i)
    {
        offsets[i + 1] += offsets[i];
        cursor[i] = offsets[i];
    }
    for (const auto& r : clip)
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const int i = cursor[y - bounds.getY()]++;
            pairs[2 * i] = r.getX();
            pairs[2 * i + 1] = r.getRight();
        }

    const auto transform = state->transform.getTransform();
    const juce::Image::BitmapData data(state->image, juce::Image::BitmapData::readWrite);
    for (const auto& fill : fills)
    {
        if (fill.path == nullptr || fill.path->isEmpty())
            continue;
        // As JUCE's fill: nothing when the path misses the clip's bounds, else an edge table over those bounds.
        if (!fill.path->getBoundsTransformed(transform).getSmallestIntegerContainer().intersects(bounds))
            continue;
        const juce::EdgeTable table(bounds, *fill.path, transform);
        SpanClippedFill filler{data, fill.colour.getPixelARGB(), offsets, pairs, bounds.getY()};
        std::optional<juce::Image::BitmapData> covered;
        if (fill.destination != nullptr && fill.covered != nullptr && *fill.destination == state->image &&
            fill.covered->getBounds() == state->image.getBounds() && fill.covered->getFormat() == juce::Image::ARGB)
        {
            covered.emplace(*fill.covered, juce::Image::BitmapData::readOnly);
            filler.covered = &*covered;
        }
        table.iterate(filler);
    }
    return true;
}
} // namespace deviceblit
