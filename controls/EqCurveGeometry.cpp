#include "controls/EqCurveGeometry.h"

#include <algorithm>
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
    return std::max(areaHeightPixels / 2.0f - 6.0f, 1.0f);
}

float xForFrequency(float f, float left, float areaWidthPixels)
{
    const float clamped = std::clamp(f, minimumHz, maximumHz);
    return left + areaWidthPixels * (std::log10(clamped) - logMin) / logSpan;
}

float yForDb(float db, float top, float areaHeightPixels)
{
    return top + areaHeightPixels / 2.0f - std::clamp(db / scaleDb, -1.0f, 1.0f) * halfScale(areaHeightPixels);
}

float frequencyAtX(float x, float areaWidthPixels)
{
    const float t = std::clamp((x - 1.0f) / std::max(areaWidthPixels, 1.0f), 0.0f, 1.0f);
    return std::pow(10.0f, logMin + logSpan * t);
}

int curveSegmentCount(float componentWidth)
{
    const int n = static_cast<int>(2.0f * areaWidth(componentWidth));
    return std::min(std::max(n, 220), 1600);
}

void keepFiltersApart(float& hp, float& lp, bool movingLowPass, float rangeStart, float rangeEnd)
{
    if (lp >= 2.0f * hp)
        return;
    if (movingLowPass)
    {
        hp = lp / 2.0f;
        if (lp / 2.0f < rangeStart)
        {
            hp = rangeStart;
            lp = 2.0f * rangeStart;
        }
        return;
    }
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
    return std::clamp(roundHalfAway(-dragDistanceY / 30.0f) + startPosition, 0, 3);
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
