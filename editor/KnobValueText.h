#pragma once

#include <juce_core/juce_core.h>

// The value texts and typed-value readers that the editor gives its IN, OUT, DECAY and SHIFT knobs. Pure
// functions: the editor passes in whether SHIFT is synced to the tempo ("shift_sync" above 0.5).

// One decimal and " dB", no plus sign: "6.0 dB", "-12.3 dB".
juce::String formatGainDb(double value);

// "OFF" within half a hertz of the centre; otherwise a sign and the tempo division (synced) or the shift in
// Hz or kHz (free): "+1/2", "-250 Hz", "+1.5 kHz".
juce::String formatShiftValue(double value, bool synced);

// A typed SHIFT text to a "shift" position: "off" or nothing gives 64; synced, a division name with an optional
// sign; free, a frequency with optional "hz", "khz" or a trailing "k". A typed frequency that is not 0 never
// reads as "OFF".
double parseShiftText(const juce::String& text, bool synced);

// A typed decay time (an optional "ms") to a "ts_speed" value; nothing typed gives the default 100.
double parseDecayText(const juce::String& text);
