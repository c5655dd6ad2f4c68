/*
 * Checks getAccentColour in two cases. Certain scheme names and roles get fixed colours from a
 * table. Everything else gets a colour derived from the scheme's primary by shifting the hue and
 * scaling saturation and brightness.
 */
#include "editor/AccentColours.h"

#include <gtest/gtest.h>

namespace
{
Scheme named(const char* name, juce::Colour primary = juce::Colour(0xFF3080C0))
{
    Scheme s;
    s.name = name;
    s.primary = primary;
    return s;
}

// Repeats the derivation: the hue is shifted and wrapped into [0, 1), saturation and brightness
// are scaled by the role's factors and clamped to [0, 1], and alpha is fully opaque.
juce::Colour derived(const Scheme& s, int role)
{
    const auto f = accentFactors(role);
    float h, sat, v;
    s.primary.getHSB(h, sat, v);
    float hue = h + f.hueShift;
    hue -= std::floor(hue);
    return juce::Colour::fromHSV(hue, juce::jlimit(0.0f, 1.0f, f.saturationFactor * sat),
                                 juce::jlimit(0.0f, 1.0f, f.brightnessFactor * v), 1.0f);
}
} // namespace

TEST(AccentColours, FixedAccentsByNameAndRole)
{
    const struct
    {
        const char* scheme;
        int role;
        juce::uint32 argb;
    } cases[] = {
        {"HEAT", 0, 0xFFD2AE7A},    {"HEAT", 1, 0xFFE85B2E},    {"HEAT", 3, 0xFFE85B2E},  {"VOID", 0, 0xFF93DCC4},
        {"GLACIER", 1, 0xFFE9F4F7}, {"GLACIER", 3, 0xFFDCF4FA}, {"PRISM", 0, 0xFFE8365B}, {"PRISM", 3, 0xFFE8365B},
        {"MOSS", 0, 0xFF5BAE3A},    {"MOSS", 1, 0xFFE5B91A},    {"MOSS", 2, 0xFFFBF9F0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getAccentColour(named(c.scheme), c.role).getARGB(), c.argb) << c.scheme << " " << c.role;
}

// The lower-case case shows that scheme names are matched case-sensitively.
TEST(AccentColours, OthersDeriveFromPrimary)
{
    // No row: HEAT role 2, any RELAY role, a lower-case "heat".
    const auto heat = named("HEAT");
    EXPECT_EQ(getAccentColour(heat, 2), derived(heat, 2));
    const auto relay = named("RELAY", juce::Colour(0xFFFF8800));
    for (int role = 0; role < 4; ++role)
        EXPECT_EQ(getAccentColour(relay, role), derived(relay, role)) << role;
    const auto lower = named("heat");
    EXPECT_EQ(getAccentColour(lower, 3), derived(lower, 3));
    EXPECT_NE(getAccentColour(lower, 3).getARGB(), 0xFFE85B2Eu);
}

// The hue 0.1 - 0.2498 = -0.1498 wraps to 0.8502, and the brightness 0.9 x 0.628 comes to about
// 0.565.
TEST(AccentColours, HueWrapsAndChannelsClamp)
{
    const auto s = named("X", juce::Colour::fromHSV(0.1f, 0.9f, 0.9f, 1.0f));
    const auto c = getAccentColour(s, 1, -0.2498f, 1.243f, 0.628f);
    EXPECT_NEAR(c.getHue(), 0.8502f, 0.01f);
    EXPECT_NEAR(c.getSaturation(), 1.0f, 0.01f); // 0.9 x 1.243 clamps to 1
    EXPECT_NEAR(c.getBrightness(), 0.9f * 0.628f, 0.01f);
    EXPECT_EQ(c.getAlpha(), 255);
}
