#pragma once

#include <juce_core/juce_core.h>

// The easing curves of every animation. Stored as a plain int32 in AnimatedValue, so a record can be
// written field by field; a number outside 0..7 reads as linear.
enum EaseCurve : juce::int32
{
    linear = 0,
    sineIn = 1,
    sineOut = 2,
    sineInOut = 3,
    cubicOut = 4,
    quartOut = 5,
    backOut = 6, // overshoots above 1 before settling
    backIn = 7   // dips below 0 first
};

// Polynomial sin(2 pi x), exact zeros at 0, 0.5 and 1 and exactly 1 at 0.25, so the sine curves start and
// end on their values; the curves use it rather than the library sine.
float sin2Pi(float x) noexcept;

// The curve applied to a run fraction t in [0, 1].
float applyEaseCurve(juce::int32 curve, float t) noexcept;
