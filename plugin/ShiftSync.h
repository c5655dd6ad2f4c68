#pragma once

#include <juce_core/juce_core.h>

// SHIFT's tempo-sync divisions and the pure conversions between a "shift" position (0..127, centre 64),
// a shift in Hz, a division index and a synced rate; plus the "ts_speed" <-> decay-time conversions.
struct ShiftSyncDivision
{
    const char* label;
    float beats; // length in quarter-note beats
};

int getNumShiftSyncDivisions();
const ShiftSyncDivision& getShiftSyncDivision(int index);

float shiftHzFromValue(float v);
bool isShiftCentred(float v);
float shiftValueFromHz(float hz);
int shiftSyncIndexFromValue(float v);
float shiftValueFromSyncIndex(int index, bool negative);
float computeShiftSyncRateHz(float v, double bpm);

// "ts_speed" is the transient shaper's release speed; the decay it shows is this constant over it.
constexpr float transientDecayConstantMs = 3953.5f;
float transientDecayMsFromSpeed(float speed);
float transientSpeedFromDecayMs(float ms);
juce::String formatTransientDecay(float speed);
