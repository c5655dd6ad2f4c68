/*
 * Maps the curve between pixels and sound: frequency on a logarithmic axis across the area, level
 * on a linear dB scale about its middle, and spectrum bins and heights. Beside these sit the
 * editing rules the component applies (slope stepping, the octave between the two filters) and the
 * repaint areas of a moving spectrum. Every function is stateless; only logMin and logSpan are
 * computed, once, from the range constants.
 */
#include "controls/EqCurveGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace eqgeometry
{
namespace
{
const float logMin = std::log10(minimumHz);
const float logSpan = std::log10(maximumHz) - std::log10(minimumHz);
} // namespace

int slopePosition(int slopeIndex)
{
    // Linear search of the four positions: index 1 (24 dB/oct) gives position 2.
    for (int i = 0; i < 4; ++i)
        if (slopeOrder[i] == slopeIndex)
            return i;
    return 0;
}

int slopeAtPosition(int position)
{
    return slopeOrder[std::clamp(position, 0, 3)];
}

float areaWidth(float componentWidth)
{
    return std::max(componentWidth - 2.0f, 0.0f);
}

float areaHeight(float componentHeight)
{
    return std::max(componentHeight - 2.0f, 0.0f);
}

float halfScale(float areaHeightPixels)
{
    // A height of 100 px gives 44. The floor of 1 keeps callers that divide by it finite on a tiny
    // component.
    return std::max(areaHeightPixels / 2.0f - 6.0f, 1.0f);
}

float xForFrequency(float f, float left, float areaWidthPixels)
{
    const float clamped = std::clamp(f, minimumHz, maximumHz);
    // The geometric middle of the range, about 632 Hz, lands at left + W/2.
    return left + areaWidthPixels * (std::log10(clamped) - logMin) / logSpan;
}

float yForDb(float db, float top, float areaHeightPixels)
{
    // 9 dB is half the scale, so it sits half of halfScale above the middle. Beyond +-18 dB the
    // point is pinned to the scale's end.
    return top + areaHeightPixels / 2.0f - std::clamp(db / scaleDb, -1.0f, 1.0f) * halfScale(areaHeightPixels);
}

float frequencyAtX(float x, float areaWidthPixels)
{
    // The inverse of xForFrequency with left fixed at 1. The width floor of 1 avoids dividing by
    // zero.
    const float t = std::clamp((x - 1.0f) / std::max(areaWidthPixels, 1.0f), 0.0f, 1.0f);
    return std::pow(10.0f, logMin + logSpan * t);
}

int curveSegmentCount(float componentWidth)
{
    // A 302 px component (W 300) gives 600 segments; a 50 px one gives 96, raised to 220.
    const int n = static_cast<int>(2.0f * areaWidth(componentWidth));
    return std::min(std::max(n, 220), 1600);
}

void keepFiltersApart(float& hp, float& lp, bool movingLowPass, float rangeStart, float rangeEnd)
{
    if (lp >= 2.0f * hp)
        return;
    if (movingLowPass)
    {
        // A low-pass dragged to 1500 Hz over a high-pass at 1000 pulls the high-pass to 750. If
        // that falls under the range's start, the moving filter is held too, one octave above it.
        hp = lp / 2.0f;
        if (lp / 2.0f < rangeStart)
        {
            hp = rangeStart;
            lp = 2.0f * rangeStart;
        }
        return;
    }
    // The mirror case: the low-pass is pushed to twice the high-pass, and both are held at the
    // range's end when that would overshoot.
    lp = 2.0f * hp;
    if (2.0f * hp > rangeEnd)
    {
        lp = rangeEnd;
        hp = rangeEnd / 2.0f;
    }
}

int roundHalfAway(float v)
{
    return static_cast<int>(std::round(v)); // std::round rounds halves away from zero
}

int fineDragSlopePosition(float dragDistanceY, int startPosition)
{
    // Upward movement is a negative dy, so it raises the position: -45 px gives 1.5, rounded to 2
    // steps; -14 px gives 0.
    return std::clamp(roundHalfAway(-dragDistanceY / 30.0f) + startPosition, 0, 3);
}

float spectrumFraction(float levelDb)
{
    // -39 dB gives 0.5.
    return std::clamp((levelDb + 84.0f) / 90.0f, 0.0f, 1.0f);
}

juce::Point<float> spectrumPoint(int bin, int numBins, float fraction, float areaWidthPixels, float areaHeightPixels)
{
    // Bins spread evenly from x 1 to 1 + W; the max keeps a one-bin spectrum from dividing by
    // zero. Height 0 is the area's bottom, 1 its top.
    const float x = 1.0f + areaWidthPixels * float(bin) / float(std::max(numBins - 1, 1));
    return {x, areaHeightPixels + 1.0f - areaHeightPixels * fraction};
}

juce::RectangleList<int> spectrumChangeArea(const float* before, const float* after, int numBins, float componentWidth,
                                            float componentHeight)
{
    // The line is 0.9 px wide with mitred joints, which JUCE bevels beyond 1.5 widths: 3 px covers the stroke,
    // its antialiasing and the rounding to whole pixels with room to spare.
    constexpr float margin = 3.0f;
    // Every rectangle costs a fixed amount (a pass over the picture's layers and paths, a request to the
    // window) besides its pixels: neighbouring boxes are merged while that adds fewer than this many pixels.
    constexpr float mergeAllowance = 300.0f;
    const float areaW = areaWidth(componentWidth), areaH = areaHeight(componentHeight);
    const juce::Rectangle<int> bounds{0, 0, (int)std::ceil(componentWidth), (int)std::ceil(componentHeight)};
    const auto point = [&](const float* heights, int i) { return spectrumPoint(i, numBins, heights[i], areaW, areaH); };
    const auto areaOf = [](juce::Rectangle<float> r) { return r.getWidth() * r.getHeight(); };

    juce::RectangleList<int> area;
    juce::Rectangle<float> open;
    bool isOpen = false;
    for (int i = 0; i + 1 < numBins; ++i)
    {
        if (before[i] == after[i] && before[i + 1] == after[i + 1])
            continue;
        const std::array<juce::Point<float>, 4> corners{point(before, i), point(before, i + 1), point(after, i),
                                                        point(after, i + 1)};
        const auto box = juce::Rectangle<float>::findAreaContainingPoints(corners.data(), 4).expanded(margin);
        if (isOpen)
        {
            const auto merged = open.getUnion(box);
            // The extra pixels the union adds beyond the two boxes: two 10 x 50 boxes side by side
            // add 0 and merge.
            if (areaOf(merged) - areaOf(open) - areaOf(box) <= mergeAllowance)
            {
                open = merged;
                continue;
            }
            // The open box would cost too much to grow, so it is flushed, rounded outward and
            // clipped to the component.
            area.add(open.getSmallestIntegerContainer().getIntersection(bounds));
        }
        open = box;
        isOpen = true;
    }
    if (isOpen)
        area.add(open.getSmallestIntegerContainer().getIntersection(bounds));
    return area;
}

juce::Rectangle<float> onOffBox()
{
    return {4.0f, 4.0f, 15.0f, 15.0f};
}

juce::Rectangle<float> soloButton()
{
    return {25.0f, 4.0f, 14.0f, 14.0f};
}

juce::Rectangle<float> inOutButton(float componentWidth)
{
    // Right-aligned: at w 300 the IN/OUT button spans 218..252 and DRY/WET 258..296.
    return {componentWidth - 82.0f, 4.0f, 34.0f, 14.0f};
}

juce::Rectangle<float> dryWetButton(float componentWidth)
{
    return {componentWidth - 42.0f, 4.0f, 38.0f, 14.0f};
}

bool contains(juce::Rectangle<float> r, juce::Point<float> p)
{
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
}
} // namespace eqgeometry
