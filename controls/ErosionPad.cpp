/*
 * An XY pad for the fuzz tone. Horizontal position is the tone frequency on a log axis from 200 Hz
 * to 18 kHz, vertical position is buzz, and a ctrl-drag or the wheel changes the width. Parameters
 * are looked up by ID once and may be missing, so each use checks for null or falls back to a
 * default. refresh polls their values and the on/off lamp, and repaints only when something
 * changed or a fade is running. A drag writes through dragGestures relative to an anchor taken at
 * press, so values move from where they were instead of jumping to the pointer; endDrag or the
 * destructor closes the gestures.
 */
#include "controls/ErosionPad.h"

#include "controls/FrequencyText.h"
#include "controls/PlainValue.h"
#include "dsp/primitives/FuzzToneCurves.h"
#include "gui/AnimationSteps.h"
#include "gui/PaintHelpers.h"
#include "gui/WumpFonts.h"

#include <cmath>

namespace
{
const float logLow = std::log10(200.0f);
const float logSpan = std::log10(18000.0f) - std::log10(200.0f);

// The 15 px on/off key square at (4, 4), the same box that drawLitKey paints.
bool inKey(juce::Point<float> p)
{
    return p.x >= 4.0f && p.x < 19.0f && p.y >= 4.0f && p.y < 19.0f;
}

} // namespace

ErosionPad::ErosionPad(juce::AudioProcessorValueTreeState& tree) : parameters(&tree)
{
    buzzParam = tree.getParameter("buzz");
    freqParam = tree.getParameter("fuzz_tone_freq");
    widthParam = tree.getParameter("fuzz_tone_width");
    onParam = tree.getParameter("fuzz_tone_on");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    onLamp = animation::make(160, EaseCurve::sineOut, EaseCurve::sineOut);
    boxHover = animation::make(120, EaseCurve::sineOut, EaseCurve::sineOut);
}

ErosionPad::~ErosionPad()
{
    // A pad that goes in the middle of a drag still closes the host's gestures.
    dragGestures.endAll();
}

float ErosionPad::plainValue(const juce::RangedAudioParameter* p, float fallback)
{
    return plainValueOf(p, fallback);
}

float ErosionPad::areaWidth() const
{
    // A 4 px margin on each side, never negative for a tiny component.
    return juce::jmax(float(getWidth()) - 8.0f, 0.0f);
}

float ErosionPad::areaHeight() const
{
    return juce::jmax(float(getHeight()) - 8.0f, 0.0f);
}

float ErosionPad::xForFrequency(float f) const
{
    // 200 Hz lands at x = 9 and 18 kHz at areaWidth - 1. With an area 200 px wide, 1 kHz sits at 9
    // + 0.358 x 190, about x = 77. The floor on f keeps log10 finite for zero or negative input.
    return 9.0f + (std::log10(juce::jmax(f, 1.0e-6f)) - logLow) / logSpan * (areaWidth() - 10.0f);
}

float ErosionPad::frequencyAtX(float x) const
{
    // The inverse of xForFrequency, clamped to the pad's 200 Hz to 18 kHz span. The width floor of
    // 1 avoids dividing by zero on a tiny pad.
    const float t = juce::jlimit(0.0f, 1.0f, (x - 9.0f) / juce::jmax(areaWidth() - 10.0f, 1.0f));
    return std::pow(10.0f, logLow + t * logSpan);
}

juce::Point<float> ErosionPad::handlePosition() const
{
    const float f = juce::jlimit(200.0f, 18000.0f, plainValue(freqParam, 4000.0f));
    const float m = areaHeight();
    const float buzz = buzzParam != nullptr ? juce::jlimit(0.0f, 1.0f, buzzParam->getValue()) : 0.0f;
    // Buzz 0 sits at the area's bottom (y = 4 + m) and buzz 1 five pixels below the top (y = 9).
    return {xForFrequency(f), 4.0f + m - (m - 5.0f) * buzz};
}

void ErosionPad::refresh()
{
    bool changed = false;
    const juce::RangedAudioParameter* params[4] = {buzzParam, freqParam, widthParam, onParam};
    float* lasts[4] = {&lastBuzz, &lastFreq, &lastWidth, &lastOn};
    for (int i = 0; i < 4; ++i)
    {
        const float v = params[i] != nullptr ? params[i]->getValue() : 0.0f;
        // Each normalised value is compared with the one last seen, and a change beyond 1e-5
        // triggers a repaint.
        if (std::abs(v - *lasts[i]) > 1.0e-5f)
        {
            *lasts[i] = v;
            changed = true;
        }
    }
    const bool on = onParam != nullptr && onParam->getValue() > 0.5f;
    // On the first refresh the lamp takes the current state without a fade. After that, the fade
    // runs only when the parameter's state differs from the lamp's direction.
    if (!onLampStarted)
    {
        animation::settle(onLamp, on);
        onLampStarted = true;
    }
    else if (on != onLamp.forward)
        animation::run(onLamp, on);
    if (changed || animation::isMoving(onLamp) || animation::isMoving(boxHover))
        repaint();
}

void ErosionPad::mouseMove(const juce::MouseEvent& e)
{
    // Counts as hovering within 12 px of the handle; nothing repaints unless a hover state
    // actually changes.
    const bool overHandle = handlePosition().getDistanceFrom(e.position) < 12.0f;
    const bool overKey = inKey(e.position);
    if (overHandle == handleHovered && overKey == boxHovered)
        return;
    handleHovered = overHandle;
    boxHovered = overKey;
    animation::run(boxHover, boxHovered);
    repaint();
}

void ErosionPad::mouseExit(const juce::MouseEvent&)
{
    if (!handleHovered && !boxHovered)
        return;
    handleHovered = boxHovered = false;
    animation::run(boxHover, false);
    repaint();
}

void ErosionPad::takeAnchor(juce::Point<float> p, bool ctrl)
{
    // Drags are measured from these start values. Re-anchoring at the current point therefore lets
    // a drag switch mode without the newly driven parameter jumping.
    dragStart = p;
    startBuzz = buzzParam != nullptr ? buzzParam->getValue() : 0.0f;
    startFreq = plainValue(freqParam, 4000.0f);
    startWidth = plainValue(widthParam, 1.0f);
    widthDrag = ctrl;
}

void ErosionPad::mouseDown(const juce::MouseEvent& e)
{
    // A click on the key toggles on/off and starts no drag.
    if (inKey(e.position))
    {
        ChangeGesture::toggleOnce(onParam);
        repaint();
        return;
    }
    // A right-click opens the frequency editor only near the handle; elsewhere it does nothing.
    if (e.mods.isRightButtonDown())
    {
        if (handlePosition().getDistanceFrom(e.position) <= 12.0f)
            openFrequencyEntry();
        return;
    }
    // No gesture yet: each parameter's begins at its first change.
    dragging = true;
    takeAnchor(e.position, e.mods.isCtrlDown());
    dragRescale.remember(e);
    dragCutOff.watch();
    repaint();
}

void ErosionPad::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    if (const auto pointer = dragRescale.pointerNow())
        takeAnchor(*pointer, widthDrag);
    dragRescale.remember(e);
    const bool ctrl = e.mods.isCtrlDown();
    // Pressing or releasing ctrl mid-drag switches between frequency/buzz and width, re-anchoring
    // at the pointer.
    if (ctrl != widthDrag)
        takeAnchor(e.position, ctrl);

    if (!widthDrag)
    {
        // Frequency moves by the ratio between the start column and the current column: from 4
        // kHz, dragging from the 1 kHz column to the 2 kHz column writes 8 kHz. Buzz rises by its
        // full normalised range over areaHeight - 5 px of upward travel.
        dragGestures.writePlain(freqParam,
                                startFreq * frequencyAtX(e.position.x) / juce::jmax(frequencyAtX(dragStart.x), 1.0f));
        dragGestures.write(buzzParam, startBuzz + (dragStart.y - e.position.y) / juce::jmax(areaHeight() - 5.0f, 1.0f));
    }
    else if (widthParam != nullptr)
    {
        const auto& range = widthParam->getNormalisableRange();
        // Dragging down 70 px adds the width range's full span; dragging up subtracts it.
        dragGestures.writePlain(widthParam,
                                startWidth + (range.end - range.start) * (e.position.y - dragStart.y) / 70.0f);
    }
    repaint();
}

void ErosionPad::endDrag()
{
    // A second call after the drag has ended does nothing.
    if (!dragging)
        return;
    dragCutOff.stop();
    dragGestures.endAll();
    dragging = false;
    widthDrag = false;
    repaint();
}

void ErosionPad::mouseUp(const juce::MouseEvent&)
{
    endDrag();
}

void ErosionPad::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (handlePosition().getDistanceFrom(e.position) > 12.0f)
        return;
    // A double-click near the handle resets frequency and width to their defaults and leaves buzz
    // unchanged.
    for (auto* p : {freqParam, widthParam})
        if (p != nullptr)
            ChangeGesture::writeOnce(p, p->getDefaultValue());
    repaint();
}

void ErosionPad::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (widthParam == nullptr)
        return;
    // Scaled to normalised units and subtracted, so a deltaY of 0.1 lowers width by 0.06 of its
    // range; a reversed wheel is flipped back first.
    const float a = 0.6f * (wheel.isReversed ? -wheel.deltaY : wheel.deltaY);
    if (std::abs(a) < 1.0e-6f)
        return;
    ChangeGesture::writeOnce(widthParam, widthParam->getValue() - a);
    repaint();
}

void ErosionPad::openFrequencyEntry()
{
    if (freqParam == nullptr)
        return;
    const auto h = handlePosition();
    // A 62 x 16 editor centred on the handle.
    const juce::Rectangle<int> area(juce::roundToInt(h.x) - 31, juce::roundToInt(h.y) - 8, 62, 16);
    const Scheme& s = scheme != nullptr ? *scheme : getScheme(0);
    // The callback holds a SafePointer, so text entered after the pad is gone is ignored.
    juce::Component::SafePointer<ErosionPad> self(this);
    frequencyEntry.open(*this, area, formatFrequency(plainValue(freqParam, 4000.0f)), s,
                        [self](const juce::String& text) { applyEnteredFrequency(self, text); });
}

void ErosionPad::applyEnteredFrequency(juce::Component::SafePointer<ErosionPad> pad, const juce::String& text)
{
    if (pad == nullptr || pad->freqParam == nullptr)
        return;
    auto* p = pad->freqParam;
    const float current = plainValue(p, 4000.0f);
    float v = parseFrequencyText(text, current);
    // Never a NaN into the parameter; an infinite number is clamped to the range's end.
    if (std::isnan(v))
        v = current;
    ChangeGesture::writeOnce(p, normalisedOf(*p, v));
    pad->repaint();
}

juce::String ErosionPad::labelText() const
{
    const float width = plainValue(widthParam, 1.0f);
    const juce::String f = formatFrequency(plainValue(freqParam, 4000.0f));
    // Shows FLAT when the width gives no mix, since the curve then has no bump.
    if (cmz::dsp::fuzzToneMixForWidth(width) <= 0.0f)
        return f + "   FLAT";
    return f + "   W " + juce::String(width, 2);
}

void ErosionPad::paint(juce::Graphics& g)
{
    if (scheme == nullptr)
        return;
    const float w = float(getWidth()), h = float(getHeight());
    const float l = areaWidth(), m = areaHeight();
    const float bottom = m + 4.0f;
    const auto handle = handlePosition();
    const bool on = onParam != nullptr && onParam->getValue() > 0.5f;
    const float lamp = onLamp.tick();
    // Lamp values 0..1 map to a strength of 0.35..1, which fades the grid, curve and handle.
    const float a = 0.35f + 0.65f * lamp;

    const auto outline = makeChamferedRect({0.0f, 0.0f, w, h}, 3.0f, 3.0f, 3.0f, 3.0f);
    g.setColour(scheme->bg);
    g.fillPath(outline);
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(outline);

        g.setColour(scheme->dim.withAlpha(juce::jlimit(0.0f, 1.0f, 0.28f * a)));
        for (float f : {1000.0f, 2000.0f, 5000.0f, 10000.0f})
        {
            const float x = xForFrequency(f);
            g.drawLine(x, 4.0f, x, m + 4.0f, (f == 1000.0f || f == 10000.0f) ? 0.7f : 0.4f);
        }
        for (int j = 1; j <= 3; ++j)
        {
            const float y = 4.0f + float(j) * m / 4.0f;
            g.drawLine(4.0f, y, l + 4.0f, y, 0.4f);
        }

        const float f0 = plainValue(freqParam, 4000.0f);
        const float width = plainValue(widthParam, 1.0f);
        const float q = cmz::dsp::fuzzToneQForWidth(width);
        const float mix = cmz::dsp::fuzzToneMixForWidth(width);
        const float depth = bottom - handle.y;
        // About two points per pixel, held between 56 and 400.
        const int n = juce::jlimit(56, 400, int(2.0f * l));
        juce::Path stroke, fill;
        fill.startNewSubPath(4.0f, bottom);
        for (int j = 0; j <= n; ++j)
        {
            const float x = 4.0f + l * float(j) / float(n);
            float y = handle.y;
            if (on)
            {
                // The same mapping as frequencyAtX but without its clamp, so the curve's ends at x
                // = 4 and x = l + 4 fall slightly beyond 200 Hz and 18 kHz.
                const float f = std::pow(10.0f, logLow + (x - 9.0f) / juce::jmax(l - 10.0f, 1.0f) * logSpan);
                const float r = f / juce::jmax(f0, 1.0f);
                const float k = q * (r - 1.0f / juce::jmax(r, 1.0e-6f));
                // At f = f0, r = 1 gives k = 0 and y = handle.y, so the peak sits on the handle.
                // Far from f0, k grows and the curve settles at (1 - mix) of the handle's height.
                // When off, the line stays flat at the handle's height.
                y = bottom - (mix / (1.0f + k * k) + 1.0f - mix) * depth;
            }
            if (j == 0)
                stroke.startNewSubPath(x, y);
            else
                stroke.lineTo(x, y);
            fill.lineTo(x, y);
        }
        fill.lineTo(l + 4.0f, bottom);
        fill.closeSubPath();
        if (on)
        {
            g.setColour(scheme->primary.withAlpha(juce::uint8(41)));
            g.fillPath(fill);
        }
        g.setColour(scheme->primary.withAlpha(juce::jlimit(0.0f, 1.0f, a)));
        g.strokePath(stroke, juce::PathStrokeType(1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        const float s = dragging ? 8.4f : (handleHovered ? 7.4f : 6.2f);
        if (dragging || handleHovered)
        {
            g.setColour(scheme->primary.withAlpha(juce::jlimit(0.0f, 1.0f, (dragging ? 0.3f : 0.2f) * a)));
            g.fillEllipse(handle.x - 1.9f * s, handle.y - 1.9f * s, 3.8f * s, 3.8f * s);
        }
        g.setColour(scheme->primary.withAlpha(
            juce::jlimit(0.0f, 1.0f, (dragging ? 1.0f : (handleHovered ? 0.9f : 0.75f)) * a)));
        g.fillEllipse(handle.x - s, handle.y - s, 2.0f * s, 2.0f * s);
        g.setColour(scheme->bg);
        g.fillEllipse(handle.x - 0.4f * s, handle.y - 0.4f * s, 0.8f * s, 0.8f * s);
    }

    auto lightened = [](juce::Colour c)
    {
        // Moves each channel toward white and keeps alpha.
        auto channel = [](juce::uint8 v) { return juce::uint8(int(255.0f - (255.0f - float(v)) * 0.74626863f)); };
        return juce::Colour(channel(c.getRed()), channel(c.getGreen()), channel(c.getBlue()), c.getAlpha());
    };
    const juce::Colour inner = lightened(scheme->panelAccent);
    g.setGradientFill(juce::ColourGradient(inner.withAlpha(juce::uint8(48)), 0.0f, 0.0f,
                                           inner.withAlpha(juce::uint8(166)), 0.0f, h, false));
    g.strokePath(outline, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered));

    drawLitKey(g, {4.0f, 4.0f, 15.0f, 15.0f}, *scheme, lamp, boxHover.tick(), juce::Colour());

    // The readout appears only while the tone is on and the handle is being dragged or hovered.
    if (on && (dragging || handleHovered))
    {
        g.setFont(getUiFont(10.0f, juce::Font::bold));
        g.setColour(scheme->text.withAlpha(juce::jlimit(0.0f, 1.0f, 0.9f * a)));
        g.drawText(labelText(), juce::Rectangle<float>(25.0f, 4.0f, juce::jmax(w - 29.0f, 20.0f), 15.0f),
                   juce::Justification::centredLeft, false);
    }

    // A second, stronger border stroke is drawn over the first one and over the label.
    g.setGradientFill(juce::ColourGradient(scheme->panelAccent.withAlpha(juce::uint8(115)), 0.0f, 0.0f,
                                           scheme->panelAccent.withAlpha(juce::uint8(255)), 0.0f, h, false));
    g.strokePath(outline, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered));
}
