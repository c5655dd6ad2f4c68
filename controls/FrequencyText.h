#pragma once

#include <juce_core/juce_core.h>

// "1.5 kHz", "2 kHz", "440 Hz": how every frequency of the editor is shown. From 1000 Hz up the value is
// in kHz with at most two decimals and no trailing zeros; below, in whole hertz.
juce::String formatFrequency(double hz);

// Reads a typed frequency: "1.5k", "1,5 kHz" (a comma is a decimal point), "1500hz", "1500". Unit letters
// are dropped wherever they stand, so "1k5" reads as 15 kHz. Text that names no frequency above 0 gives the
// fallback, which callers pass as the current value so that nothing changes.
float parseFrequencyText(const juce::String& text, float fallback);
