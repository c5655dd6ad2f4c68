/*
 * Tests that TextFieldColours gives a juce::TextEditor only the colours it names, each under its
 * own id, and that a new text colour recolours text already in the field. The first test walks
 * every id in allIds for each case: a named id must be specified with exactly its colour, and
 * every other id must stay unspecified. The second test judges colour by counting the snapshot
 * pixels that lean strongly to red or to green.
 */
#include "gui/TextFieldColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Each id the first test checks; an id left out here is never checked for being set when it was
// not named.
const int allIds[] = {juce::TextEditor::backgroundColourId, juce::TextEditor::textColourId,
                      juce::TextEditor::highlightColourId,  juce::TextEditor::highlightedTextColourId,
                      juce::TextEditor::outlineColourId,    juce::TextEditor::focusedOutlineColourId,
                      juce::TextEditor::shadowColourId,     juce::CaretComponent::caretColourId};

// How many pixels of the field's picture are mostly `channel` (0 red, 1 green, 2 blue).
int pixelsLeaningTo(juce::TextEditor& field, int channel)
{
    // The snapshot is taken at scale 1 with child components drawn in, so one image pixel is one
    // pixel of the field.
    const auto image = field.createComponentSnapshot(field.getLocalBounds(), true, 1.0f);
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            const int v[] = {c.getRed(), c.getGreen(), c.getBlue()};
            // The comparison adds 1 or 0. For channel 0, the pixel (200, 90, 10) counts because
            // 200 > 100, 200 > 180 and 200 > 20. The pixel (200, 110, 0) does not count because
            // 200 is not more than 220.
            count += v[channel] > 100 && v[channel] > 2 * v[(channel + 1) % 3] && v[channel] > 2 * v[(channel + 2) % 3];
        }
    return count;
}
} // namespace

TEST(TextFieldColours, SetsExactlyTheNamedColours)
{
    // The colours differ in their lowest byte, so a colour set under the wrong id fails the
    // equality check. The empty case shows that a fresh TextFieldColours sets nothing.
    const struct
    {
        const char* name;
        TextFieldColours colours;
        std::vector<std::pair<int, juce::Colour>> expected;
    } cases[] = {
        {"nothing named", TextFieldColours(), {}},
        {"each colour to its own id",
         TextFieldColours()
             .withBackground(juce::Colour(0xff000001))
             .withText(juce::Colour(0xff000002))
             .withHighlight(juce::Colour(0x59000003))
             .withHighlightedText(juce::Colour(0xff000004))
             .withOutline(juce::Colour(0x73000005))
             .withFocusedOutline(juce::Colour(0xbf000006))
             .withShadow(juce::Colour(0x00000007))
             .withCaret(juce::Colour(0xff000008)),
         {{juce::TextEditor::backgroundColourId, juce::Colour(0xff000001)},
          {juce::TextEditor::textColourId, juce::Colour(0xff000002)},
          {juce::TextEditor::highlightColourId, juce::Colour(0x59000003)},
          {juce::TextEditor::highlightedTextColourId, juce::Colour(0xff000004)},
          {juce::TextEditor::outlineColourId, juce::Colour(0x73000005)},
          {juce::TextEditor::focusedOutlineColourId, juce::Colour(0xbf000006)},
          {juce::TextEditor::shadowColourId, juce::Colour(0x00000007)},
          {juce::CaretComponent::caretColourId, juce::Colour(0xff000008)}}},
        {"a few",
         TextFieldColours().withText(juce::Colours::red).withCaret(juce::Colours::blue),
         {{juce::TextEditor::textColourId, juce::Colours::red},
          {juce::CaretComponent::caretColourId, juce::Colours::blue}}},
    };

    for (const auto& c : cases)
    {
        juce::TextEditor field;
        c.colours.applyTo(field);
        for (const int id : allIds)
        {
            const auto named = std::find_if(c.expected.begin(), c.expected.end(),
                                            [id](const auto& entry) { return entry.first == id; });
            // An id with no entry in expected must be left unspecified on the field.
            if (named == c.expected.end())
            {
                EXPECT_FALSE(field.isColourSpecified(id)) << c.name << " id " << id;
                continue;
            }
            EXPECT_TRUE(field.isColourSpecified(id)) << c.name << " id " << id;
            EXPECT_EQ(field.findColour(id), named->second) << c.name << " id " << id;
        }
    }
}

TEST(TextFieldColours, ANewTextColourRecoloursTextAlreadyInTheField)
{
    juce::TextEditor field;
    field.setBounds(0, 0, 120, 40);
    // A 30-point bold font in a 120 by 40 field makes the three glyphs cover well over 20 pixels.
    // The red count before recolouring is asserted, so the later zero count cannot pass on an
    // empty picture.
    field.setFont(juce::Font(30.0f, juce::Font::bold));
    TextFieldColours().withBackground(juce::Colours::black).withText(juce::Colours::red).applyTo(field);
    field.setText("WWW", false);
    ASSERT_GT(pixelsLeaningTo(field, 0), 20);

    TextFieldColours().withText(juce::Colour(0xff00ff00)).applyTo(field);

    // No red-leaning pixel may remain, so the text already in the field must be recoloured, not
    // only text typed later.
    EXPECT_EQ(pixelsLeaningTo(field, 0), 0);
    EXPECT_GT(pixelsLeaningTo(field, 1), 20);
    // Text typed from now on takes the new colour too.
    EXPECT_EQ(field.findColour(juce::TextEditor::textColourId), juce::Colour(0xff00ff00));
}
