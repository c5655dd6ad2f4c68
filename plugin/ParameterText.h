#pragma once

#include <juce_core/juce_core.h>

// The value texts a host shows for WUMP's own parameters, and the reverse readers for typed text.
// Pure functions: any thread may call them.
namespace ParameterText
{
// The leading number of a typed text as JUCE reads it (blanks skipped, optional sign, 0 without a number);
// a text that reads as NaN or infinity, or overflows a float, gives the fallback instead.
float leadingNumberOr(const juce::String& text, float fallback);

juce::String macroPercent(float v, float fullScale);               // "17 %"
juce::String frequency(float v);                                   // "80 Hz", "437.4 Hz", "1.50 kHz"
juce::String fixed(float v, int decimals, const char* unitSuffix); // "3.0 dB"
juce::String signedDb(float v);                                    // "+3.0 dB", "0.0 dB", "-6.5 dB"
juce::String roundedPercent(float v);                              // "37 %"
juce::String shiftHz(float v);                                     // "OFF", "+95.2 Hz", "-1.00 kHz"
} // namespace ParameterText
