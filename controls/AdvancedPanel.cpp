/*
 * Draws and drives the lower panel. The constructor looks up the three group toggles and TIGHT in
 * the tree. refresh, run by the constructor and after each click, polls the curve, mirrors each
 * toggle's state and advances its fade level, so the levels the editor and paint read stay
 * current. Boxes 0 to 2 are the groups and 3 is TIGHT; boxBounds, boxAt and boxParam all use that
 * numbering, so a click, a hover and a painted key all resolve to the same parameter. Group
 * positions follow from the panel width alone.
 */
#include "controls/AdvancedPanel.h"

#include "controls/ChangeGesture.h"
#include "gui/AnimationSteps.h"
#include "gui/PaintHelpers.h"
#include "gui/WumpFonts.h"

#include <cmath>

namespace
{
const char* const groupTitles[AdvancedPanel::numGroups] = {"DISPERSER", "FREQ SHIFT", "TRANSIENT"};

bool isOn(const juce::RangedAudioParameter* p)
{
    // Null counts as off; a normalised value above one half counts as on.
    return p != nullptr && p->getValue() > 0.5f;
}

bool inside(juce::Rectangle<float> r, juce::Point<float> p)
{
    // Half-open: a point on the right or bottom edge falls outside.
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
}
} // namespace

AdvancedPanel::AdvancedPanel(juce::AudioProcessorValueTreeState& tree) : apvts(tree), curve(tree)
{
    addAndMakeVisible(curve);
    setOpaque(true);
    // Entry i must match groupTitles[i] and box i. An id the tree lacks leaves a null entry, which
    // isOn reads as off and mouseDown ignores.
    const char* ids[numGroups] = {"disp_on", "shift_on", "ts_on"};
    for (int i = 0; i < numGroups; ++i)
        toggleParams[i] = apvts.getParameter(ids[i]);
    tightParam = apvts.getParameter("tight_on");
    // Four levels each: the three groups, then TIGHT at index tightBox.
    for (int i = 0; i < 4; ++i)
    {
        toggleLevels[i] = animation::make(160, EaseCurve::sineOut, EaseCurve::sineOut);
        hoverLevels[i] = animation::make(120, EaseCurve::sineOut, EaseCurve::sineOut);
    }
    // This first pass settles every level at its parameter's state instead of fading in from the
    // defaults.
    refresh();
}

AdvancedPanel::~AdvancedPanel() = default;

void AdvancedPanel::visibilityChanged()
{
    // The curve hears nothing when its parent is hidden; it must still give the solo and the tap back.
    if (!isShowing())
        curve.releaseProcessorState();
}

juce::RangedAudioParameter* AdvancedPanel::boxParam(int box) const
{
    // Any other index, such as the -1 that boxAt returns for a miss, gives null.
    return box == tightBox ? tightParam : (box >= 0 && box < numGroups ? toggleParams[box] : nullptr);
}

void AdvancedPanel::refresh()
{
    curve.pollParameters();
    for (int i = 0; i < 4; ++i)
    {
        const bool state = isOn(boxParam(i));
        // stored refers to this box's cached flag, so one comparison serves the groups and TIGHT
        // alike.
        bool& stored = i == tightBox ? tightState : toggleStates[i];
        if (state != stored)
        {
            stored = state;
            repaint();
        }
        auto& level = toggleLevels[i];
        // On the first pass the level jumps straight to its state. Later, a flip starts a run in
        // the new direction, and a run already heading there is left alone.
        if (!levelsStarted)
            animation::settle(level, state);
        else if (state != level.forward)
            animation::run(level, state);
        // The editor fades the effect knobs with these levels, also while nothing paints the panel.
        level.tick();
    }
    levelsStarted = true;
    // While any toggle or hover level is still moving, one repaint per refresh keeps the fades
    // advancing.
    for (int i = 0; i < 4; ++i)
        if (animation::isMoving(toggleLevels[i]) || animation::isMoving(hoverLevels[i]))
        {
            repaint();
            break;
        }
}

void AdvancedPanel::setSampleRate(double rate)
{
    // Non-positive and unchanged rates are ignored, so the curve is only recomputed for a real
    // change.
    if (rate <= 0.0 || rate == curve.sampleRate)
        return;
    curve.sampleRate = rate;
    curve.curveDirty = true;
    curve.repaint();
}

float AdvancedPanel::groupLeft(int group) const
{
    // The 600 units of three 200-wide groups are taken out and the rest is split into four equal
    // gaps. At width 800, e is 50 and the groups start at 50, 300 and 550.
    const float e = (float(getWidth()) - 600.0f) / 4.0f;
    return e + float(group) * (e + 200.0f);
}

juce::Rectangle<float> AdvancedPanel::boxBounds(int box) const
{
    // TIGHT sits near the top right; each group box sits just inside its frame's top-left corner
    // at y 178.
    if (box == tightBox)
        return {float(getWidth()) - 91.0f, 6.0f, 13.0f, 13.0f};
    return {groupLeft(box) + 1.0f, 179.0f, 13.0f, 13.0f};
}

int AdvancedPanel::boxAt(juce::Point<float> p) const
{
    if (inside(boxBounds(tightBox), p))
        return tightBox;
    for (int i = 0; i < numGroups; ++i)
        if (inside(boxBounds(i), p))
            return i;
    // No box contains the point.
    return -1;
}

void AdvancedPanel::resized()
{
    // The curve runs from x 169 to 99 units short of the right edge, and is never narrower than
    // 40.
    curve.setBounds(169, 6, juce::jmax(getWidth() - 268, 40), 150);
}

void AdvancedPanel::mouseDown(const juce::MouseEvent& e)
{
    const int box = boxAt(e.position);
    auto* p = boxParam(box);
    if (p == nullptr)
        return;
    // One click is one toggle inside a single change gesture. refresh then updates the cached
    // state and starts the fade at once.
    ChangeGesture::toggleOnce(p);
    refresh();
    repaint();
}

void AdvancedPanel::mouseMove(const juce::MouseEvent& e)
{
    const int hovered = boxAt(e.position);
    // Only a change of hovered box restarts the hover fades: the entered box rises and every other
    // falls.
    if (hovered == hoveredBox)
        return;
    hoveredBox = hovered;
    for (int i = 0; i < 4; ++i)
        animation::run(hoverLevels[i], i == hovered);
    setMouseCursor(hovered >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void AdvancedPanel::mouseExit(const juce::MouseEvent&)
{
    if (hoveredBox != -1)
    {
        hoveredBox = -1;
        for (auto& level : hoverLevels)
            animation::run(level, false);
        repaint();
    }
    if (getMouseCursor() != juce::MouseCursor::NormalCursor)
        setMouseCursor(juce::MouseCursor::NormalCursor);
}

void AdvancedPanel::paint(juce::Graphics& g)
{
    // Nothing is drawn until a scheme is assigned.
    if (scheme == nullptr)
        return;
    const float w = float(getWidth());
    g.fillAll(scheme->panel);
    g.setColour(scheme->panelAccent);
    g.drawLine(0.0f, 0.5f, w, 0.5f, 1.0f);

    const auto titleFont = getDisplayFont(16.5f);
    for (int i = 0; i < numGroups; ++i)
    {
        // Without accent colours, each group takes the scheme's primary colour. dim runs from 0.42
        // when off to 1 when on and scales both the frame and the title alpha.
        const juce::Colour c = accentsSet ? accentColours[i] : scheme->primary;
        const float v = toggleLevels[i].tick();
        const float dim = 0.42f + 0.58f * v;
        const float L = groupLeft(i);
        // The curve above the groups repaints with every analyser frame; the groups need not follow it.
        if (!g.clipRegionIntersects(juce::Rectangle<float>(L - 12.0f, 160.0f, 224.0f, 156.0f).toNearestInt()))
            continue;

        juce::Path frame;
        auto corner = [&frame](float x0, float y0, float x1, float y1, float x2, float y2)
        {
            frame.startNewSubPath(x0, y0);
            frame.lineTo(x1, y1);
            frame.lineTo(x2, y2);
        };
        // Four open corners, each 50 along the top or bottom and 28 along the side, leave the
        // middle of each edge open.
        corner(L + 50.0f, 178.0f, L, 178.0f, L, 206.0f);
        corner(L + 150.0f, 178.0f, L + 200.0f, 178.0f, L + 200.0f, 206.0f);
        corner(L + 50.0f, 303.0f, L, 303.0f, L, 275.0f);
        corner(L + 150.0f, 303.0f, L + 200.0f, 303.0f, L + 200.0f, 275.0f);
        g.setColour(c.withAlpha(juce::uint8(juce::jmin(255, juce::roundToInt(c.getAlpha() * dim)))));
        g.strokePath(frame, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        // The title gap is the text width rounded up, plus 16. A strip of panel colour, 2 units
        // short at each end, hides the frame's top line behind the title.
        const float G = std::ceil(titleFont.getStringWidthFloat(groupTitles[i])) + 16.0f;
        const float x = L + 100.0f - G / 2.0f;
        g.setColour(scheme->panel);
        g.fillRect(x + 2.0f, 174.0f, juce::jmax(G - 4.0f, 0.0f), 7.0f);
        const juce::Colour textColour =
            scheme->text.withAlpha(juce::uint8(juce::jmin(255, juce::roundToInt(scheme->text.getAlpha() * dim))));
        drawShearedText(g, groupTitles[i], {x, 168.0f, G, 19.0f}, titleFont, *scheme, textColour, 15.0f);

        drawLitKey(g, boxBounds(i), *scheme, v, hoverLevels[i].tick(), c);
    }
    // The key's glow reaches about 6 units out; the curve ends just left of that.
    if (g.clipRegionIntersects(boxBounds(tightBox).expanded(7.0f).toNearestInt()))
        drawLitKey(g, boxBounds(tightBox), *scheme, toggleLevels[tightBox].tick(), hoverLevels[tightBox].tick(),
                   juce::Colour());
}
