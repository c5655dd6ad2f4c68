/*
 * Checks two things. recolourKnobSvg must replace the SVG's literal colours with mixes between a
 * scheme's bg and text, moving less far for a light scheme. makeKnobDrawable must give a drawing
 * with non-empty bounds for every built-in scheme.
 */
#include "editor/KnobDrawable.h"

#include <gtest/gtest.h>

namespace
{
Scheme blackOnWhite()
{
    Scheme s;
    s.name = "T";
    s.bg = juce::Colour(0xFF000000);
    s.text = juce::Colour(0xFFFFFFFF);
    return s;
}
} // namespace

TEST(KnobDrawable, LiteralsBecomeSchemeMixes)
{
    const juce::String svg = "<circle fill=\"#d9d9d9\"/><circle stroke=\"#131C13\"/><stop stop-color=\"#343F37\"/>"
                             "<stop stop-color=\"#1e271d\"/><path fill=\"#B7B6B6\"/><path stroke=\"#2c2c2c\"/>";
    const auto s = blackOnWhite();
    const auto dark = recolourKnobSvg(svg, s, false);
    // toDisplayString(false) leaves out the alpha, giving six hex digits after the '#'. That is
    // the form the recoloured attributes are matched in.
    const auto hex = [&](float k) { return "#" + s.bg.interpolatedWith(s.text, k).toDisplayString(false); };
    EXPECT_TRUE(dark.contains("fill=\"" + hex(0.85f) + "\"")) << dark;
    EXPECT_TRUE(dark.contains("stroke=\"" + hex(0.05f) + "\"")) << dark;
    // The length lost by removing every '#' counts the colours left. Six literals go in and five
    // come out, and the sixth becomes the stroke="none" checked next.
    EXPECT_EQ(dark.length() - dark.removeCharacters("#").length(), 5); // only the five colours stay colours
    EXPECT_TRUE(dark.contains("stroke=\"none\""));
    EXPECT_FALSE(dark.containsIgnoreCase("#d9d9d9"));
    EXPECT_FALSE(dark.containsIgnoreCase("#1e271d"));

    // A light scheme moves only 0.3 of the way: the glow disc 0.255 from bg towards text.
    const auto light = recolourKnobSvg(svg, s, true);
    EXPECT_TRUE(light.contains("fill=\"" + hex(0.255f) + "\"")) << light;
}

TEST(KnobDrawable, EveryBuiltInSchemeGivesADrawing)
{
    for (int i = 0; i < getNumSchemes(); ++i)
    {
        auto drawable = makeKnobDrawable(getScheme(i));
        ASSERT_NE(drawable, nullptr) << getScheme(i).name;
        EXPECT_FALSE(drawable->getDrawableBounds().isEmpty()) << getScheme(i).name;
    }
}
