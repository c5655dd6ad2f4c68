/*
 * Draws the editor's shared decorations with JUCE: chamfered and lit keys, sheared text, glows and
 * path shadows. Colours are mixed between the scheme's bg and text. isLightScheme compares the
 * weighted brightness of those two colours, and light schemes get lower contrast and outlines in
 * place of shadows. Blurred shadows go through drawCachedDropShadow or a caller's PathShadowCache.
 * drawLitKey wraps paintLitKey in drawCachedLayer, keyed by a hash of its inputs, so a key at rest
 * is painted once and then reused.
 */
#include "gui/PaintHelpers.h"

#include "gui/DropShadowCache.h"
#include "gui/GuiCompat.h"
#include "gui/LayerCache.h"

#include <cmath>

namespace
{
// The mask is grown by the margin on every side, one pixel more than the blur radius, so the
// blurred edge has room inside the image.
constexpr int shadowCacheRadius = 17;
constexpr int shadowCacheMargin = 18;

float clamp01(float v)
{
    return juce::jlimit(0.0f, 1.0f, v);
}

juce::Colour withAlphaClamped(juce::Colour c, float alpha)
{
    return c.withAlpha(clamp01(alpha));
}

// A proportion of 0 gives bg and 1 gives text; callers pass small shares such as 0.033.
juce::Colour mix(const Scheme& s, float proportion)
{
    return s.bg.interpolatedWith(s.text, proportion);
}

float brightness(juce::Colour c)
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    // A weighted root of the squared channels, with green weighted most; it is only ever compared
    // between two colours, never against a fixed threshold.
    return std::sqrt(0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

// Halves go to the even neighbour, as the glow radii are specified.
int roundHalfEven(float v)
{
    // std::nearbyint rounds in the current floating-point mode, which by default sends 2.5 to 2
    // and 3.5 to 4.
    return (int)std::nearbyint(v);
}

juce::Path roundedRect(float x, float y, float w, float h, float radius)
{
    juce::Path p;
    p.addRoundedRectangle(x, y, w, h, radius);
    return p;
}

juce::PathStrokeType mitredButt(float thickness)
{
    return juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}
} // namespace

juce::Path makeChamferedRect(juce::Rectangle<float> r, float a, float b, float c, float d)
{
    // Points run clockwise from the end of the top-left cut, and a zero cut gives two coincident
    // points, which leaves that corner square. Example: a 10 by 10 square with a = 2 starts at (2,
    // 0) and closes from (0, 2).
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    juce::Path p;
    p.startNewSubPath(x + a, y);
    p.lineTo(x + w - b, y);
    p.lineTo(x + w, y + b);
    p.lineTo(x + w, y + h - c);
    p.lineTo(x + w - c, y + h);
    p.lineTo(x + d, y + h);
    p.lineTo(x, y + h - d);
    p.lineTo(x, y + a);
    p.closeSubPath();
    return p;
}

bool isLightScheme(const Scheme& scheme)
{
    // The test is strict, so a bg and text of equal brightness count as dark.
    return brightness(scheme.bg) > brightness(scheme.text);
}

juce::ColourGradient makeVerticalAlphaGradient(juce::Rectangle<float> r, juce::Colour colour, float alpha)
{
    // Example: alpha 0.5 gives 0.225 at the top and 0.775 at the bottom; alpha 1 gives 0.45 at the
    // top and a clamped 1 at the bottom.
    return juce::ColourGradient(withAlphaClamped(colour, 0.45f * alpha), r.getX(), r.getY(),
                                withAlphaClamped(colour, 1.55f * alpha), r.getX(), r.getBottom(), false);
}

void drawShearedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                     const Scheme& scheme, juce::Colour colour, float angleDegrees)
{
    // Lays the text out on one centred line, then takes its outline, so it can be sheared and
    // shadowed as a path rather than drawn as text.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                         juce::Justification::centred, 1, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    // Shearing about the area's centre line keeps the text at its laid-out height; only the parts
    // above and below that line move sideways.
    path.applyTransform(shearAbout(area.getCentreY(), angleDegrees));

    // The shadow is drawn first so that the fill lands on top of it.
    if (!isLightScheme(scheme))
        drawCachedDropShadow(g, path, juce::Colours::black.withAlpha((juce::uint8)140), 3, {1, 2});

    g.setColour(colour);
    g.fillPath(path);
}

void drawPathGlow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size, float level)
{
    // A faded-out glow costs nothing, because levels at or below 0.004 return before any drawing.
    if (level <= 0.004f)
        return;
    // A wide layer at 0.16 of the size and a tight one at 0.07, each radius at least 1. Example: a
    // size of 100 gives radii 16 and 7.
    drawCachedDropShadow(g, path, withAlphaClamped(colour, 0.85f * level), juce::jmax(1, roundHalfEven(0.16f * size)),
                         {0, 0});
    drawCachedDropShadow(g, path, withAlphaClamped(colour, 0.55f * level), juce::jmax(1, roundHalfEven(0.07f * size)),
                         {0, 0});
}

void drawCachedPathShadow(PathShadowCache& cache, juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                          juce::Point<int> offset, juce::Point<float> subPixelOffset)
{
    // The area is the path's pixel bounds, moved by the offset and grown by the margin. The mask
    // is remade only when that area, the offset or the radius changes, so a path that changes
    // shape within the same bounds keeps its old shadow.
    const auto bounds = path.getBounds().getSmallestIntegerContainer();
    const juce::Rectangle<int> area(
        bounds.getX() + offset.x - shadowCacheMargin, bounds.getY() + offset.y - shadowCacheMargin,
        bounds.getWidth() + 2 * shadowCacheMargin, bounds.getHeight() + 2 * shadowCacheMargin);

    if (cache.image.isNull() || cache.area != area || cache.offset != offset || cache.radius != shadowCacheRadius)
    {
        cache.area = area;
        cache.offset = offset;
        cache.radius = shadowCacheRadius;
        cache.image = juce::Image(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics mask(cache.image);
            mask.setColour(juce::Colours::white);
            // Translating by the offset minus the area's corner puts the path's bounds exactly one
            // margin in from the mask's top-left corner.
            mask.fillPath(path, juce::AffineTransform::translation((float)(offset.x - area.getX()),
                                                                   (float)(offset.y - area.getY())));
        }
        cmz::compat::applySingleChannelBoxBlur(cache.image, shadowCacheRadius);
        // A new version tells the device copy that its mask is new.
        ++cache.version;
    }

    g.setColour(colour);
    const float px = (float)area.getX() + subPixelOffset.x;
    const float py = (float)area.getY() + subPixelOffset.y;
    // Within 0.001 of whole pixels the position is snapped, so the mask is not resampled. Example:
    // an area x of -5 with a sub-pixel offset of 0.0004 draws at -5, while an offset of 0.5 draws
    // at -4.5.
    const bool whole = std::abs(px - std::round(px)) < 0.001f && std::abs(py - std::round(py)) < 0.001f;
    const auto place =
        whole ? juce::AffineTransform::translation((float)juce::roundToInt(px), (float)juce::roundToInt(py))
              : juce::AffineTransform::translation(px, py);
    cache.device.draw(g, cache.image, cache.version, place, true);
}

void drawKeyCap(juce::Graphics& g, juce::Rectangle<float> r, const Scheme& scheme, float hoverAmount, bool pressed)
{
    const bool light = isLightScheme(scheme);
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float h1 = hoverAmount;

    // Cuts are a fifth of the shorter side. Example: a 40 by 20 key gets cuts of 4, and its 37 by
    // 17 inner face gets cuts of 3.4.
    const float k = 0.2f * juce::jmin(w, h);
    const auto outer = makeChamferedRect(r, k, 0.0f, k, 0.0f);
    // The face is inset 1.5 on every side, with its size clamped at zero so that tiny keys give no
    // negative rectangle.
    const juce::Rectangle<float> innerArea(x + 1.5f, y + 1.5f, juce::jmax(w - 3.0f, 0.0f), juce::jmax(h - 3.0f, 0.0f));
    const float k2 = 0.2f * juce::jmin(innerArea.getWidth(), innerArea.getHeight());
    const auto inner = makeChamferedRect(innerArea, k2, 0.0f, k2, 0.0f);

    g.setColour(mix(scheme, light ? 0.033f : 0.11f));
    g.fillPath(outer);

    // Hover moves the face towards text and pressing moves it back. In a dark scheme the share is
    // 0.21 at rest, 0.25 hovered and 0.16 pressed without hover; light schemes scale the share by
    // 0.3.
    const float faceShare = (0.21f + 0.04f * h1 - (pressed ? 0.05f : 0.0f)) * (light ? 0.3f : 1.0f);
    g.setColour(mix(scheme, faceShare));
    g.fillPath(inner);

    {
        juce::Graphics::ScopedSaveState saved(g);
        // The clip keeps the top highlight and the bottom shading off the outer rim.
        g.reduceClipRegion(inner);
        if (!pressed)
        {
            // A one-pixel highlight runs along the face's top edge and grows brighter with hover;
            // it is left out while pressed.
            g.setColour(withAlphaClamped(mix(scheme, light ? 0.132f : 0.44f), 0.55f + 0.2f * h1));
            g.fillRect(x + 1.5f, y + 1.5f, w - 3.0f, 1.0f);
        }
        const auto shade = mix(scheme, light ? 0.015f : 0.05f);
        // The shading fades in over 3 pixels, from transparent to alpha 115, and keeps that alpha
        // down to the bottom.
        g.setGradientFill(juce::ColourGradient(shade.withAlpha((juce::uint8)0), x + w / 2, y + h - 4.5f,
                                               shade.withAlpha((juce::uint8)115), x + w / 2, y + h - 1.5f, false));
        g.fillRect(x, y + h - 4.5f, w, 4.5f);
    }

    // Light schemes have little fill contrast, so an outline in the scheme's dim colour marks the
    // key's edge, stronger with hover.
    if (light)
    {
        g.setColour(withAlphaClamped(scheme.dim, 0.55f + 0.3f * h1));
        g.strokePath(outer, juce::PathStrokeType(1.0f));
    }
}

namespace
{
void paintLitKey(juce::Graphics& g, juce::Rectangle<float> r, const Scheme& scheme, float onAmount, float hoverAmount,
                 juce::Colour accent)
{
    const float P = clamp01(onAmount);
    const float H = clamp01(hoverAmount);
    // An accent of alpha 0 means the scheme's primary colour, the same choice drawLitKey makes for
    // its cache key.
    const auto A = accent.getAlpha() != 0 ? accent : scheme.primary;
    const bool light = isLightScheme(scheme);
    const float lightShare = light ? 0.3f : 1.0f;

    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // Every size is in units of a 24th of the height, so the key scales as one drawing; at a
    // height of 24, one unit is one pixel.
    const float u = h / 24.0f;
    const float lift = 1.0f - P;
    // The key sinks by up to 0.9 units as it turns on; fully on at a height of 24, it sits 0.9
    // pixels lower.
    const float y0 = y + 0.9f * u * P;
    const float radius = 0.3f * h;
    // glowA tints the face and takes hover only while the key is lifted; glowB drives the halo and
    // always adds hover's share. Example: P = 0 and H = 1 give glowA 0.22 and glowB 0.3, and P = 1
    // gives 1 for both.
    const float glowA = clamp01(0.22f * H * lift + P);
    const float glowB = clamp01(0.3f * H + P);

    const auto outer = roundedRect(x, y0, w, h, radius);
    const float fx = x + 2.2f * u, fy = y0 + 2.2f * u;
    const float fw = juce::jmax(w - 4.4f * u, 0.0f), fh = juce::jmax(h - 4.4f * u, 0.0f);
    const float faceRadius = 0.3f * fh;
    const auto face = roundedRect(fx, fy, fw, fh, faceRadius);

    // As the key sinks, the drop shadow fades and its downward offset shrinks, and the shadow is
    // skipped once the key is nearly on; light schemes use 0.45 of its strength.
    if (lift > 0.01f)
        drawCachedDropShadow(g, outer, withAlphaClamped(juce::Colours::black, 0.42f * lift * (light ? 0.45f : 1.0f)),
                             juce::jmax(2, juce::roundToInt(2.6f * u)),
                             {0, juce::jmax(1, juce::roundToInt(1.5f * u * lift))});

    // This wide halo, with a blur of at least 5, goes under the body; a tighter halo comes after
    // the body fill and so lies over it.
    if (glowB > 0.004f)
        drawCachedDropShadow(g, face, withAlphaClamped(A, 0.38f * glowB), juce::jmax(5, juce::roundToInt(6.5f * u)),
                             {0, 0});

    // The body's gradient flattens as the key turns on: the top share falls from 0.075 to 0.03
    // while the bottom share rises from 0.015 to 0.055.
    g.setGradientFill(juce::ColourGradient(mix(scheme, (0.075f - 0.045f * P) * lightShare), 0.0f, y0,
                                           mix(scheme, (0.015f + 0.04f * P) * lightShare), 0.0f, y0 + h, false));
    g.fillPath(outer);

    // Once the key is on, the body's outline is moved down 1.6 units and clipped to the body,
    // which leaves a dark line along its inside top.
    if (P > 0.01f)
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(outer);
        g.setColour(withAlphaClamped(juce::Colours::black, 0.34f * P * (light ? 0.45f : 1.0f)));
        g.strokePath(roundedRect(x, y0 + 1.6f * u, w, h, radius), mitredButt(juce::jmax(1.3f * u, 0.8f)));
    }

    if (glowB > 0.004f)
        drawCachedDropShadow(g, face, withAlphaClamped(A, 0.3f * glowB), juce::jmax(2, juce::roundToInt(2.4f * u)),
                             {0, 0});

    const auto tint = scheme.text.withMultipliedSaturation(0.25f);
    // As glowA rises, the face moves from a faint text tint over bg towards the accent: the centre
    // towards the accent lightened with text, the rim towards a darker accent.
    const auto centre =
        scheme.bg.interpolatedWith(tint, 0.2f).interpolatedWith(A.interpolatedWith(scheme.text, 0.45f), glowA);
    const auto rim = scheme.bg.interpolatedWith(tint, 0.11f).interpolatedWith(A.darker(0.38f), glowA);
    // The radial gradient is centred at 0.38 of the face height and reaches the rim colour 0.6 of
    // the face width out.
    g.setGradientFill(juce::ColourGradient(centre, fx + fw / 2, fy + 0.38f * fh, rim, fx + fw / 2 + 0.6f * fw,
                                           fy + 0.38f * fh, true));
    g.fillPath(face);

    {
        const float t = juce::jmax(1.1f * u, 0.8f);
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(face);
        // Two offset outlines, clipped to the face, make a bevel. The one moved down shows mainly
        // along the top in text colour, stronger as the key glows; the one moved up shows mainly
        // along the bottom in bg colour, fainter as it glows.
        const float bx = fx + t / 2, by = fy + t / 2;
        const float bw = juce::jmax(fw - t, 0.0f), bh = juce::jmax(fh - t, 0.0f);
        g.setColour(withAlphaClamped(scheme.text, 0.16f + 0.22f * glowA));
        g.strokePath(roundedRect(bx, by + t, bw, bh, faceRadius), mitredButt(t));
        g.setColour(withAlphaClamped(scheme.bg, 0.45f - 0.25f * glowA));
        g.strokePath(roundedRect(bx, by - t, bw, bh, faceRadius), mitredButt(t));
    }

    g.setColour(scheme.bg.withAlpha((juce::uint8)140));
    // A thin bg-coloured outline, at least 0.7 wide, finishes the face's edge.
    g.strokePath(face, mitredButt(juce::jmax(0.6f * u, 0.7f)));
}
} // namespace

void drawLitKey(juce::Graphics& g, juce::Rectangle<float> r, const Scheme& scheme, float onAmount, float hoverAmount,
                juce::Colour accent)
{
    // A key at rest looks the same at every repaint: it is drawn from a cached copy named by its inputs.
    const float onLevel = clamp01(onAmount), hover = clamp01(hoverAmount);
    const auto a = accent.getAlpha() != 0 ? accent : scheme.primary;
    // The hash takes the clamped levels, the area and each scheme colour that paintLitKey reads
    // (primary only through a), so a change to any of them names a different copy.
    const auto key = LayerCache::Hash().add(r).add(onLevel).add(hover).add(a).add(scheme.bg).add(scheme.text).value;
    // The glows and the drop shadow reach at most 6.5 u + 2 (blur and margin) plus 1.5 u of offset beyond the
    // key, u being a 24th of its height.
    const float reach = std::ceil(8.0f * r.getHeight() / 24.0f) + 8.0f;
    // Example: a key 24 high reaches 8 + 8 = 16 pixels out on every side, and the cached layer
    // covers that margin.
    drawCachedLayer(g, key, r.expanded(reach),
                    [&](juce::Graphics& lg) { paintLitKey(lg, r, scheme, onLevel, hover, a); });
}

juce::AffineTransform shearAbout(float centreY, float angleDegrees)
{
    // The angle is negated, so a positive angle gives a negative factor that moves points above
    // centreY (smaller y) to the right.
    const float t = std::tan(-angleDegrees * juce::MathConstants<float>::pi / 180.0f);
    // The transform gives x' = x + t (y - centreY) and leaves y unchanged, so points on the centre
    // line stay put. Example: at 10 degrees t is about -0.176, so a point 10 pixels above the line
    // moves about 1.76 pixels right.
    return juce::AffineTransform(1.0f, t, -t * centreY, 0.0f, 1.0f, 0.0f);
}
