#pragma once

#include <juce_core/juce_core.h>

// Number text from outside (state chunks, preset files, preferences, hosts) read as juce::String's own
// conversions read it, but with every step checked: JUCE's readers overflow an int on long exponents and on
// the most negative integer, which is undefined behaviour. Leading white space is skipped, the longest number
// at the start is read, and text that holds no number reads 0.

// "nan" and "inf" (any letter case, after an optional sign) give NaN and infinity, as JUCE's reader does; a
// value too large for a double gives an infinity of its sign, one too small gives zero. Callers that need a
// finite value check std::isfinite, so every out-of-range text takes the caller's fallback.
double parseDoubleText(const juce::String& text);

// An optional "-" and decimal digits; "+" or any other first character reads 0. Values beyond int's range
// saturate at its ends rather than wrapping.
int parseIntText(const juce::String& text);

// As a juce::var holding the text converts it: a non-zero integer, "true" or "yes" (any letter case).
bool parseBoolText(const juce::String& text);
