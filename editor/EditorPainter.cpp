#include "editor/EditorPainter.h"

#include "gui/Angles.h"
#include "gui/DeviceBlits.h"
#include "gui/LayerCache.h"
#include "gui/PaintHelpers.h"
#include "gui/RebuildGate.h"
#include "editor/ParticleOverlay.h"
#include "gui/WumpFonts.h"
#include "gui/WumpLnF.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float canvasW = 700.0f, canvasH = 358.0f;
// How far beyond its text area sheared text reaches with its glow (blur 16 and margin), shear and offset copy.
constexpr float textLayerMargin = 32.0f;

// A point at a distance from the dial centre along an angle measured clockwise from straight up.
juce::Point<float> onDial(float radius, float angle)
{
    return {EditorPainter::dialCentreX + radius * std::sin(angle),
            EditorPainter::dialCentreY - radius * std::cos(angle)};
}

juce::Path dialArc(float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc(EditorPainter::dialCentreX, EditorPainter::dialCentreY, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Path circle(float radius)
{
    juce::Path p;
    p.addEllipse(EditorPainter::dialCentreX - radius, EditorPainter::dialCentreY - radius, 2 * radius, 2 * radius);
    return p;
}

float upperHalf(float macro)
{
    return juce::jlimit(0.0f, 1.0f, (macro / 127.0f - 0.5f) * 2.0f);
}
} // namespace

juce::Colour EditorPainter::grainColour(const Scheme& scheme, bool light)
{
    return light ? scheme.text.withAlpha((juce::uint8)15) : juce::Colours::black.withAlpha((juce::uint8)46);
}

bool EditorPainter::noiseFits(int width, int height, juce::Colour grain) const
{
    return noiseImage.isValid() && noiseImage.getWidth() == width && noiseImage.getHeight() == height &&
           noiseColour == grain;
}

juce::Colour EditorPainter::mix(const Scheme& s, float proportion)
{
    return s.bg.interpolatedWith(s.text, proportion);
}

int EditorPainter::percentOf(float macro) noexcept
{
    return (int)std::lround((double)macro * 100.0 / 127.0);
}

juce::Rectangle<int> EditorPainter::paint(juce::Graphics& g, const Frame& frame)
{
    const auto& scheme = frame.scheme;
    g.addTransform(juce::AffineTransform::scale(frame.scale));

    const float k = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = (int)std::ceil(canvasW * k), h = (int)std::ceil(canvasH * k);
    const bool imageFits = backgroundImage.isValid() && backgroundImage.getWidth() == w &&
                           backgroundImage.getHeight() == h && backgroundScheme == &scheme;
    // A resize that keeps the canvas's physical size (the panel opening or closing changes only the window's
    // height) leaves the image valid: compositing it is far cheaper than drawing the layers again at every step.
    // After a change of size the grain texture for the new size is made a slice at a time in idle time
    // (advanceNoise); until it is there the layers are drawn directly, as during the resize.
    const bool light = isLightScheme(scheme);
    const auto grain = grainColour(scheme, light);
    const int tw = (int)std::ceil(3.0f * k * canvasW), th = (int)std::ceil(3.0f * k * canvasH);
    const bool waitForNoise = !imageFits && !frame.resizing && noiseImage.isValid() && noiseColour == grain &&
                              !noiseFits(tw, th, grain);
    if (waitForNoise)
    {
        // Room for the texture at the largest editor scale on this display, so a drag of the grip up to it
        // makes the store once.
        const float display = k / juce::jmax(frame.scale, 0.01f);
        startNoise(tw, th, grain,
                   {(int)std::ceil(3.0f * display * 2.5f * canvasW), (int)std::ceil(3.0f * display * 2.5f * canvasH)});
    }
    if ((frame.resizing || waitForNoise) && !imageFits)
    {
        ++directStaticPaints;
        paintStatic(g, scheme, 0.0f);
    }
    else
    {
        if (w > 0 && h > 0 && !imageFits)
        {
            // Counted against the rebuild budget after a resize, so the copies of the children above it are
            // remade in the paints that follow rather than in this one as well.
            const RebuildGate::ScopedRebuild making;
            backgroundScheme = &scheme;
            backgroundImage = juce::Image(juce::Image::ARGB, w, h, true);
            ++backgroundRebuilds;
            juce::Graphics ig(backgroundImage);
            ig.addTransform(juce::AffineTransform::scale(k));
            paintStatic(ig, scheme, k);
        }
        if (backgroundImage.isValid() && !g.getClipBounds().isEmpty())
        {
            g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
            // The backdrop is kept at device resolution: a blit, rectangle by rectangle of the clip (a meter's
            // or readout's repaint beside a moving spectrum's columns).
            deviceblit::drawImageTransformed(g, backgroundImage, juce::AffineTransform::scale(1.0f / k));
        }
    }

    if (frame.staticOnly)
        return {};
    paintTitle(g, scheme, frame);
    paintMacroDial(g, scheme, frame);
    return paintMacroReadout(g, scheme, frame);
}

void EditorPainter::paintStatic(juce::Graphics& g, const Scheme& scheme, float physicalScale)
{
    paintPanel(g, scheme, canvasW, canvasH, physicalScale);
    paintScreens(g, scheme);
    paintLampLabels(g, scheme);
}

void EditorPainter::paintPanel(juce::Graphics& g, const Scheme& scheme, float w, float h, float p)
{
    const bool light = isLightScheme(scheme);
    g.setColour(mix(scheme, light ? 0.08085f : 0.058f));
    g.fillRect(0.0f, 0.0f, w, h);

    {
        // An ellipse of 400 by 185 around (325, 205): a circle's gradient squashed vertically.
        juce::Graphics::ScopedSaveState s(g);
        g.addTransform(juce::AffineTransform(1.0f, 0.0f, 0.0f, 0.0f, 0.4625f, 110.18751f));
        juce::ColourGradient vignette(mix(scheme, light ? 0.0f : 0.205f), 325.0f, 205.0f,
                                      mix(scheme, light ? 0.08085f : 0.058f), 725.0f, 205.0f, true);
        vignette.addColour(0.45, mix(scheme, light ? 0.022f : 0.165f));
        vignette.addColour(0.75, mix(scheme, light ? 0.04675f : 0.12f));
        g.setGradientFill(vignette);
        g.fillRect(-195.0f, -315.0f, 1040.0f, 1040.0f);
    }

    // Grain: a fixed pattern at three texture pixels per physical pixel, the same on every run.
    const auto grain = grainColour(scheme, light);
    const float m = 3.0f * (p > 0.0f ? p : g.getInternalContext().getPhysicalPixelScaleFactor());
    const int tw = (int)std::ceil(m * w), th = (int)std::ceil(m * h);
    if (tw > 0 && th > 0)
    {
        const bool fits = noiseFits(tw, th, grain);
        // Drawn directly while a resize is under way, or while the texture for the new size is being made in
        // idle time, the layers stretch the texture they have over the canvas instead of making one for every
        // intermediate size; the image made afterwards has its own.
        const bool stretch = !fits && p <= 0.0f && noiseImage.isValid() && noiseColour == grain;
        if (!fits && !stretch)
            makeNoise(tw, th, grain);
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed(noiseImage, stretch ? juce::AffineTransform::scale(w / (float)noiseImage.getWidth(),
                                                                                  h / (float)noiseImage.getHeight())
                                                   : juce::AffineTransform::scale(1.0f / m));
    }

    g.setColour(mix(scheme, light ? 0.0105f : 0.035f));
    g.fillRect(0.0f, 0.0f, w, 33.0f);
    g.setColour(juce::Colours::black.withAlpha(light ? 0.2025f : 0.45f));
    g.fillRect(0.0f, 32.0f, w, 1.0f);
}

void EditorPainter::makeNoise(int width, int height, juce::Colour grain)
{
    startNoise(width, height, grain);
    advanceNoise(std::numeric_limits<int>::max());
}

void EditorPainter::startNoise(int width, int height, juce::Colour grain, juce::Point<int> capacity)
{
    if (pendingNoise.active && pendingNoise.width == width && pendingNoise.height == height &&
        pendingNoise.colour == grain)
        return;
    // One store, made for the largest texture this display can need and reused for every smaller one: a fresh
    // image of this size costs a page fault per 4 KiB on its first writes, which at large scales took longer
    // than making the pattern itself. A texture in use keeps its own store alive while a larger one is made;
    // one that shares the store is overwritten row by row, and stretched meanwhile it is still the same grain.
    if (!noiseStore.isValid() || noiseStore.getWidth() < width || noiseStore.getHeight() < height)
        noiseStore = juce::Image(juce::Image::ARGB, juce::jmax(width, capacity.x, noiseStore.getWidth()),
                                 juce::jmax(height, capacity.y, noiseStore.getHeight()), false);
    pendingNoise = {true, width, height, grain, 0, 20993};
}

bool EditorPainter::advanceNoise(int maxPixels)
{
    if (!pendingNoise.active)
        return false;
    auto& n = pendingNoise;
    // juce::Random seeded with 20993, one nextFloat per pixel row by row, a pixel set below 0.3: the generator's
    // step is written out here because at large scales the texture has millions of pixels and a call per pixel
    // (and one more to set it) was most of the cost. nextFloat divides the top 32 bits of the 48-bit state, as a
    // float, by 2^32; comparing that float with 0.3 * 2^32 is the same test.
    const auto pixel = n.colour.getPixelARGB();
    const float threshold = 0.3f * 4294967296.0f;
    juce::uint64 seed = n.seed;
    const int rows = juce::jmax(1, maxPixels / juce::jmax(1, n.width));
    const int end = juce::jmin(n.height, n.nextRow + rows);
    {
        juce::Image::BitmapData data(noiseStore, 0, n.nextRow, n.width, end - n.nextRow,
                                     juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < end - n.nextRow; ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*>(data.getLinePointer(y));
            std::fill(line, line + n.width, juce::PixelARGB());
            for (int x = 0; x < n.width; ++x)
            {
                seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
                if ((float)(juce::uint32)(seed >> 16) < threshold)
                    line[x] = pixel;
            }
        }
    }
    n.seed = seed;
    n.nextRow = end;
    if (n.nextRow < n.height)
        return false;

    noiseImage = noiseStore.getClippedImage({0, 0, n.width, n.height});
    noiseColour = n.colour;
    ++noiseRebuilds;
    n.active = false;
    return true;
}

void EditorPainter::paintScreens(juce::Graphics& g, const Scheme& scheme)
{
    const bool light = isLightScheme(scheme);
    g.setColour((light ? juce::Colours::white : scheme.text).withAlpha((juce::uint8)7));
    g.fillRect(0.0f, 33.0f, 167.0f, 1.0f);
    g.fillRect(530.0f, 33.0f, 170.0f, 1.0f);
    paintScreenColumn(g, scheme, {215.0f, 33.0f, 267.0f, 324.0f}, true, true);
    paintScreenColumn(g, scheme, {167.0f, 33.0f, 48.0f, 324.0f}, true, false);
    paintScreenColumn(g, scheme, {482.0f, 33.0f, 48.0f, 324.0f}, false, true);
}

void EditorPainter::paintScreenColumn(juce::Graphics& g, const Scheme& scheme, juce::Rectangle<float> r, bool left,
                                      bool right)
{
    const bool light = isLightScheme(scheme);
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    g.setColour(scheme.text.withAlpha((juce::uint8)8));
    g.fillRect(r);
    g.setColour(juce::Colours::black.withAlpha(light ? 0.315f : 0.7f));
    g.fillRect(x - 0.5f, y, 1.0f, h);
    g.fillRect(x + w - 0.5f, y, 1.0f, h);

    juce::Graphics::ScopedSaveState s(g);
    g.reduceClipRegion(r.toNearestInt());
    const auto shade = juce::Colours::black.withAlpha(light ? 0.2025f : 0.45f);
    g.setGradientFill({shade, x, y, shade.withAlpha(0.0f), x, y + 8.0f, false});
    g.fillRect(x, y, w, 8.0f);
    const auto base = (light ? juce::Colours::white : juce::Colours::black).withAlpha((juce::uint8)87);
    g.setGradientFill({base, x, y + h, base.withAlpha(0.0f), x, y + h - 6.0f, false});
    g.fillRect(x, y + h - 6.0f, w, 6.0f);
    const auto side = juce::Colours::black.withAlpha(light ? 0.18f : 0.4f);
    if (left)
    {
        g.setGradientFill({side, x, y, side.withAlpha(0.0f), x + 6.0f, y, false});
        g.fillRect(x, y, 6.0f, h);
    }
    if (right)
    {
        g.setGradientFill({side, x + w, y, side.withAlpha(0.0f), x + w - 6.0f, y, false});
        g.fillRect(x + w - 6.0f, y, 6.0f, h);
    }
}

void EditorPainter::paintLampLabels(juce::Graphics& g, const Scheme& scheme)
{
    const auto font = getDisplayFont(11.0f);
    const auto width = [&font](const char* text) { return (int)std::ceil(font.getStringWidthFloat(text)) + 6; };
    const int soft = width("SOFT CLIP"), autoGain = width("AUTO GAIN");
    drawShearedText(g, "SOFT CLIP", {35.0f, 39.0f, (float)soft, 24.0f}, font, scheme, scheme.text, 15.0f);
    drawShearedText(g, "AUTO GAIN", {(float)(665 - autoGain), 39.0f, (float)autoGain, 24.0f}, font, scheme, scheme.text,
                    15.0f);
}

void EditorPainter::paintTitle(juce::Graphics& g, const Scheme& scheme, const Frame& frame)
{
    const bool light = isLightScheme(scheme);
    const juce::Rectangle<float> area(215.0f, 52.5f, 267.0f, 50.0f);
    const float glow = light ? 0.0f : 0.8f * upperHalf(frame.macro);
    // The title changes only with the glow and the scheme: it is composited from a cached copy, shaken by
    // whole device pixels.
    const auto key = LayerCache::Hash().add(area).add(glow).add(scheme.primary).add(scheme.text).add(scheme.bg).value;
    drawCachedLayer(
        g, key, area.expanded(textLayerMargin),
        [&](juce::Graphics& lg)
        {
            const auto font = getDisplayFont(43.5f);
            drawSkewedTextGlow(lg, "WUMP", area, font, scheme.primary, 15.0f, glow, juce::Justification::centred);
            drawSkewedTextWithShadow(lg, "WUMP", area, font, scheme, scheme.text, scheme.primary, 15.0f, 3.0f, 3.0f,
                                     0.45f, 4, juce::Justification::centred);
        },
        frame.jitterB);
}

void EditorPainter::paintMacroDial(juce::Graphics& g, const Scheme& scheme, const Frame& frame)
{
    const bool light = isLightScheme(scheme);
    const float v = juce::jlimit(0.0f, 1.0f, frame.smoothedMacro);
    const float a = v * 1.5f * pi + 1.25f * pi;
    const float cx = dialCentreX, cy = dialCentreY;

    {
        juce::Graphics::ScopedSaveState s(g);
        g.reduceClipRegion(215, 33, 267, 324);
        // The screen's glow depends on the primary colour alone: composited from a cached copy.
        const juce::Rectangle<float> glowArea(231.5f, 74.0f, 236.0f, 236.0f);
        drawCachedLayer(g, LayerCache::Hash().add(glowArea).add(scheme.primary).value, glowArea,
                        [&](juce::Graphics& lg)
                        {
                            juce::ColourGradient glow(scheme.primary.withAlpha((juce::uint8)26), cx, cy,
                                                      scheme.primary.withAlpha(0.0f), cx + 118.0f, cy, true);
                            glow.addColour(0.45, scheme.primary.withAlpha((juce::uint8)10));
                            lg.setGradientFill(glow);
                            lg.fillEllipse(glowArea);
                        });
        if (frame.particles != nullptr)
            drawParticles(g, *frame.particles, scheme, dialRadius);
    }

    // The dial's shadows, body, bevel, rim and track change only with the scheme and the scale: they are
    // painted once into a layer at device resolution and then only composited.
    if (dialLayerScheme != &scheme || dialLayerDrawable != frame.knobDrawable)
    {
        dialLayerScheme = &scheme;
        dialLayerDrawable = frame.knobDrawable;
        ++dialLayerVersion;
    }
    dialLayer.drawRendered(g, dialLayerArea(), dialLayerVersion,
                           [&](juce::Graphics& lg) { paintDialBody(lg, scheme, frame.knobDrawable); });

    const auto stroke = [](float width)
    { return juce::PathStrokeType(width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt); };
    if (v > 0.0f)
    {
        g.setGradientFill({scheme.primary, 281.66376f, cy, scheme.secondary, 417.33624f, cy, false});
        g.strokePath(dialArc(67.83626f, 1.25f * pi, a), stroke(2.757736f));
    }

    if (frame.markDrawable != nullptr && !frame.bypassVisible &&
        frame.markDrawable->getDrawableBounds().getHeight() > 0)
    {
        juce::Graphics::ScopedSaveState s(g);
        const auto turn = juce::AffineTransform::rotation((v - 1.0f) * 1.5f * pi, cx, cy);
        const auto markPlace = juce::AffineTransform::scale(0.1332692f).translated(319.87421f, 161.73451f);
        // Drawn at half opacity through a layer as large as the clip: clipping to the mark keeps it small.
        g.reduceClipRegion(frame.markDrawable->getDrawableBounds()
                               .transformedBy(markPlace.followedBy(turn))
                               .getSmallestIntegerContainer()
                               .expanded(1));
        g.addTransform(turn);
        frame.markDrawable->setTransform(markPlace);
        frame.markDrawable->draw(g, 0.5f);
    }

    juce::Path pointer;
    pointer.addRoundedRectangle(-2.41497f, -53.129356f, 4.829941f, 16.099804f, 2.41497f);
    const auto place = juce::AffineTransform::rotation(a).translated(cx, cy);
    pointer.applyTransform(place);
    drawPathGlow(g, pointer, scheme.primary, 58.0f,
                 0.55f * juce::jmax(frame.dialHover, frame.dialPress) + 0.45f * frame.dialPress);
    g.setGradientFill({scheme.primary.brighter(0.05f), onDial(53.129356f, a), scheme.primary.darker(0.2f),
                       onDial(37.029552f, a), false});
    g.fillPath(pointer);
    {
        juce::Graphics::ScopedSaveState s(g);
        g.reduceClipRegion(pointer);
        juce::Path tip;
        tip.addRectangle(-2.41497f, -53.129356f, 4.829941f, 0.80499f);
        tip.applyTransform(place);
        g.setColour(juce::Colours::black.withAlpha(light ? 0.1125f : 0.25f));
        g.fillPath(tip);
    }
}

juce::Rectangle<float> EditorPainter::dialLayerArea()
{
    // The face's shadows reach 18 units beyond the face moved by their offsets; the track lies within.
    return juce::Rectangle<float>(291.0f - 6.0f - 18.0f, 134.0f - 7.0f - 18.0f, 117.0f + 12.0f + 36.0f,
                                  116.0f + 15.0f + 36.0f);
}

void EditorPainter::paintDialBody(juce::Graphics& g, const Scheme& scheme, const juce::Drawable* knobDrawable)
{
    const bool light = isLightScheme(scheme);
    const float cx = dialCentreX;
    juce::Path face;
    face.addEllipse(291.5f, 134.0f, 116.0f, 116.0f);
    drawCachedPathShadow(dialShadowLight, g, face,
                         (light ? juce::Colours::white : scheme.text).withAlpha((juce::uint8)22), {-6, -7}, {});
    drawCachedPathShadow(dialShadowDark, g, face, juce::Colours::black.withAlpha((juce::uint8)158), {6, 8}, {});

    if (knobDrawable != nullptr)
        knobDrawable->draw(g, 1.0f, juce::AffineTransform::scale(0.5471698f).translated(232.65353f, 75.154076f));

    {
        juce::Graphics::ScopedSaveState s(g);
        juce::Path ring = circle(52.834765f);
        ring.addPath(circle(48.299415f));
        ring.setUsingNonZeroWinding(false);
        g.reduceClipRegion(ring);
        juce::ColourGradient bevel(mix(scheme, light ? 0.198f : 0.66f), cx, 154.31897f, scheme.bg.darker(0.55f), cx,
                                   229.68103f, false);
        bevel.addColour(0.5, mix(scheme, light ? 0.093f : 0.31f));
        g.setGradientFill(bevel);
        g.fillPath(circle(54.334765f));
    }
    {
        juce::Graphics::ScopedSaveState s(g);
        g.reduceClipRegion(circle(48.299415f));
        juce::ColourGradient rim(mix(scheme, light ? 0.285f : 0.95f), cx, 157.22443f, scheme.bg.darker(0.6f), cx,
                                 226.77557f, false);
        rim.addColour(0.5, mix(scheme, light ? 0.093f : 0.31f));
        g.setGradientFill(rim);
        g.strokePath(circle(47.526625f), juce::PathStrokeType(1.545581f));
    }

    const auto stroke = [](float width)
    { return juce::PathStrokeType(width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt); };
    g.setColour(scheme.panel.interpolatedWith(scheme.text, light ? 0.042f : 0.14f));
    g.strokePath(dialArc(67.83626f, 1.25f * pi, 2.75f * pi), stroke(3.830188f));
}

juce::Rectangle<int> EditorPainter::paintMacroReadout(juce::Graphics& g, const Scheme& scheme, const Frame& frame)
{
    const bool light = isLightScheme(scheme);
    const juce::String number(percentOf(frame.macro));
    const auto numberFont = getDisplayFont(34.0f), signFont = getDisplayFont(26.0f);
    const float f = std::ceil(numberFont.getStringWidthFloat(number));
    const float h = std::ceil(signFont.getStringWidthFloat("%"));
    const float top = 269.0f + frame.jitterA.y;
    const float left = 216.0f + frame.jitterA.x + 133.5f - (f + 3.0f + h) / 2.0f;
    const juce::Rectangle<int> hit((int)std::lround(left - 6.0f), (int)std::lround(top),
                                   (int)std::lround(f + 3.0f + h + 12.0f), 46);
    if (frame.valueEntryOpen)
        return hit;

    const float glow = light ? 0.0f : 0.8f * upperHalf(frame.macro);
    // Drawn unshaken from a cached copy that is moved by the shake in whole device pixels.
    const auto shake = frame.jitterA;
    const float stillLeft = 216.0f + 133.5f - (f + 3.0f + h) / 2.0f;
    const juce::Rectangle<float> numberArea(stillLeft, 269.0f, f, 46.0f),
        signArea(stillLeft + f + 3.0f, 269.0f, h, 46.0f);
    const auto centred = juce::Justification::centred;
    // Like the title, the readout is composited from a copy that changes with its number and glow.
    const auto key = LayerCache::Hash()
                         .add(number)
                         .add(numberArea)
                         .add(signArea)
                         .add(glow)
                         .add(scheme.primary)
                         .add(scheme.text)
                         .add(scheme.bg)
                         .value;
    drawCachedLayer(
        g, key, numberArea.getUnion(signArea).expanded(textLayerMargin),
        [&](juce::Graphics& lg)
        {
            drawSkewedTextGlow(lg, number, numberArea, numberFont, scheme.primary, 15.0f, glow, centred);
            drawSkewedTextGlow(lg, "%", signArea, signFont, scheme.primary, 15.0f, glow, centred);
            drawSkewedTextWithShadow(lg, number, numberArea, numberFont, scheme, scheme.text, scheme.primary, 15.0f,
                                     2.0f, 2.0f, 0.45f, 4, centred);
            drawSkewedTextWithShadow(lg, "%", signArea, signFont, scheme, scheme.text, scheme.primary, 15.0f, 2.0f,
                                     2.0f, 0.45f, 3, centred);
        },
        shake);
    return hit;
}
