/*
 * Copies onto one text editor only the colours this set names, each through its colour ID, leaving
 * every colour left empty exactly as the field already had it.
 */
#include "gui/TextFieldColours.h"

void TextFieldColours::applyTo(juce::TextEditor& field) const
{
    const auto set = [&field](int colourId, const std::optional<juce::Colour>& colour)
    {
        // An empty optional makes no setColour call at all, so the field's own or inherited colour
        // stays.
        if (colour.has_value())
            field.setColour(colourId, *colour);
    };
    set(juce::TextEditor::backgroundColourId, background);
    set(juce::TextEditor::highlightColourId, highlight);
    set(juce::TextEditor::highlightedTextColourId, highlightedText);
    set(juce::TextEditor::outlineColourId, outline);
    set(juce::TextEditor::focusedOutlineColourId, focusedOutline);
    set(juce::TextEditor::shadowColourId, shadow);
    set(juce::CaretComponent::caretColourId, caret);
    if (text.has_value())
        field.applyColourToAllText(*text);
}
