#include "gui/EaseCurve.h"

float sin2Pi(float x) noexcept
{
    // The factor u·(0.25 − u²) is zero at u = 0 and u = ±0.5, that is at x = 0.5, 0 and 1.
    const float u = 0.5f - x;
    const float a = u * u;
    return ((12.228473f * a * a - 38.1212f * a + 67.04365f) * a * a - 64.83467f * a + 25.13273f) * u * (0.25f - a);
}

float applyEaseCurve(juce::int32 curve, float t) noexcept
{
    constexpr float overshoot = 1.70158f;
    constexpr float overshootPlusOne = 2.70158f;

    switch (curve)
    {
    case EaseCurve::sineIn:
        // At t = 0 this is 1 − sin2Pi(0.25) = 0, and at t = 1 it is 1 − sin2Pi(0) = 1.
        return 1.0f - sin2Pi((1.0f - t) * 0.25f);
    case EaseCurve::sineOut:
        return sin2Pi(t * 0.25f);
    case EaseCurve::sineInOut:
        // At t = 0.5 this gives 0.5, and at t = 1 it gives sin2Pi(0.25)·0.5 + 0.5 = 1.
        return sin2Pi(t * 0.5f - 0.25f) * 0.5f + 0.5f;
    case EaseCurve::cubicOut:
    {
        const float r = 1.0f - t;
        return 1.0f - r * r * r;
    }
    case EaseCurve::quartOut:
    {
        const float r = 1.0f - t;
        return 1.0f - r * r * r * r;
    }
    case EaseCurve::backOut:
    {
        // At t = 0, u = −1 gives 1 − 2.70158 + 1.70158 = 0, and at t = 1 the result is 1.
        const float u = t - 1.0f;
        return 1.0f + overshootPlusOne * u * u * u + overshoot * u * u;
    }
    case EaseCurve::backIn:
        return overshootPlusOne * t * t * t - overshoot * t * t;
    case EaseCurve::linear:
    // Any other number reads as linear, and t is not clamped.
    default:
        return t;
    }
}
