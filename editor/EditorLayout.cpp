/*
 * Holds where each child of the editor sits on the 700-wide logical canvas, and converts between
 * scale, window size and how far the panel is open. knobPlaces is indexed by the Knob enum and
 * feeds knobSlot, which turns a knob's centre into integer bounds through knobBounds. makeSlots
 * builds the ordered child list once, and slots() hands it out. Child bounds round halves away
 * from zero, while window sizes round ties to even.
 */
#include "editor/EditorLayout.h"

#include <cmath>

namespace EditorLayout
{
namespace
{
// Halves away from zero, in single precision.
int roundAway(float v)
{
    return static_cast<int>(std::round(v));
}

// An effect knob's cy counts from the advanced panel's top. A small knob's cy is unused, so 0 is
// stored.
struct KnobPlace
{
    KnobKind kind;
    float cx, cy;
};

// TIGHT sits centred beside the fuzz-tone pad's screen, level with the top of the panel's screens.
constexpr float tightCentreY = (150.0f - 81.48325f) / 2.0f + 6.0f + 28.5f + 2.48325f;

// The entries follow the Knob enum's order, because knobSlot, knobKind and knobCentre all index
// this table by knob number.
constexpr KnobPlace knobPlaces[numKnobs] = {
    {KnobKind::large, 83.5f, 192.0f},                                       // FUZZ
    {KnobKind::large, 616.5f, 192.0f},                                      // WIDE
    {KnobKind::effect, 75.0f, 231.0f},                                      // DISP AMOUNT
    {KnobKind::effect, 175.0f, 231.0f}, {KnobKind::effect, 300.0f, 231.0f}, // SHIFT
    {KnobKind::effect, 400.0f, 231.0f}, {KnobKind::effect, 525.0f, 231.0f}, // transient AMOUNT
    {KnobKind::effect, 625.0f, 231.0f}, {KnobKind::effect, 651.0f, tightCentreY}, {KnobKind::small, 191.0f, 0.0f}, // IN
    {KnobKind::small, 506.0f, 0.0f},    {KnobKind::filter, 236.0f, 132.0f}, // IN HP
    {KnobKind::filter, 236.0f, 258.0f}, {KnobKind::filter, 412.0f, 132.0f},       {KnobKind::filter, 412.0f, 258.0f},
};

Slot knobSlot(int knob, Shown shown, bool front)
{
    const auto& p = knobPlaces[knob];
    return {Child::knob, knob, knobBounds(p.kind, p.cx, p.cy), shown, front, false};
}

// The push order is the order of the layout pass. For example, roundAway(653.5f) gives 654 and
// roundAway(290.5f) gives 291.
std::vector<Slot> makeSlots()
{
    using R = juce::Rectangle<int>;
    std::vector<Slot> s;
    s.push_back({Child::settingsCog, -1, R(480, 4, 21, 21)});
    s.push_back({Child::brandBadge, -1, R(8, 3, 99, 23)});
    s.push_back({Child::presetBrowser, -1, R(222, 4, 256, 21)});
    s.push_back({Child::mixSlider, -1, R(604, 4, 88, 21)});
    s.push_back({Child::drySlider, -1, R(510, 4, 88, 21)});
    s.push_back({Child::softClipLamp, -1, R(7, 39, 24, 24)});
    s.push_back({Child::autoGainLamp, -1, R(669, 39, 24, 24)});
    s.push_back({Child::syncBadge, -1, R(roundAway(327.0f), roundAway(653.5f), 46, 15), Shown::withPanel, true});
    s.push_back(knobSlot(fuzzKnob, Shown::untouched, false));
    s.push_back(knobSlot(wideKnob, Shown::untouched, false));
    s.push_back({Child::erosionPad, -1, R(6, 364, 158, 150), Shown::withPanel, true});
    for (int k = dispAmountKnob; k <= tightKnob; ++k)
        s.push_back(knobSlot(k, Shown::withPanel, true));
    s.push_back({Child::particles, -1, R(215, 33, 267, 324), Shown::untouched, true});
    s.push_back({Child::macroSlider, -1, R(299, 134, 100, 116)});
    s.push_back({Child::inputMeter, -1, R(roundAway(180.5f), roundAway(51.994f), 21, 228)});
    s.push_back({Child::outputMeter, -1, R(roundAway(495.5f), roundAway(51.994f), 21, 228)});
    s.push_back({Child::inputReadout, -1, R(171, roundAway(281.494f), 40, 14)});
    s.push_back({Child::outputReadout, -1, R(486, roundAway(281.494f), 40, 14)});
    s.push_back(knobSlot(inGainKnob, Shown::untouched, true));
    s.push_back(knobSlot(outGainKnob, Shown::untouched, true));
    s.push_back({Child::advancedToggle, -1, R(roundAway(290.5f), 332, 116, 18), Shown::untouched, true});
    s.push_back(
        {Child::advancedPanel, -1, R(0, closedHeight, canvasWidth, panelHeight), Shown::untouched, false, true});
    // The filter knobs get bounds but are marked Shown::never, so they stay hidden.
    for (int k = inHpKnob; k <= outLpKnob; ++k)
        s.push_back(knobSlot(k, Shown::never, true));
    s.push_back({Child::screenGlass, -1, R(0, closedHeight, canvasWidth, panelHeight), Shown::withPanel, true, true});
    s.push_back({Child::resizeGrip, -1, R(), Shown::untouched, true});
    return s;
}
} // namespace

KnobGeometry knobGeometry(KnobKind kind)
{
    switch (kind)
    {
    case KnobKind::large:
        return {51.0f, 105.2595f, 20.0f, 22.0f};
    case KnobKind::effect:
        return {28.5f, 66.48325f, 15.0f, 16.5f};
    case KnobKind::small:
        return {17.0f, 36.0865f, 11.0f, 11.0f};
    // The filter case breaks out to the shared return below, as does any value not listed.
    case KnobKind::filter:
        break;
    }
    return {22.0f, 52.259f, 12.0f, 13.0f};
}

juce::Rectangle<int> knobBounds(KnobKind kind, float cx, float cy)
{
    switch (kind)
    {
    case KnobKind::large:
        // For FUZZ at (83.5, 192): x = 13.5, which rounds to 14; y = 137.74, which rounds to 138;
        // the height is ceil(125.26) = 126.
        return {roundAway(cx - 70.0f), roundAway(cy - 51.0f - 3.2595f), 140,
                static_cast<int>(std::ceil(3.2595f + 102.0f + 20.0f))};
    case KnobKind::effect:
        // Adding 358 moves the panel-relative cy onto the canvas. For DISP AMOUNT at (75, 231)
        // this gives x = 33 and y = 558.
        return {roundAway(cx - 42.5f), roundAway(cy + 358.0f - 28.5f - 2.48325f), 85,
                static_cast<int>(std::ceil(2.48325f + 64.0f + 15.0f))};
    case KnobKind::small:
        // Small knobs hang at a fixed height under the meters, whatever cy says.
        return {roundAway(cx - 21.0f), roundAway(317.994f - 17.0f - 2.0865f), 42,
                static_cast<int>(std::ceil(47.0865f))};
    case KnobKind::filter:
        break;
    }
    return {roundAway(cx - 32.0f), roundAway(cy - 22.0f - 2.259f), 64,
            static_cast<int>(std::ceil(2.259f + 50.0f + 12.0f))};
}

const std::vector<Slot>& slots()
{
    // The table is built on the first call and shared by every later call.
    static const std::vector<Slot> table = makeSlots();
    return table;
}

KnobKind knobKind(int knob)
{
    // Clamping means an out-of-range index reads the nearest end of the table instead of reading
    // past it.
    return knobPlaces[juce::jlimit(0, numKnobs - 1, knob)].kind;
}

juce::Point<float> knobCentre(int knob)
{
    const auto& p = knobPlaces[juce::jlimit(0, numKnobs - 1, knob)];
    return {p.cx, p.cy};
}

const std::vector<GlassArea>& glassAreas()
{
    static const std::vector<GlassArea> areas = {{6.0f, 6.0f, 158.0f, 150.0f, 3.0f},
                                                 {169.0f, 6.0f, 432.0f, 150.0f, 3.0f}};
    return areas;
}

float clampScale(float x)
{
    // This test must come first. A NaN fails x < minScale, and std::min(NaN, 2.5f) returns the
    // NaN.
    if (std::isnan(x))
        return 1.0f;
    if (x < minScale)
        return minScale;
    return std::min(x, maxScale);
}

float scaleFromWidth(int widthPixels)
{
    // For example, 1050 pixels gives 1.5, and 400 pixels gives 0.571, which is clamped to 0.7.
    return clampScale(static_cast<float>(widthPixels) / static_cast<float>(canvasWidth));
}

int logicalHeight(float openAmount)
{
    // nearbyint rounds ties to even in the default rounding mode.
    return closedHeight + static_cast<int>(std::nearbyint(static_cast<float>(panelHeight) * openAmount));
}

juce::Point<int> windowSize(float scale, int logicalHeightValue)
{
    // At scale 1.5 and height 683, the window is 1050 by 1024.5, and the tie rounds to 1024.
    return {static_cast<int>(std::nearbyint(static_cast<float>(canvasWidth) * scale)),
            static_cast<int>(std::nearbyint(static_cast<float>(logicalHeightValue) * scale))};
}

float openAmountFromProgress(float progress)
{
    const float p = juce::jlimit(0.0f, 1.0f, progress);
    // This is the smoothstep 3p² − 2p³: p = 0.25 gives 0.15625 and p = 0.5 gives 0.5.
    return (3.0f - 2.0f * p) * p * p;
}

ResizeLimits resizeLimits(int logicalHeightValue, bool animating)
{
    if (animating)
        return {minWidth, 250, maxWidth, 1707, 0.0};
    const float h = static_cast<float>(logicalHeightValue);
    // The limits are truncated. With the panel closed, 358 gives a height range of 250 to 895 and
    // an aspect ratio of 700/358.
    return {minWidth, static_cast<int>(minScale * h), maxWidth, static_cast<int>(maxScale * h),
            logicalHeightValue > 0 ? static_cast<double>(canvasWidth) / logicalHeightValue : 0.0};
}

juce::Rectangle<int> resizeGripBounds(int widthPixels, int heightPixels, float scale)
{
    // At scale 0.7, 9.8 rounds to 10 and is raised to 12. At scale 2 the grip is 28 pixels.
    const int side = std::max(12, roundAway(14.0f * scale));
    return {widthPixels - side, heightPixels - side, side, side};
}
} // namespace EditorLayout
