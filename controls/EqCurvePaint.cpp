/*
 * Draws the EQ curve panel in three layers and builds the text and paths those layers show. paint
 * rebuilds the response paths when curveDirty is set and advances the fades. It then hands
 * PatchedPicture three things: a ground layer with the background and grid, a curve-and-controls
 * layer keyed by pictureKey, and a spectrum painter that runs only over the regions listed in
 * spectrumPatches. buildCurvePaths samples totalResponseDb from 20 Hz to 20 kHz and bumps
 * curveVersion, which feeds the key so the cached controls layer follows parameter changes.
 * handleLabelText serves both the header and the key, so a changed label also changes the key.
 */
#include "controls/EqCurve.h"

#include "controls/EqCurveGeometry.h"
#include "controls/FrequencyText.h"
#include "gui/DeviceBlits.h"
#include "gui/LayerCache.h"
#include "gui/PaintHelpers.h"
#include "gui/WumpFonts.h"

#include <cmath>

namespace
{
// Clamps alpha to 0..1 first, so a scaled alpha such as 0.45 * R stays within the colour's range.
juce::Colour withAlphaOf(juce::Colour c, float alpha)
{
    return c.withAlpha(juce::jlimit(0.0f, 1.0f, alpha));
}

// Each channel moved towards white: 255 - (255 - c) / (1 + amount), alpha kept.
juce::Colour brightenedBy(juce::Colour c, float amount)
{
    return c.brighter(amount);
}

juce::String signedDb(float db)
{
    // Zero and positive values get an explicit plus sign and one decimal: 3 gives "+3.0 dB", -6
    // gives "-6.0 dB".
    return (db >= 0.0f ? "+" : "") + juce::String(db, 1) + " dB";
}

const char* slopeText(int index)
{
    // Indexed by the eqresponse::Slope values, where index 2 is the shelf. An out-of-range index
    // is clamped to 0..3 instead of being read past the array.
    static const char* texts[] = {"12 dB/oct", "24 dB/oct", "Shelf", "48 dB/oct"};
    return texts[juce::jlimit(0, 3, index)];
}
} // namespace

juce::String EqCurve::handleLabelText(int handle) const
{
    // Filter handles show frequency, slope name and either the shelf gain (in shelf mode) or Q.
    // Missing parameters fall back to 20 Hz for the high-pass and 20 kHz for the low-pass, 12
    // dB/oct, -6 dB and Q 0.707, which prints as "0.71".
    if (handle == highPassHandle || handle == lowPassHandle)
    {
        const bool high = handle == highPassHandle;
        const auto f = filterParams(high ? eqresponse::highPass : eqresponse::lowPass);
        const juce::String freq = formatFrequency(getParamValue(f.freq, high ? 20.0f : 20000.0f));
        const int slope = f.slope != nullptr ? getChoiceIndex(f.slope) : 0;
        const juce::String name = slopeText(slope);
        if (slope == eqresponse::shelf)
            return freq + " - " + name + "  " + signedDb(getParamValue(f.shelf, -6.0f));
        return freq + " - " + name + "  Q " + juce::String(getParamValue(f.res, 0.70710677f), 2);
    }
    // Any handle that is neither a filter nor bell1Handle is read as the second bell.
    const auto& bell = bells[handle == bell1Handle ? 0 : 1];
    return formatFrequency(getParamValue(bell.freq, 1000.0f)) + "  " + signedDb(getParamValue(bell.gain, 0.0f)) +
           "  Q " + juce::String(getParamValue(bell.q, 0.9f), 2);
}

void EqCurve::buildCurvePaths()
{
    curveLine.clear();
    curveFill.clear();
    // The flag is cleared before the size check. A component with no drawable area therefore keeps
    // empty paths until curveDirty is set again, rather than retrying at every paint.
    curveDirty = false;
    const float areaW = eqgeometry::areaWidth(float(getWidth()));
    const float areaH = eqgeometry::areaHeight(float(getHeight()));
    if (areaW <= 0.0f || areaH <= 0.0f)
        return;

    const int n = eqgeometry::curveSegmentCount(float(getWidth()));
    // Zero dB sits at the middle of the area, which starts one pixel in. The plot puts 18 dB at m
    // pixels from that line, so with m = 40 a +9 dB peak is drawn 20 px above it.
    const float yc = areaH / 2.0f + 1.0f;
    const float m = eqgeometry::halfScale(areaH);
    const auto values = stageValues();
    const float logMin = std::log10(20.0f), logSpan = std::log10(20000.0f) - logMin;

    // The fill starts on the zero line, follows the curve and returns to the zero line, so it
    // shades the region between the curve and 0 dB.
    curveFill.startNewSubPath(1.0f, yc);
    for (int i = 0; i <= n; ++i)
    {
        // Points are log-spaced: i = 0 is 20 Hz, i = n is 20 kHz and i = n / 2 is about 632 Hz.
        const float f = std::pow(10.0f, logMin + logSpan * float(i) / float(n));
        // Clamped to -80..+40 dB, so a deep notch or an extreme boost stays finite and near the
        // view.
        const float r = juce::jlimit(-80.0f, 40.0f, ::totalResponseDb(values, f, sampleRate));
        const juce::Point<float> point(1.0f + areaW * float(i) / float(n), yc - r / 18.0f * m);
        if (i == 0)
            curveLine.startNewSubPath(point);
        else
            curveLine.lineTo(point);
        curveFill.lineTo(point);
    }
    curveFill.lineTo(areaW + 1.0f, yc);
    curveFill.closeSubPath();
    // pictureKey hashes this counter, so a rebuilt curve changes the controls layer's key.
    ++curveVersion;
}

namespace
{
// Frequency lines at 1, 2 and 5 of each decade, level lines every 6 dB, and the dashed zero line.
void paintGrid(juce::Graphics& g, const Scheme& scheme, float areaW, float areaH, float yc, float R)
{
    // Excluding 20 Hz and 20 kHz leaves eight lines, from 50 Hz to 10 kHz; the decade lines at 100
    // Hz, 1 kHz and 10 kHz are drawn thicker. R fades every grid colour with the stage's dim
    // level.
    g.setColour(withAlphaOf(scheme.dim, 0.22f * R));
    for (float decade : {10.0f, 100.0f, 1000.0f, 10000.0f})
        for (float multiplier : {1.0f, 2.0f, 5.0f})
        {
            const float f = decade * multiplier;
            if (f <= 20.0f || f >= 20000.0f)
                continue;
            const float x = eqgeometry::xForFrequency(f, 1.0f, areaW);
            g.drawLine(x, 1.0f, x, areaH + 1.0f, multiplier == 1.0f ? 0.7f : 0.4f);
        }
    g.setColour(withAlphaOf(scheme.dim, 0.16f * R));
    for (float db : {-12.0f, -6.0f, 6.0f, 12.0f})
    {
        const float y = eqgeometry::yForDb(db, 1.0f, areaH);
        g.drawLine(1.0f, y, areaW + 1.0f, y, 0.4f);
    }
    g.setColour(withAlphaOf(scheme.dim, 0.45f * R));
    // Dashes are 2 px long and start every 4 px; the last one is cut at the area's right edge.
    for (float x = 1.0f; x < areaW + 1.0f; x += 4.0f)
        g.drawLine(x, yc, std::min(x + 2.0f, areaW + 1.0f), yc, 0.5f);
}
} // namespace

std::uint64_t EqCurve::pictureKey(float R) const
{
    // Gathers every input that changes what paintCurveAndControls draws: size, fade level, curve
    // version, scheme colours, header states, hover and drag, the four handle positions and the
    // label text.
    LayerCache::Hash hash;
    hash.add(getWidth()).add(getHeight()).add(R).add(curveVersion);
    for (auto c : {scheme->bg, scheme->dim, scheme->primary, scheme->panelAccent, scheme->text, analyserColour})
        hash.add(c);
    hash.add(enabledLevel.getValue()).add(onOffHover.getValue());
    hash.add(isDry).add(isOut).add(soloOn).add(isSoloAvailable());
    hash.add(hoverInOut).add(hoverDryWet).add(hoverSolo).add(draggedHandle).add(hoveredHandle);
    const juce::Rectangle<float> area(1.0f, 1.0f, eqgeometry::areaWidth(float(getWidth())),
                                      eqgeometry::areaHeight(float(getHeight())));
    // The key is worked out at every paint, 60 times a second while the spectrum moves: the parameters are
    // read once for all four handles.
    const auto values = stageValues();
    for (int j = 0; j < 4; ++j)
    {
        const auto p = handlePosition(values, j, area);
        hash.add(p.x).add(p.y);
    }
    // A dragged handle's label takes precedence over a hovered one, the same choice paintHeader
    // makes.
    const int labelHandle = draggedHandle >= 0 ? draggedHandle : hoveredHandle;
    if (labelHandle >= 0)
        hash.add(handleLabelText(labelHandle));
    return hash.value;
}

void EqCurve::paint(juce::Graphics& g)
{
    // Nothing is drawn until a colour scheme is set.
    if (scheme == nullptr)
        return;
    if (curveDirty)
        buildCurvePaths();

    // A dim fade running from 0 to 1 maps to 0.35..1, so a switched-off stage still shows at 35%
    // strength; a fade of 0.5 gives 0.675.
    const float R = dimLevel.tick() * 0.65f + 0.35f;
    // These fades advance before pictureKey reads their values, so the key and the header drawn in
    // the same frame agree.
    enabledLevel.tick();
    onOffHover.tick();
    const float w = float(getWidth()), h = float(getHeight());
    const float areaW = eqgeometry::areaWidth(w), areaH = eqgeometry::areaHeight(h);

    // The ground and its grid change only with the size, the scheme and the stage's on/off fade; the curve and
    // the controls above the spectrum with the parameters, the hover and the scheme. While music plays only the
    // spectrum between them moves, about 30 times a second and mostly by a few pixels: the picture is kept and
    // only the columns where the line moved are composed again.
    const PatchedPicture::Layer ground{
        LayerCache::Hash().add(w).add(h).add(R).add(scheme->bg).add(scheme->dim).add(scheme->panel).value,
        [&](juce::Graphics& lg)
        {
            lg.fillAll(scheme->panel);
            lg.setColour(scheme->bg);
            lg.fillPath(makeChamferedRect({0.0f, 0.0f, w, h}, 3.0f, 3.0f, 3.0f, 3.0f));
            paintGrid(lg, *scheme, areaW, areaH, areaH / 2.0f + 1.0f, R);
        }};
    const PatchedPicture::Layer curveAndControls{pictureKey(R),
                                                 [&](juce::Graphics& lg) { paintCurveAndControls(lg, R); }};
    picture.draw(g, getLocalBounds().toFloat(), ground, curveAndControls, spectrumPatches,
                 [&](juce::Graphics& sg) { paintSpectrum(sg, R); });
    // Patches belong to a single frame; new ones collect until the next paint.
    spectrumPatches.clear();
}

void EqCurve::paintSpectrum(juce::Graphics& g, float R)
{
    const float areaW = eqgeometry::areaWidth(float(getWidth())), areaH = eqgeometry::areaHeight(float(getHeight()));
    // Nothing is drawn before the analyser has shown data, or when the area has no size.
    if (!shownHasData || areaW <= 0.0f || areaH <= 0.0f)
        return;

    // Only the points that can reach the clip: a patch a few pixels wide strokes a few segments, not 191. The
    // line is cut three points (6.7 px) outside it, beyond the reach of its butt ends and of the fill's sides.
    constexpr int n = SpectrumAnalyser::numBins;
    const auto clip = g.getClipBounds().toFloat();
    const float step = areaW / float(n - 1);
    // With a bin step of 2.23 px and a clip from x 100 to 104: first = floor(99 / 2.23) - 3 = 41
    // and last = ceil(103 / 2.23) + 3 = 50, so ten points are used.
    const int first = juce::jlimit(0, n - 1, int(std::floor((clip.getX() - 1.0f) / step)) - 3);
    const int last = juce::jlimit(0, n - 1, int(std::ceil((clip.getRight() - 1.0f) / step)) + 3);
    // Fewer than two points make no segment.
    if (first >= last)
        return;
    // The paths are members, so a frame refills their storage instead of allocating it.
    auto& fill = spectrumFill;
    auto& line = spectrumLine;
    fill.clear();
    line.clear();
    // The fill's closing edge lies four pixels below the area's lower edge, so it never shows
    // inside the area.
    const float bottom = areaH + 5.0f;
    for (int i = first; i <= last; ++i)
    {
        const auto point = eqgeometry::spectrumPoint(i, n, shownSpectrum[size_t(i)], areaW, areaH);
        if (i == first)
        {
            fill.startNewSubPath(point.x, bottom);
            line.startNewSubPath(point);
        }
        else
            line.lineTo(point);
        fill.lineTo(point);
        if (i == last)
            fill.lineTo(point.x, bottom);
    }
    fill.closeSubPath();

    juce::Graphics::ScopedSaveState state(g);
    // Keeps the spectrum inside the one-pixel border.
    g.reduceClipRegion(1, 1, juce::jmax(getWidth() - 2, 0), juce::jmax(getHeight() - 2, 0));
    // What g.strokePath does: the outline made at the device's pixel scale, then filled.
    juce::PathStrokeType(0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath(spectrumOutline, line, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto fillColour = withAlphaOf(analyserColour, 0.14f * R), lineColour = withAlphaOf(analyserColour, 0.45f * R);
    // A frame's patches are one clip of many rectangles: each path is rasterised once for all of them.
    // The fill is the first thing drawn over the picture's copied base: where it covers a pixel wholly, the
    // pixel is the base's with the fill's colour over it, made once per colour.
    const auto& covered = picture.getBaseBlendedWith(fillColour);
    // When the device routine handles every patch it returns true, and the plain fills below are
    // skipped. Otherwise the same two paths are filled through the normal graphics context.
    if (deviceblit::fillPathsAcrossClip(
            g, {{&fill, fillColour, &picture.getPicture(), &covered}, {&spectrumOutline, lineColour}},
            spectrumRowSpans))
        return;
    g.setColour(fillColour);
    g.fillPath(fill);
    g.setColour(lineColour);
    g.fillPath(spectrumOutline);
}

void EqCurve::paintCurveAndControls(juce::Graphics& g, float R)
{
    const float w = float(getWidth()), h = float(getHeight());
    {
        // The clip scope ends before the border is stroked. The curve therefore stays inside the
        // border, while the border is drawn over the full bounds.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(1, 1, juce::jmax(getWidth() - 2, 0), juce::jmax(getHeight() - 2, 0));
        g.setColour(withAlphaOf(scheme->primary, 0.16f * R));
        g.fillPath(curveFill);
        g.setColour(withAlphaOf(scheme->primary, R));
        g.strokePath(curveLine, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    const auto outline = makeChamferedRect({0.0f, 0.0f, w, h}, 3.0f, 3.0f, 3.0f, 3.0f);
    g.setGradientFill(makeVerticalAlphaGradient({0.0f, 0.0f, w, h}, brightenedBy(scheme->panelAccent, 0.34f), 0.42f));
    g.strokePath(outline, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered));

    // Handles are drawn before the header, so the header's buttons and text lie over a handle near
    // the top.
    paintHandles(g, R);
    paintHeader(g, R);
}

void EqCurve::paintHandles(juce::Graphics& g, float R)
{
    const float areaW = eqgeometry::areaWidth(float(getWidth())), areaH = eqgeometry::areaHeight(float(getHeight()));
    const juce::Rectangle<float> area(1.0f, 1.0f, areaW, areaH);
    for (int j = 0; j < 4; ++j)
    {
        const auto p = handlePosition(j, area);
        const bool dragged = j == draggedHandle, hovered = j == hoveredHandle;
        // Opacity and size step up from idle to hovered to dragged. At the idle size s = 6.2, a
        // bell is a 12.4 px disk with a 5 px hole, and the halo shown when hovered or dragged has
        // radius 1.9 s.
        const float a = (dragged ? 1.0f : (hovered ? 0.9f : 0.75f)) * R;
        // Only the two filter handles get a full-height guide line at their frequency and a square
        // marker.
        const bool filter = j == highPassHandle || j == lowPassHandle;
        if (filter)
        {
            g.setColour(withAlphaOf(scheme->primary, (dragged ? 0.5f : (hovered ? 0.35f : 0.18f)) * R));
            g.drawLine(p.x, 1.0f, p.x, areaH + 1.0f, dragged || hovered ? 1.2f : 0.8f);
        }
        const float s = dragged ? 8.4f : (hovered ? 7.4f : 6.2f);
        if (dragged || hovered)
        {
            g.setColour(withAlphaOf(scheme->primary, (dragged ? 0.3f : 0.2f) * R));
            g.fillEllipse(p.x - 1.9f * s, p.y - 1.9f * s, 3.8f * s, 3.8f * s);
        }
        g.setColour(withAlphaOf(scheme->primary, a));
        if (filter)
        {
            g.fillRoundedRectangle(p.x - 0.9f * s, p.y - 0.9f * s, 1.8f * s, 1.8f * s, 0.4f * s);
            // The hollow centre is 0.864 s wide, about 5.4 px at the idle size of 6.2.
            const float t = 0.432f * s;
            g.setColour(scheme->bg);
            g.fillRoundedRectangle(p.x - t, p.y - t, 2.0f * t, 2.0f * t, 0.45f * t);
        }
        else
        {
            g.fillEllipse(p.x - s, p.y - s, 2.0f * s, 2.0f * s);
            g.setColour(scheme->bg);
            g.fillEllipse(p.x - 0.4f * s, p.y - 0.4f * s, 0.8f * s, 0.8f * s);
        }
    }
}

void EqCurve::paintHeader(juce::Graphics& g, float R)
{
    const float w = float(getWidth());
    drawLitKey(g, eqgeometry::onOffBox(), *scheme, enabledLevel.getValue(), onOffHover.getValue(), juce::Colour());

    const auto headerFont = getUiFont(8.5f, juce::Font::bold);
    g.setFont(headerFont);
    auto button = [&](juce::Rectangle<float> r, bool hovered, const juce::String& text, juce::Colour colour)
    {
        g.setColour(brightenedBy(scheme->panelAccent, hovered ? 0.22f : 0.1f));
        g.fillPath(makeChamferedRect(r, 2.8f, 0.0f, 2.8f, 0.0f));
        g.setColour(colour);
        g.drawText(text, r, juce::Justification::centred, false);
    };
    // In dry mode the IN/OUT button is hidden and only DRY/WET remains.
    if (!isDry)
        button(eqgeometry::inOutButton(w), hoverInOut, isOut ? "OUT" : "IN", scheme->primary);
    button(eqgeometry::dryWetButton(w), hoverDryWet, isDry ? "DRY" : "WET",
           isDry ? scheme->primary : scheme->primary.withAlpha(juce::uint8(0xBF)));

    if (isSoloAvailable())
    {
        // Solo on uses the primary colour; solo off uses dim, blended 55% toward primary while
        // hovered.
        const juce::Colour c =
            soloOn ? scheme->primary : scheme->dim.interpolatedWith(scheme->primary, hoverSolo ? 0.55f : 0.0f);
        g.setColour(c);
        g.drawEllipse(25.6f, 4.6f, 12.8f, 12.8f, 1.2f);
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(getUiFont(11.0f, juce::Font::bold), "S", 25.6f, 4.6f, 12.8f, 12.8f,
                             juce::Justification::centred, 1);
        juce::Path letter;
        glyphs.createPath(letter);
        // Fitted text is placed by font metrics, so the glyph's own bounds are moved onto the
        // circle's centre (32, 11). An empty glyph path skips the move.
        const auto bounds = letter.getBounds();
        if (!bounds.isEmpty())
            letter.applyTransform(
                juce::AffineTransform::translation(32.0f - bounds.getCentreX(), 11.0f - bounds.getCentreY()));
        g.fillPath(letter);
    }

    const int labelHandle = draggedHandle >= 0 ? draggedHandle : hoveredHandle;
    if (labelHandle >= 0)
    {
        g.setFont(getUiFont(10.0f, juce::Font::bold));
        g.setColour(withAlphaOf(scheme->text, 0.9f * R));
        // The label starts clear of the solo circle when it is shown and ends 6 px before the
        // header buttons. With w = 300, solo shown and wet, it spans 45 to 212, which is 167 px;
        // it is never narrower than 20 px.
        const float x0 = isSoloAvailable() ? 45.0f : 25.0f;
        const float right = isDry ? w - 42.0f : w - 82.0f;
        g.drawText(handleLabelText(labelHandle),
                   juce::Rectangle<float>(x0, 4.0f, std::max(right - 6.0f - x0, 20.0f), 15.0f),
                   juce::Justification::centredLeft, false);
    }
}
