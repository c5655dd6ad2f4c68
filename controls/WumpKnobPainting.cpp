// How the rotary knob draws itself: track and value arcs, the layered face, the
// pointer with its glow, the markers and the sheared label.
#include "controls/WumpKnob.h"

#include "gui/DropShadowCache.h"
#include "gui/PaintHelpers.h"
#include "gui/WumpFonts.h"

#include <cmath>

namespace
{
// Returns a whole circle of radius r about c. It builds every face layer and the bevel's clip.
juce::Path circlePath(juce::Point<float> c, float r)
{
    juce::Path p;
    p.addEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    return p;
}

// The top colour sits halfSpan above the centre, the bottom colour halfSpan below it, and the
// middle colour exactly halfway between.
juce::ColourGradient verticalGradient(juce::Colour top, juce::Colour middle, juce::Colour bottom, juce::Point<float> c,
                                      float halfSpan)
{
    juce::ColourGradient gradient(top, c.x, c.y - halfSpan, bottom, c.x, c.y + halfSpan, false);
    gradient.addColour(0.5, middle);
    return gradient;
}

// Angles are measured clockwise from straight up, as in the arcs below. For example, angle 0 gives
// a point distance above c, and angle π/2 gives one distance to its right.
juce::Point<float> along(juce::Point<float> c, float angle, float distance)
{
    return {c.x + distance * std::sin(angle), c.y - distance * std::cos(angle)};
}
} // namespace

// A press counts twice: hover alone at 1 gives 0.55, while a press at 1 gives 0.55 + 0.45 = 1.0.
float WumpKnob::getGlowLevel() const
{
    const float press = pressAnim.getValue();
    const float hover = hoverAnim.getValue();
    return juce::jmax(press, hover) * 0.55f + press * 0.45f;
}

// Compares every value that paintKnob's picture depends on, down to the label text.
bool WumpKnob::PaintInputs::operator==(const PaintInputs& o) const
{
    return scheme == o.scheme && width == o.width && height == o.height && radius == o.radius &&
           labelTop == o.labelTop && labelHeight == o.labelHeight && labelFontSize == o.labelFontSize &&
           markerStyle == o.markerStyle && bipolar == o.bipolar && showingValue == o.showingValue &&
           editorOpen == o.editorOpen && position == o.position && hover == o.hover && press == o.press &&
           text == o.text;
}

// Gathers the values paintKnob reads, with the same scheme fallback and the same clamp on the
// position.
WumpKnob::PaintInputs WumpKnob::paintInputs() const
{
    PaintInputs in;
    in.scheme = scheme != nullptr ? scheme : &getScheme(0);
    in.width = getWidth();
    in.height = getHeight();
    in.radius = radius;
    in.labelTop = labelTop;
    in.labelHeight = labelHeight;
    in.labelFontSize = labelFontSize;
    in.markerStyle = markerStyle;
    in.bipolar = bipolar;
    // Computed the same way as the label size in paintKnob, so a change of hover state counts as a
    // change of picture.
    in.showingValue = (hovered || dragging) && valueEditor == nullptr;
    in.editorOpen = valueEditor != nullptr;
    in.position = static_cast<float>(juce::jlimit(0.0, 1.0, getNormalisedValue()));
    in.hover = hoverAnim.getValue();
    in.press = pressAnim.getValue();
    in.text = getDisplayText();
    return in;
}

void WumpKnob::paint(juce::Graphics& g)
{
    // Most repaints of a knob (the editor's, its neighbours') find it unchanged: it is then only composited
    // from its device-resolution copy.
    auto inputs = paintInputs();
    // A version of 0 means nothing has been painted yet, so the first paint always counts as a
    // change.
    if (!(inputs == paintedInputs) || pictureVersion == 0)
    {
        paintedInputs = std::move(inputs);
        ++pictureVersion;
    }
    picture.drawRendered(g, getLocalBounds().toFloat(), pictureVersion, [this](juce::Graphics& pg) { paintKnob(pg); });
}

void WumpKnob::paintKnob(juce::Graphics& g)
{
    const auto& s = scheme != nullptr ? *scheme : getScheme(0);
    const bool light = isLightScheme(s);
    const auto c = getKnobCentre();
    const float r = radius;
    // Values outside 0..1 pin the pointer and arc to the ends of the track.
    const float pos = static_cast<float>(juce::jlimit(0.0, 1.0, getNormalisedValue()));
    const auto mix = [&s](float k) { return s.bg.interpolatedWith(s.text, k); };
    constexpr float pi = juce::MathConstants<float>::pi;

    // Track: 270 degrees, gap at the bottom.
    {
        juce::Path track;
        track.addCentredArc(c.x, c.y, r, r, 0.0f, -0.75f * pi, 0.75f * pi, true);
        g.setColour(s.panel.interpolatedWith(s.text, light ? 0.042f : 0.14f));
        g.strokePath(track, juce::PathStrokeType(0.069f * r, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // Value arc: from the start, or from the top for a bipolar knob.
    const float a0 = bipolar ? 0.0f : -0.75f * pi;
    // Example: pos 0 gives −0.75π (lower left), 0.5 gives 0 (straight up), and 1 gives 0.75π
    // (lower right).
    const float av = pos * 1.5f * pi - 0.75f * pi;
    // Skips a near-zero arc, such as a bipolar knob sitting at its centre.
    if (std::abs(av - a0) > 0.001f)
    {
        juce::Path valueArc;
        // Taking the smaller angle first makes the arc run clockwise whichever side of a0 the
        // value lies on.
        valueArc.addCentredArc(c.x, c.y, r, r, 0.0f, juce::jmin(av, a0), juce::jmax(av, a0), true);
        g.setGradientFill(juce::ColourGradient(s.primary, c.x - r, c.y, s.secondary, c.x + r, c.y, false));
        g.strokePath(valueArc,
                     juce::PathStrokeType(0.049f * r, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // Outer face with its drop shadow.
    const float r1 = 0.855f * r;
    const auto outer = circlePath(c, r1);
    drawCachedDropShadow(g, outer, juce::Colours::black.withAlpha(static_cast<juce::uint8>(168)),
                         static_cast<int>(std::roundf(0.18f * r1)), {0, static_cast<int>(std::roundf(0.12f * r1))});
    g.setColour(mix(light ? 0.015f : 0.05f));
    g.fillPath(outer);

    // Ring.
    const float r2 = 0.9f * r1;
    const auto ring = circlePath(c, r2);
    g.setGradientFill(
        verticalGradient(mix(light ? 0.198f : 0.66f), mix(light ? 0.093f : 0.31f), s.bg.darker(0.55f), c, 0.72f * r2));
    g.fillPath(ring);

    // Inner face; light schemes sink it into the ring with a shadow.
    const float r3 = 0.712f * r;
    const auto inner = circlePath(c, r3);
    if (light)
    {
        // Clipping to the ring keeps the inner face's shadow inside the ring. The jmax calls keep
        // at least 1 pixel of blur and offset on small knobs.
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(ring);
        drawCachedDropShadow(g, inner, juce::Colours::black.withAlpha(static_cast<juce::uint8>(107)),
                             juce::jmax(1, static_cast<int>(std::roundf(0.14f * r3))),
                             {0, juce::jmax(1, static_cast<int>(std::roundf(0.09f * r3)))});
    }
    g.setColour(mix(light ? 0.093f : 0.31f));
    g.fillPath(inner);

    // Bevel: lit at the top, shaded at the bottom.
    {
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(circlePath(c, r3 + 0.5f));
        const float t = juce::jmax(0.032f * r3, 1.0f);
        g.setGradientFill(verticalGradient(mix(light ? 0.285f : 0.95f), mix(light ? 0.093f : 0.31f), s.bg.darker(0.6f),
                                           c, 0.72f * r3));
        // The stroke is centred t/2 inside r3, so its outer edge lies on the face's rim, and t is
        // at least 1 pixel.
        g.strokePath(circlePath(c, r3 - t / 2.0f), juce::PathStrokeType(t));
    }

    // Pointer: a pill from 1u to 66u out from the centre, glowing with hover and
    // press.
    {
        // The pointer is sized in units of 1/60 of the inner radius. Its tip, at 66u = 1.1 r3,
        // reaches past the face into the ring, and full hover widens it by 14%.
        const float u = r3 / 60.0f;
        const float w = 6.0f * u * (1.0f + 0.14f * hoverAnim.getValue());
        juce::Path pointer;
        pointer.addRoundedRectangle(-w / 2.0f, -66.0f * u, w, 65.0f * u, w / 2.0f);
        // The pill is drawn pointing straight up at the origin; rotating it by av and then moving
        // it to the centre makes it match the tip and root points from along().
        pointer.applyTransform(juce::AffineTransform::rotation(av).translated(c.x, c.y));
        // The glow is drawn before the fill, so the pointer sits on top of it.
        drawPathGlow(g, pointer, s.primary, r, getGlowLevel());
        const auto tip = along(c, av, 66.0f * u);
        const auto root = along(c, av, u);
        g.setGradientFill(juce::ColourGradient(s.primary.brighter(0.05f), tip.x, tip.y, s.primary.darker(0.2f), root.x,
                                               root.y, false));
        g.fillPath(pointer);
    }

    drawMarkers(g, s, c);

    const auto text = getDisplayText();
    if (text.isNotEmpty())
    {
        const bool showingValue = (hovered || dragging) && valueEditor == nullptr;
        // While the label shows the value, its text is drawn at 90% of the font size.
        const float height = labelFontSize * (showingValue ? 0.9f : 1.0f);
        drawShearedText(g, text, {0.0f, labelTop, static_cast<float>(getWidth()), labelHeight}, getDisplayFont(height),
                        s, s.text, 15.0f);
    }
}

void WumpKnob::drawMarkers(juce::Graphics& g, const Scheme& s, juce::Point<float> c)
{
    // Style 1 draws minus and plus signs, style 2 draws arrows, and any other style draws nothing.
    if (markerStyle != 1 && markerStyle != 2)
        return;
    const float r = radius;
    g.setColour(s.text.withAlpha(static_cast<juce::uint8>(224)));
    // At least 1.1 pixels thick, so the markers stay visible on small knobs.
    const float thickness = juce::jmax(0.058f * r, 1.1f);

    if (markerStyle == 1)
    {
        // Both signs sit 0.86 r below the centre, 0.98 r to either side. Each arm reaches 0.14 r
        // from the sign's middle.
        const float y = c.y + 0.86f * r;
        const float arm = 0.14f * r;
        const float minusX = c.x - 0.98f * r;
        const float plusX = c.x + 0.98f * r;
        g.drawLine(minusX - arm, y, minusX + arm, y, thickness);
        g.drawLine(plusX - arm, y, plusX + arm, y, thickness);
        g.drawLine(plusX, y - arm, plusX, y + arm, thickness);
        return;
    }

    // Arrows only while the label names the knob (or the editor is open), so they
    // never crowd the value text.
    if (getDisplayText() == knobName || valueEditor != nullptr)
    {
        drawArrowMarker(g, c.x - r, 1.0f);
        drawArrowMarker(g, c.x + r, -1.0f);
    }
}

// Draws a vertical arrow at x, centred at 42% down the label area, with d giving its direction. d
// = 1 puts the head 0.13 r below the centre, so the arrow points down; d = −1 makes it point up.
// Both barbs run 0.12 r back from the head.
void WumpKnob::drawArrowMarker(juce::Graphics& g, float x, float d)
{
    const float r = radius;
    const float thickness = juce::jmax(0.058f * r, 1.1f);
    const float yc = labelTop + 0.42f * labelHeight;
    const float headY = yc + d * 0.13f * r;
    g.drawLine(x, yc - d * 0.13f * r, x, headY, thickness);
    g.drawLine(x, headY, x - 0.12f * r, headY - d * 0.12f * r, thickness);
    g.drawLine(x, headY, x + 0.12f * r, headY - d * 0.12f * r, thickness);
}
