#pragma once

#include "presets/Scheme.h"

// Accent colours that some controls need beyond a scheme's 13 colours. A few built-in schemes carry hand-picked
// accents; every other scheme derives them from its primary colour with the role's hue, saturation and
// brightness factors.
namespace AccentRole
{
constexpr int panelFirst = 0; // the advanced panel's first accent
constexpr int syncBadge = 1;  // the sync badge's lit colour, and the panel's second accent
constexpr int panelThird = 2; // the advanced panel's third accent
constexpr int meterHot = 3;   // the level meters' hot segments
constexpr int count = 4;
} // namespace AccentRole

struct AccentFactors
{
    float hueShift;
    float saturationFactor;
    float brightnessFactor;
};

// The derivation factors of a role (0..3; other roles give those of role 0).
AccentFactors accentFactors(int role);

// The fixed accent of the scheme's name (compared exactly) for the role, else the primary colour shifted.
juce::Colour getAccentColour(const Scheme& scheme, int role, float hueShift, float saturationFactor,
                             float brightnessFactor);

// The same with the role's own factors.
juce::Colour getAccentColour(const Scheme& scheme, int role);
