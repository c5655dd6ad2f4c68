/*
 * Resolves accent colours for a scheme and role. getAccentColour first scans the fixed table for a
 * row matching both the scheme's name and the role and returns that colour. Otherwise it shifts
 * the primary colour's hue and scales its saturation and brightness. The two-argument form
 * supplies the role's factors through accentFactors, which falls back to role 0's factors for an
 * out-of-range role.
 */
#include "editor/AccentColours.h"

#include <cmath>

namespace
{
struct FixedAccent
{
    const char* schemeName;
    int role;
    juce::uint32 argb;
};

// Searched in order; the first row matching both name and role wins.
constexpr FixedAccent fixedAccents[] = {
    {"HEAT", 0, 0xFFD2AE7A},    {"HEAT", 1, 0xFFE85B2E},    {"HEAT", 3, 0xFFE85B2E},  {"VOID", 0, 0xFF93DCC4},
    {"GLACIER", 1, 0xFFE9F4F7}, {"GLACIER", 3, 0xFFDCF4FA}, {"PRISM", 0, 0xFFE8365B}, {"PRISM", 3, 0xFFE8365B},
    {"MOSS", 0, 0xFF5BAE3A},    {"MOSS", 1, 0xFFE5B91A},    {"MOSS", 2, 0xFFFBF9F0},
};

// Indexed by role. The syncBadge and meterHot rows hold the same factors.
constexpr AccentFactors roleFactors[AccentRole::count] = {
    {0.2055f, 0.553f, 0.872f},
    {-0.2498f, 1.243f, 0.628f},
    {-0.0627f, 1.301f, 0.628f},
    {-0.2498f, 1.243f, 0.628f},
};
} // namespace

AccentFactors accentFactors(int role)
{
    return roleFactors[(role >= 0 && role < AccentRole::count) ? role : 0];
}

juce::Colour getAccentColour(const Scheme& scheme, int role, float hueShift, float saturationFactor,
                             float brightnessFactor)
{
    // A matching fixed row wins even over factors the caller passes explicitly.
    for (const auto& row : fixedAccents)
        if (row.role == role && scheme.name == juce::String(row.schemeName))
            return juce::Colour(row.argb);

    float h = 0.0f, s = 0.0f, v = 0.0f;
    scheme.primary.getHSB(h, s, v);
    float hue = h + hueShift;
    // Wraps the hue into 0 .. below 1 for either sign of shift: 0.1 - 0.2498 = -0.1498 becomes
    // 0.8502, and 0.9 + 0.2055 = 1.1055 becomes 0.1055.
    hue -= std::floor(hue);
    return juce::Colour::fromHSV(hue, juce::jlimit(0.0f, 1.0f, saturationFactor * s),
                                 juce::jlimit(0.0f, 1.0f, brightnessFactor * v), 1.0f);
}

juce::Colour getAccentColour(const Scheme& scheme, int role)
{
    const auto f = accentFactors(role);
    return getAccentColour(scheme, role, f.hueShift, f.saturationFactor, f.brightnessFactor);
}
