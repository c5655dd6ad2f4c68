#include "dsp/primitives/FuzzToneCurves.h"

#include <algorithm>
#include <cmath>

namespace cmz::dsp
{
namespace
{
// The knee of both curves sits a hair above 1.9 so that 1.9 itself is still on the first branch.
constexpr float kneeWidth = 1.9005f;

float sanitiseWidth(float width) noexcept
{
    return std::isnan(width) ? 1.0f : width;
}
} // namespace

float fuzzToneQForWidth(float width) noexcept
{
    const float w = sanitiseWidth(width);
    if (w <= kneeWidth)
        return 1.252f / std::pow(std::max(w, 0.05f), 0.645f);
    const float t = std::clamp((w - 1.9f) / 1.1f, 0.0f, 1.0f);
    const float q0 = 1.252f / std::pow(1.9f, 0.645f);
    return q0 * std::pow(0.25f / q0, t);
}

float fuzzToneMixForWidth(float width) noexcept
{
    const float w = sanitiseWidth(width);
    if (w <= kneeWidth)
        return 1.0f;
    if (w >= 3.0f)
        return 0.0f;
    return 1.0f - std::pow((w - 1.9f) / 1.1f, 2.5f);
}
} // namespace cmz::dsp
