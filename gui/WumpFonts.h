#pragma once

#include <juce_graphics/juce_graphics.h>

// The fonts every painter uses, in the embedded faces. Heights are logical pixels before a component's
// scale. Each call holds the shared typeface set only for its own length; the font it returns keeps its
// own reference to its typeface, so it stays good after the set is gone.

// The typeface at the height (the style flags are not applied: the face is what it is), or, when the
// typeface is null, the installed family at the height with the juce::Font style flags.
juce::Font makeFont(juce::Typeface::Ptr typeface, float height, const juce::String& fallbackFamily, int styleFlags);

// Display face at 1.06 x height (its letters run small for their height); fallback Impact bold.
juce::Font getDisplayFont(float height);

// Ui face with extra kerning 0.08; fallback Arial with the style flags (0 plain, 1 bold, 2 italic).
juce::Font getUiFont(float height, int styleFlags);

// Ui face with extra kerning 0.08; fallback Arial bold.
juce::Font getUiFontBold(float height);

// Logo face; fallback Impact bold.
juce::Font getLogoFont(float height);
