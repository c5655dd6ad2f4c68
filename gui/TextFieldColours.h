#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The colours of one kind of typed-in field: a knob's value editor, the text slider's entry, the frequency
// field, the preset name, the dial's percentage. Each kind names only the colours it changes; the others stay
// as the field finds them. They are set on the field itself rather than through a look-and-feel: the kinds give
// the same colour IDs different colours, which one look-and-feel cannot, and some fields are made before they
// have a parent to inherit one from.
struct TextFieldColours
{
    std::optional<juce::Colour> background;
    std::optional<juce::Colour> text;
    std::optional<juce::Colour> highlight;
    std::optional<juce::Colour> highlightedText;
    std::optional<juce::Colour> outline;
    std::optional<juce::Colour> focusedOutline;
    std::optional<juce::Colour> shadow;
    std::optional<juce::Colour> caret;

    TextFieldColours& withBackground(juce::Colour c) { return set(background, c); }
    TextFieldColours& withText(juce::Colour c) { return set(text, c); }
    TextFieldColours& withHighlight(juce::Colour c) { return set(highlight, c); }
    TextFieldColours& withHighlightedText(juce::Colour c) { return set(highlightedText, c); }
    TextFieldColours& withOutline(juce::Colour c) { return set(outline, c); }
    TextFieldColours& withFocusedOutline(juce::Colour c) { return set(focusedOutline, c); }
    TextFieldColours& withShadow(juce::Colour c) { return set(shadow, c); }
    TextFieldColours& withCaret(juce::Colour c) { return set(caret, c); }

    // Sets the named colours on the field; the text colour also recolours text already in it, so a field
    // recoloured while open (a scheme change) shows its text in the new colour.
    void applyTo(juce::TextEditor& field) const;

private:
    TextFieldColours& set(std::optional<juce::Colour>& member, juce::Colour c)
    {
        member = c;
        return *this;
    }
};
