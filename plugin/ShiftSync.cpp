/*
 * Maps the 0..127 shift position to a signed shift of up to ±1000 Hz and to the tempo-sync
 * divisions. The distance from the centre picks the division, and the side of the centre picks the
 * sign. The synced rate comes from the division's beat length and the host tempo. Transient speed
 * and decay time are reciprocals through one constant.
 */
#include "plugin/ShiftSync.h"

#include <cmath>

namespace
{
// Longest to shortest, grouped per note value as dotted, straight, triplet: the order the "shift"
// position walks through away from the centre.
constexpr ShiftSyncDivision shiftSyncDivisions[] = {
    {"4 BAR", 16.0f},      {"2 BAR", 8.0f},         {"1 BAR", 4.0f},        {"1/2.", 3.0f},
    {"1/2", 2.0f},         {"1/2T", 4.0f / 3.0f},   {"1/4.", 1.5f},         {"1/4", 1.0f},
    {"1/4T", 2.0f / 3.0f}, {"1/8.", 0.75f},         {"1/8", 0.5f},          {"1/8T", 1.0f / 3.0f},
    {"1/16.", 0.375f},     {"1/16", 0.25f},         {"1/16T", 1.0f / 6.0f}, {"1/32.", 0.1875f},
    {"1/32", 0.125f},      {"1/32T", 1.0f / 12.0f}, {"1/64", 0.0625f},
};

constexpr int numDivisions = (int)(sizeof(shiftSyncDivisions) / sizeof(shiftSyncDivisions[0]));
static_assert(numDivisions == 19);

constexpr float centre = 64.0f;
// Positions 1 and 127 sit 63 from the centre and mark ±1000 Hz; position 0 clamps to -1000 Hz.
constexpr float halfSpan = 63.0f;
constexpr float maxShiftHz = 1000.0f;
} // namespace

int getNumShiftSyncDivisions()
{
    return numDivisions;
}

const ShiftSyncDivision& getShiftSyncDivision(int index)
{
    return shiftSyncDivisions[juce::jlimit(0, numDivisions - 1, index)];
}

float shiftHzFromValue(float v)
{
    // Example: v = 95.5 gives 31.5 / 63 = 0.5, which is +500 Hz.
    return juce::jlimit(-1.0f, 1.0f, (v - centre) / halfSpan) * maxShiftHz;
}

bool isShiftCentred(float v)
{
    // Within 0.5 Hz of zero counts as centred, which covers positions from about 63.97 to 64.03.
    return std::abs(shiftHzFromValue(v)) < 0.5f;
}

float shiftValueFromHz(float hz)
{
    return juce::jlimit(0.0f, 127.0f, juce::jlimit(-1.0f, 1.0f, hz / maxShiftHz) * halfSpan + centre);
}

int shiftSyncIndexFromValue(float v)
{
    // Example: v = 100 gives d = 36 / 63 ≈ 0.571, and 0.571 × 19 ≈ 10.86 gives index 10, "1/8".
    // Positions the same distance either side of the centre give the same index.
    const float d = std::abs(v - centre) / halfSpan;
    // NaN fails this test and gives index 0.
    if (!(d >= 0.0f))
        return 0;
    // At d = 1 the product is 19, which jlimit brings back to the last index, 18. The cap at 1
    // handles position 0, where d ≈ 1.016.
    return juce::jlimit(0, numDivisions - 1, (int)(std::min(d, 1.0f) * (float)numDivisions));
}

float shiftValueFromSyncIndex(int index, bool negative)
{
    // The position is placed mid-slot so that shiftSyncIndexFromValue reads the same index back.
    // For example, index 10 gives x = 10.5 / 19 × 63 ≈ 34.8.
    const float x = ((float)juce::jlimit(0, numDivisions - 1, index) + 0.5f) / (float)numDivisions * halfSpan;
    return negative ? centre - x : centre + x;
}

float computeShiftSyncRateHz(float v, double bpm)
{
    if (isShiftCentred(v))
        return 0.0f;
    const double beats = (double)getShiftSyncDivision(shiftSyncIndexFromValue(v)).beats;
    // The rate is divisions per second: at 120 BPM, "1/4" (1 beat) gives 2 Hz and "4 BAR" (16
    // beats) gives 0.125 Hz.
    const double rate = bpm / 60.0 / beats;
    return (float)(v < centre ? -rate : rate);
}

float transientDecayMsFromSpeed(float speed)
{
    // Speeds below 1 count as 1, so the decay never exceeds 3953.5 ms.
    return transientDecayConstantMs / std::max(speed, 1.0f);
}

float transientSpeedFromDecayMs(float ms)
{
    // Times are clamped to 7..200 ms first, so the speed stays within about 19.8..564.8.
    return transientDecayConstantMs / juce::jlimit(7.0f, 200.0f, ms);
}

juce::String formatTransientDecay(float speed)
{
    const float ms = transientDecayMsFromSpeed(speed);
    // Floor to hundredths; the small offset keeps a time that float leaves just under a hundredth
    // from showing one hundredth low.
    const double shown = std::floor((double)ms * 100.0 + 0.001) / 100.0;
    return juce::String(shown, 2) + " ms";
}
