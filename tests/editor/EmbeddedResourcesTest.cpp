/*
 * Checks the resources compiled into the binary: exactly six named resources, in a fixed order,
 * with their original file names and more than 1000 bytes each. It also checks that the knob and
 * mark SVGs still hold the viewBoxes, colour literals and path endings the recolouring relies on,
 * and that both still parse into Drawables with the expected bounds. Helpers decode a resource's
 * bytes as UTF-8 text and count how often a string appears in it.
 */
#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace
{
juce::String resourceText(const char* data, int size)
{
    // The size is passed explicitly, so decoding stops at the resource's last byte.
    return juce::String::fromUTF8(data, size);
}

juce::String knobText()
{
    return resourceText(BinaryData::knob_svg, BinaryData::knob_svgSize);
}
juce::String markText()
{
    return resourceText(BinaryData::coppermossmarkwhite_svg, BinaryData::coppermossmarkwhite_svgSize);
}

int occurrences(const juce::String& text, const juce::String& what)
{
    int count = 0;
    // Each search restarts one character after the previous match, so overlapping matches are each
    // counted.
    for (int at = text.indexOf(what); at >= 0; at = text.indexOf(at + 1, what))
        ++count;
    return count;
}

TEST(EmbeddedResources, SixResourcesUnderTheirFileNamesInOrder)
{
    const char* expected[] = {"WUMPSlimmer-Regular.ttf",
                              "SpaceGrotesk-Bold.ttf",
                              "JetBrainsMono-Bold.ttf",
                              "BagelFatOne-CopperMoss.ttf",
                              "knob.svg",
                              "coppermoss-mark-white.svg"};
    // Asserted rather than expected, so the fixed loop of six below never indexes past the
    // generated lists.
    ASSERT_EQ(BinaryData::namedResourceListSize, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(BinaryData::originalFilenames[i], expected[i]);
        int size = 0;
        // Lookup goes by the generated resource name, not the original file name; the size comes
        // back through the out-parameter.
        EXPECT_NE(BinaryData::getNamedResource(BinaryData::namedResourceList[i], size), nullptr);
        EXPECT_GT(size, 1000) << expected[i];
    }
}

TEST(EmbeddedResources, KnobDrawingKeepsItsViewBoxAndRecolourHooks)
{
    const auto text = knobText();
    EXPECT_TRUE(text.contains("viewBox=\"0 0 428 443\""));
    // The literals that the scheme recolouring replaces: upper-case, each a colour of the drawing.
    for (const auto* literal : {"#D9D9D9", "#131C13", "#343F37", "#1E271D", "#B7B6B6", "#2C2C2C"})
        EXPECT_GE(occurrences(text, literal), 1) << literal;
    // Upper-casing the text would add any lower-case spelling of the literal to the count, so
    // equal counts mean the drawing has only the upper-case form.
    EXPECT_EQ(occurrences(text.toUpperCase(), "#D9D9D9"), occurrences(text, "#D9D9D9")); // no lower-case copies

    const auto drawable = juce::Drawable::createFromImageData(BinaryData::knob_svg, BinaryData::knob_svgSize);
    ASSERT_NE(drawable, nullptr);
    const auto bounds = drawable->getDrawableBounds();
    // The outer rim circle and arc sit around (213.55, 213.5).
    EXPECT_NEAR(bounds.getCentreX(), 213.55f, 2.0f);
    EXPECT_GT(bounds.getWidth(), 290.0f);
}

TEST(EmbeddedResources, MarkDrawingHasEachRecolouredPathEndingOnce)
{
    const auto text = markText();
    EXPECT_TRUE(text.contains("viewBox=\"-40 -40 540 540\""));
    // Each ending must appear exactly once, so a replacement aimed at it changes one path and no
    // other.
    for (const auto* ending :
         {"216 62, 206 64, 200 70 Z\" fill=\"#FFFFFF\"", "218 54, 218 38 Z\" fill=\"#FFFFFF\"",
          "210 44, 218 38\" fill=\"none\" stroke=\"#FFFFFF\"", "142 370, 105 318\" fill=\"none\" stroke=\"#FFFFFF\"",
          "378 148, 408 129\" fill=\"none\" stroke=\"#FFFFFF\""})
        EXPECT_EQ(occurrences(text, ending), 1) << ending;

    auto drawable = juce::Drawable::createFromImageData(BinaryData::coppermossmarkwhite_svg,
                                                        BinaryData::coppermossmarkwhite_svgSize);
    ASSERT_NE(drawable, nullptr);
    // replaceColour returns true only if some white was actually found and replaced.
    EXPECT_TRUE(drawable->replaceColour(juce::Colours::white, juce::Colours::red)); // white shapes to recolour
    const auto bounds = drawable->getDrawableBounds();
    // The parsed bounds must stay inside the viewBox, which runs from -40 to 500 on x.
    EXPECT_GE(bounds.getX(), -40.0f);
    EXPECT_LE(bounds.getRight(), 500.0f);
}
} // namespace
