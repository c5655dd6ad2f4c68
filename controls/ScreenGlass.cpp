/*
 * Renders the glass overlay into a cached image once and blits it on later paints. Each setter
 * compares the new value with the stored one and, only when it differs, drops the image through
 * discardPicture. Paint then finds the image missing or wrongly sized, makes a new one at
 * imageScaleFor of the display's scale, and calls render. Render uses a vector painter for styles
 * 1 and 2 and the per-pixel painter for styles 3 to 5. cacheVersion goes up with each new image so
 * the device copy knows to redraw its own.
 */
#include "controls/ScreenGlass.h"

#include "gui/PaintHelpers.h"
#include "gui/RebuildGate.h"

#include <cmath>

namespace
{
// Converts an opacity in 0..1 to a byte and clamps values outside that range: 0.17 gives
// roundToInt(43.35) = 43.
juce::uint8 alphaByte(float a)
{
    return a <= 0.0f ? (juce::uint8)0 : a >= 1.0f ? (juce::uint8)255 : (juce::uint8)juce::roundToInt(255.0f * a);
}

// The part of the unit square where a <= u + v <= b, mapped onto the rectangle.
juce::Path diagonalBand(juce::Rectangle<float> r, float a, float b)
{
    using P = juce::Point<float>;
    // Starts from the unit square and clips it by the half-planes u + v >= a and u + v <= b in
    // turn. A band lying wholly outside 0..2 leaves no points and gives an empty path.
    std::vector<P> poly{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    // One clipping pass keeps each corner that lies inside the half-plane. It also adds the
    // crossing point on every edge that enters or leaves it, wrapping from the last corner back to
    // the first.
    auto clip = [](const std::vector<P>& in, auto inside, auto crossing)
    {
        std::vector<P> out;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const P cur = in[i], next = in[(i + 1) % in.size()];
            if (inside(cur))
                out.push_back(cur);
            if (inside(cur) != inside(next))
                out.push_back(crossing(cur, next));
        }
        return out;
    };
    auto crossingAt = [](float level)
    {
        return [level](P p, P q)
        {
            const float sp = p.x + p.y, sq = q.x + q.y;
            // t is where the edge's u + v reaches the level. This only runs for edges whose ends
            // lie on opposite sides, so sq never equals sp. For a = 0.49 the edge (0,0)-(1,0) is
            // cut at (0.49, 0).
            const float t = (level - sp) / (sq - sp);
            return P(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y));
        };
    };
    poly = clip(
        poly, [a](P p) { return p.x + p.y >= a; }, crossingAt(a));
    poly = clip(
        poly, [b](P p) { return p.x + p.y <= b; }, crossingAt(b));

    juce::Path path;
    for (size_t i = 0; i < poly.size(); ++i)
    {
        // Stretches the unit-square points onto the rectangle, so the band's slope follows the
        // component's proportions rather than 45 degrees.
        const P p(r.getX() + r.getWidth() * poly[i].x, r.getY() + r.getHeight() * poly[i].y);
        if (i == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    if (!poly.empty())
        path.closeSubPath();
    return path;
}

// Darkens the four edges with black gradients fading inward: 14 units deep at the top and left,
// 8.4 at the bottom and 11.2 at the right. Their strengths are 1, 0.7, 0.45 and 0.55 times f, so
// with f = 0.42 the top starts at alpha byte 107.
void paintEdgeShades(juce::Graphics& g, float w, float h, float f)
{
    const auto shade = [&](float c, float x1, float y1, float x2, float y2, juce::Rectangle<float> area)
    {
        const auto black = juce::Colours::black;
        g.setGradientFill(juce::ColourGradient(black.withAlpha(alphaByte(c * f)), x1, y1,
                                               black.withAlpha((juce::uint8)0), x2, y2, false));
        g.fillRect(area);
    };
    shade(1.0f, 0, 0, 0, 14, {0, 0, w, 14});
    shade(0.7f, 0, 0, 14, 0, {0, 0, 14, h});
    shade(0.45f, 0, h, 0, h - 8.4f, {0, h - 8.4f, w, 8.4f});
    shade(0.55f, w, 0, w - 11.2f, 0, {w - 11.2f, 0, 11.2f, h});
}

// Hashes the cell that pixel (i, j) lies in, so every pixel in a cell-by-cell block shares a
// value. The low 16 bits times 65537 / 2^32 span 0 to just under 1, so subtracting 0.5 gives
// roughly -0.5..0.5.
float grain(int i, int j, float cell)
{
    juce::uint32 v =
        (juce::uint32)(int)((float)i / cell) * 668265263u + (juce::uint32)(int)((float)j / cell) * 374761393u;
    v ^= v >> 13;
    v *= 1274126177u;
    v ^= v >> 16;
    return (float)(v & 0xFFFFu) * (65537.0f / 4294967296.0f) - 0.5f;
}
} // namespace

ScreenGlass::ScreenGlass()
{
    setInterceptsMouseClicks(false, false);
    setOpaque(false);
}

float ScreenGlass::imageScaleFor(float physicalScale)
{
    // Rounds to the nearest half and clamps: 1.3 gives 1.5, 0.8 gives 1 and 2.75 gives 2.
    return juce::jlimit(1.0f, 2.0f, std::round(physicalScale * 2.0f) / 2.0f);
}

void ScreenGlass::discardPicture()
{
    // The device copy is made from cache, so both go together. A null cache is what makes the next
    // paint render again.
    cache = {};
    deviceCache.reset();
    repaint();
}

void ScreenGlass::setStyle(int newStyle)
{
    newStyle = juce::jlimit(0, 5, newStyle);
    // The check comes after clamping, so asking for 9 while at 5 counts as no change and keeps the
    // picture.
    if (newStyle == style)
        return;
    style = newStyle;
    discardPicture();
}

void ScreenGlass::setScreenAreas(const std::vector<ScreenArea>& newAreas)
{
    if (newAreas == areas)
        return;
    areas = newAreas;
    discardPicture();
}

void ScreenGlass::setScheme(const Scheme* newScheme)
{
    if (newScheme == scheme)
        return;
    scheme = newScheme;
    discardPicture();
}

void ScreenGlass::paint(juce::Graphics& g)
{
    if (scheme == nullptr || style == 0)
        return;

    const int w = getWidth(), h = getHeight();
    if (w > 0 && h > 0)
    {
        const float k = imageScaleFor(g.getInternalContext().getPhysicalPixelScaleFactor());
        const int imageWidth = juce::roundToInt((float)w * k), imageHeight = juce::roundToInt((float)h * k);
        // A new image is needed when none exists or its size in image pixels changed. That covers
        // a resize and also a move to a display whose scale rounds differently.
        if (cache.isNull() || cache.getWidth() != imageWidth || cache.getHeight() != imageHeight)
        {
            // While the window is being resized the glass of the last size stands in, stretched.
            if (cache.isValid() && !RebuildGate::mayRebuild())
            {
                // Uses the old imageScale, which still matches the old image, because imageScale
                // is only updated when a new image is made.
                RebuildGate::drawStandIn(g, cache, juce::AffineTransform::scale(1.0f / imageScale), false);
                return;
            }
            const RebuildGate::ScopedRebuild making;
            // Set before render, which scales its drawing and its pixel periods by it.
            imageScale = k;
            cache = juce::Image(juce::Image::ARGB, imageWidth, imageHeight, true);
            // The new version tells deviceCache that its copy belongs to the previous image.
            ++cacheVersion;
            render();
        }
    }

    // The transform maps image pixels back to component units. Nothing is drawn when no part of
    // the component needs painting.
    if (cache.isValid() && !g.getClipBounds().isEmpty())
        deviceCache.draw(g, cache, cacheVersion, juce::AffineTransform::scale(1.0f / imageScale), false);
}

void ScreenGlass::render()
{
    const float w = (float)getWidth(), h = (float)getHeight();
    // Styles 1 and 2 draw through a Graphics scaled to image pixels, so they work in component
    // units w and h.
    if (style == 1 || style == 2)
    {
        juce::Graphics g(cache);
        g.addTransform(juce::AffineTransform::scale(imageScale));
        if (style == 1)
            paintSheenBands(g, w, h);
        else
            paintGlassGradient(g, w, h);
        return;
    }
    paintPixels(style);
}

void ScreenGlass::strokeAreaOutlines(juce::Graphics& g) const
{
    // Cuts all four corners of each area by its cornerRadius. The stroke uses whatever fill the
    // caller set, so each painter tints the outlines with a gradient or a clip.
    for (const auto& a : areas)
        g.strokePath(makeChamferedRect({a.x, a.y, a.width, a.height}, a.cornerRadius, a.cornerRadius, a.cornerRadius,
                                       a.cornerRadius),
                     juce::PathStrokeType(1.0f));
}

void ScreenGlass::paintSheenBands(juce::Graphics& g, float w, float h) const
{
    struct Band
    {
        float from, to;
        juce::uint8 fillAlpha;
        float outlineAlpha;
    };
    // Limits are in u + v over 0..2 and reach only 1.34, so the lower-right corner gets no sheen.
    // The middle band is filled about twice as strongly as its neighbours.
    constexpr Band bands[] = {{0.0f, 0.49f, 6, 0.17f}, {0.49f, 0.85f, 11, 0.42f}, {0.85f, 1.34f, 6, 0.17f}};
    const juce::Rectangle<float> whole(0, 0, w, h);

    for (const auto& band : bands)
    {
        g.setColour(scheme->text.withAlpha(band.fillAlpha));
        g.fillPath(diagonalBand(whole, band.from, band.to));
    }

    if (!areas.empty())
    {
        // Outlines are stroked once per band, clipped to that band. Their brightness therefore
        // steps at band edges, and they vanish beyond the last band.
        for (const auto& band : bands)
        {
            juce::Graphics::ScopedSaveState saved(g);
            g.reduceClipRegion(diagonalBand(whole, band.from, band.to));
            g.setColour(scheme->text.withAlpha(alphaByte(band.outlineAlpha)));
            strokeAreaOutlines(g);
        }
    }

    paintEdgeShades(g, w, h, 0.3f);
}

void ScreenGlass::paintGlassGradient(juce::Graphics& g, float w, float h) const
{
    const auto text = scheme->text;
    const auto diagonal = [&](juce::uint8 at28, juce::uint8 at52)
    {
        // Transparent at both ends of the top-left to bottom-right diagonal, with the given alpha
        // bytes at 28% and 52% of its length.
        juce::ColourGradient gradient(text.withAlpha((juce::uint8)0), 0, 0, text.withAlpha((juce::uint8)0), w, h,
                                      false);
        gradient.addColour(0.28, text.withAlpha(at28));
        gradient.addColour(0.52, text.withAlpha(at52));
        return gradient;
    };

    g.setGradientFill(diagonal(0x0E, 0x03));
    g.fillRect(0.0f, 0.0f, w, h);

    // A one-unit highlight along the top edge, fading from left to right.
    g.setGradientFill(
        juce::ColourGradient(text.withAlpha((juce::uint8)0x29), 0, 0, text.withAlpha((juce::uint8)0x05), w, 0, false));
    g.fillRect(0.0f, 0.0f, w, 1.0f);

    if (!areas.empty())
    {
        g.setGradientFill(diagonal(0x75, 0x1A));
        strokeAreaOutlines(g);
    }

    paintEdgeShades(g, w, h, 0.42f);
}

void ScreenGlass::paintPixels(int pixelStyle)
{
    // Works in image pixels: x and y are normalised to 0..1 at pixel centres, and periods scale
    // with imageScale.
    const int W = cache.getWidth(), H = cache.getHeight();
    const juce::Image::BitmapData bitmap(cache, juce::Image::BitmapData::writeOnly);
    const auto black = juce::Colours::black;
    const auto base =
        (pixelStyle == 3 ? scheme->text.interpolatedWith(scheme->primary, 0.35f) : scheme->text).withAlpha(1.0f);
    const float twoPi = juce::MathConstants<float>::twoPi;

    for (int i = 0; i < H; ++i)
    {
        const float y = ((float)i + 0.5f) / (float)H;
        for (int j = 0; j < W; ++j)
        {
            const float x = ((float)j + 0.5f) / (float)W;
            const float dx = 2 * x - 1, dy = 2 * y - 1;
            // t is a vignette: 0 over an oval around the centre, reaching 1 toward the edges. It
            // rises more slowly sideways because dx² is weighted by 0.55. At a corner, (0.55 + 1 -
            // 0.3) / 0.85 is clamped to 1.
            const float t = juce::jlimit(0.0f, 1.0f, (dx * dx * 0.55f + dy * dy - 0.3f) / 0.85f);
            // T is the tinted light and A the total opacity. The pixel is black mixed toward base
            // by T / A, so the rest of A darkens.
            float T = 0, A = 0;

            if (pixelStyle == 3)
            {
                // One cosine cycle of extra opacity per period of rows, three image pixels at
                // scale 1.
                const float period = juce::jmax(3.0f * imageScale, 2.0f);
                const float sheen = (x + y - 0.62f) / 0.4f;
                T = (1 - t * t) * 0.014f + 0.03f * juce::jmax(0.0f, 1 - sheen * sheen);
                A = T + 0.55f * t * t + 0.1f + 0.16f * (0.5f + 0.5f * std::cos(twoPi * (float)i / period));
            }
            else if (pixelStyle == 4)
            {
                const float period = juce::jmax(3.0f * imageScale, 3.0f);
                const float gx = 1.15f * (x - 0.5f), gy = 1.55f * (y - 0.38f);
                T = 0.042f * juce::jmax(0.0f, 1 - gx * gx - gy * gy);
                // One row in three gets extra opacity, and so do two of every three sub-columns of
                // width period / 3.
                const float row = ((int)((float)i / period)) % 3 == 0 ? 0.03f : 0.0f;
                const float column = ((int)((float)j / (period / 3))) % 3 == 1 ? 0.0f : 0.022f;
                A = T + 0.42f * t * t + row + column;
            }
            else
            {
                // Grain adds tint where the noise is positive and darkness where it is negative,
                // on top of a diagonal sheen.
                const float n = grain(i, j, juce::jmax(imageScale, 1.0f));
                const float sheen = (x + y - 0.7f) / 0.62f;
                const float S = juce::jmax(0.0f, 1 - sheen * sheen);
                T = 0.026f * S * S + 0.03f * juce::jmax(0.0f, n);
                A = T + 0.38f * t * t + 0.03f * juce::jmax(0.0f, -n);
            }

            const float a = juce::jmin(A, 1.0f);
            // Pixels fainter than 0.003 are not written. An A above 1 is capped for the alpha but
            // still sets the colour mix.
            if (A >= 0 && a >= 0.003f)
                bitmap.setPixelColour(j, i, black.interpolatedWith(base, T / A).withAlpha(alphaByte(a)));
        }
    }
}
