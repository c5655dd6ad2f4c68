#pragma once

#include <juce_core/juce_core.h>

// Pi in float, as the editor's drawing code turns it: one definition for every source that draws arcs and
// turns, so that sources compiled together in one unit never meet two of them.
inline constexpr float pi = juce::MathConstants<float>::pi;
