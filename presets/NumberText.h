#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// Number text from outside (state chunks, preset files, preferences, hosts) read as juce::String's own
// conversions read it, but with every step checked: JUCE's readers overflow an int on long exponents and on
// the most negative integer, which is undefined behaviour. Leading white space is skipped, the longest number
// at the start is read, and text that holds no number reads 0.

// "nan" and "inf" (any letter case, after an optional sign) give NaN and infinity, as JUCE's reader does; a
// value too large for a double gives an infinity of its sign, one too small gives zero. Callers that need a
// finite value check std::isfinite, so every out-of-range text takes the caller's fallback.
double parseDoubleText(const juce::String& text);

// Text that is a number and nothing else but white space around it (digits, and signs, points and exponent
// marks among them), read as parseDoubleText reads it, when that gives a finite value within float's range;
// else nothing. Preset values are read with it: text that merely starts with digits is no value.
std::optional<float> parseFiniteFloatText(const std::string& text);

// An optional "-" and decimal digits; "+" or any other first character reads 0. Values beyond int's range
// saturate at its ends rather than wrapping.
int parseIntText(const juce::String& text);

// As a juce::var holding the text converts it: a non-zero integer, "true" or "yes" (any letter case).
bool parseBoolText(const juce::String& text);
