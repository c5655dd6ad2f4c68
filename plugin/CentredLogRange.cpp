/*
 * Converts between values and knob positions with two log sweeps that meet at mid. It hands the
 * mapping and snapping to JUCE as a NormalisableRange.
 */
#include "plugin/CentredLogRange.h"

#include <cmath>

float CentredLogRange::toNormalised(float v) const
{
    const float x = juce::jlimit(start, end, v);
    if (x < mid)
        return 0.5f * std::log(x / start) / std::log(mid / start);
    return 0.5f + 0.5f * std::log(x / mid) / std::log(end / mid);
}

float CentredLogRange::fromNormalised(float p) const
{
    if (hardEnds)
    {
        if (p <= 0.0f)
            return start;
        if (p >= 1.0f)
            return end;
    }
    if (p < 0.5f)
        return start * std::pow(mid / start, 2.0f * p);
    return mid * std::pow(end / mid, 2.0f * p - 1.0f);
}

float CentredLogRange::snap(float v) const
{
    if (hardEnds)
    {
        if (v <= start)
            return start;
        if (v >= end)
            return end;
    }
    // For example, a snapStep of 0.1 gives 10 steps, so values round to tenths.
    const float steps = std::round(1.0f / snapStep);
    return juce::jlimit(start, end, std::round(v * steps) / steps);
}

juce::NormalisableRange<float> CentredLogRange::makeRange() const
{
    // The lambdas capture a copy, so the range does not depend on this object living on.
    const CentredLogRange r = *this;
    return juce::NormalisableRange<float>(
        start, end, [r](float, float, float p) { return r.fromNormalised(p); },
        [r](float, float, float v) { return r.toNormalised(v); }, [r](float, float, float v) { return r.snap(v); });
}
