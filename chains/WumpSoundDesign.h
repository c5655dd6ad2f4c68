#pragma once

#include "chains/ChorusEnsembleSlotSettings.h"
#include "chains/DrumBussSlotSettings.h"
#include "chains/EQEightSlotSettings.h"
#include "chains/MacroWrite.h"
#include "chains/MultibandDynamicsSlotSettings.h"
#include "chains/OverdriveSlot.h"
#include "chains/SaturatorSlotSettings.h"
#include "chains/UtilitySlot.h"

#include <array>
#include <utility>

// The compression ratio of a gain-law slope k: 1 / (1 - |k|), within 1 to 1000; a slope of 0.999 or more
// in size is a limiter (1000). Not-a-number gives 1.
constexpr float ratioFromSlope(float slope) noexcept
{
    const float s = slope < 0.0f ? -slope : slope;
    if (!(s == s))
        return 1.0f;
    if (s >= 0.999f)
        return 1000.0f;
    const float ratio = 1.0f / (1.0f - s);
    return ratio < 1.0f ? 1.0f : (ratio > 1000.0f ? 1000.0f : ratio);
}

// The fixed sound design of the WUMP chain: one record per table-driven slot (records' own units, the
// writers convert), the values written directly, and the macro mapping.
namespace wumpSoundDesign
{
// Gains of the two EQs are written at 0.787402 of the record, and the macro scales them further.
constexpr float eqGainScale = 0.787402f;

// The three DrumBuss slots are written 6 dB louder than their records.
constexpr float drumBussOutputOffsetDb = 6.0f;

// Bands 5 to 8 of both EQs: off, at the module's own resting places.
constexpr EQEightBandSettings restingBand(float freq, std::int32_t type = 3)
{
    return {false, type, freq, 0.0f, 0.707107f};
}

// clang-format off
//                                   on     type  freq (Hz)   gain (dB)  q
constexpr EQEightSlotSettings r1Eq0{{{{false, 1,   121.1374f,   0.0f,     0.784609f},
                                      {false, 3,   296.5838f,  -3.3471f,  1.091796f},
                                      {true,  3,  2609.4194f,  -5.3306f,  1.091796f},
                                      {true,  5,  4170.971f,   -5.0826f,  0.707107f},
                                      restingBand(100.0f), restingBand(10000.0f), restingBand(5000.0f),
                                      restingBand(18000.0f, 6)}},
                                    0, 0.0f, eqGainScale, true};

constexpr EQEightSlotSettings r2Eq0{{{{false, 1,   121.1374f,   0.0f,     0.784609f},
                                      {true,  3,   302.9745f,  -3.3471f,  1.091796f},
                                      {true,  3,  5742.7373f,  -2.8512f,  1.137733f},
                                      {true,  5, 18478.258f,   -0.3297f,  0.707107f},
                                      restingBand(100.0f), restingBand(10000.0f), restingBand(5000.0f),
                                      restingBand(18000.0f, 6)}},
                                    0, 0.0f, eqGainScale, true};

//                                     comp   drive      dist crunch damp      trans  freq   boom  decay audition trim  out   dryWet     mode
constexpr DrumBussSlotSettings r1Drum0{false, 0.396825f, 1,   0.0f,  20000.0f, -1.0f, 50.0f, 0.0f, 0.0f, false,   1.0f, 1.0f, 0.393701f, 1};
constexpr DrumBussSlotSettings r1Drum1{false, 0.253968f, 1,   0.0f,  20000.0f,  0.0f, 50.0f, 0.0f, 0.0f, false,   1.0f, 1.0f, 0.393701f, 1};
constexpr DrumBussSlotSettings r2Drum0{false, 0.246032f, 1,   0.0f,  20000.0f, -1.0f, 50.0f, 0.0f, 1.0f, false,   1.0f, 1.0f, 0.393701f, 1};

//                                         belowThr belowRatio aboveThr aboveRatio attack  release  inputDb outputDb
constexpr MultibandDynamicsBandSettings rankBandLow {-40.75f, 4.17f,     -33.75f, 66.7f,     47.85f, 282.36f, 5.2f,   10.3f};
constexpr MultibandDynamicsBandSettings rankBandMid {-41.75f, 4.17f,     -30.25f, 66.7f,     22.36f, 282.36f, 5.2f,    5.7f};
constexpr MultibandDynamicsBandSettings rankBandHigh{-40.75f, 4.17f,     -35.5f,  1000.0f,   13.47f, 131.95f, 5.2f,   10.3f};

//                                               crossLow crossHigh amount  time    output  det softKnee
constexpr MultibandDynamicsSlotSettings r1Mbd2{ 88.28f,  2500.0f,  39.37f, 100.0f,  0.0f,  1,  true, rankBandLow, rankBandMid, rankBandHigh};
constexpr MultibandDynamicsSlotSettings r2Mbd0{ 88.28f,  2500.0f,  19.69f, 100.0f,  4.95f, 1,  true, rankBandLow, rankBandMid, rankBandHigh};

//                                  drive       curve colorOn colorFreq   colorWidth output      dryWet
constexpr SaturatorSlotSettings r1Sat0{ 9.319992f, 1,    true,   999.9999f, 0.3f,      -9.365715f, 0.787402f};
constexpr SaturatorSlotSettings r1Sat1{10.039993f, 1,    true,   999.9999f, 0.3f,     -10.0f,      0.787402f};
constexpr SaturatorSlotSettings r2Sat0{10.137146f, 1,    true,   999.9999f, 0.3f,      -8.285715f, 0.787402f};
constexpr SaturatorSlotSettings r2Sat1{ 3.0f,      1,    true,   999.9999f, 0.3f,      -1.428574f, 0.787402f};

//                                       mode rate       amount     fb    fbInv  delayMs taps hp    hpFreq      width warmth output dryWet
constexpr ChorusEnsembleSlotSettings r2Chr0{0,   1.661463f, 0.626984f, 0.0f, false, 0.0f,   1,   true, 112.44102f, 1.0f, 1.0f,  1.0f,  0.07874f};

// "util_", written directly in this order; the gain is 20 log10(0.58047).
constexpr std::array<std::pair<UtilitySlot::Parameter, float>, 13> utilityValues{{
    {UtilitySlot::phaseL, 0.0f}, {UtilitySlot::phaseR, 0.0f}, {UtilitySlot::channelMode, 0.0f},
    {UtilitySlot::width, 100.0f}, {UtilitySlot::midSideMode, 0.0f}, {UtilitySlot::midSide, 0.0f},
    {UtilitySlot::mono, 0.0f}, {UtilitySlot::bassMono, 0.0f}, {UtilitySlot::bassMonoFreq, 120.0f},
    {UtilitySlot::gain, -4.724404f}, {UtilitySlot::balance, 0.0f}, {UtilitySlot::mute, 0.0f},
    {UtilitySlot::dc, 0.0f}}};

// "r1_od0_", written directly in this order.
constexpr std::array<std::pair<OverdriveSlot::Parameter, float>, 6> overdriveValues{{
    {OverdriveSlot::drive, 9.523809f}, {OverdriveSlot::tone, 50.0f}, {OverdriveSlot::dynamics, 0.0f},
    {OverdriveSlot::bpFreq, 1063.0449f}, {OverdriveSlot::bpBw, 9.0f}, {OverdriveSlot::dryWet, 7.874016f}}};

// What the macro writes, in this order, at position b: valueAtFull x b. The two EQs' band gains follow.
constexpr std::array<MacroWrite, 12> macroWrites{{
    {"util_",     "gain",   -6.0f},
    {"r1_sat0_",  "dryWet", 100.0f},
    {"r1_od0_",   "dryWet",  10.0f},
    {"r1_drum0_", "dryWet",  50.0f},
    {"r1_mbd2_",  "amount",  50.0f},
    {"r1_sat1_",  "dryWet", 100.0f},
    {"r1_drum1_", "dryWet",  50.0f},
    {"r2_chr0_",  "dryWet",  10.0f},
    {"r2_sat0_",  "dryWet", 100.0f},
    {"r2_drum0_", "dryWet",  50.0f},
    {"r2_mbd0_",  "amount",  25.0f},
    {"r2_sat1_",  "dryWet", 100.0f}}};
// clang-format on
} // namespace wumpSoundDesign

// The first multiband dynamics of the first rank. Its ratios come from gain-law slopes: -0.43 below the
// thresholds, 0 above them.
// clang-format off
constexpr MultibandDynamicsSlotSettings wumpR1Mbd1Settings{
    //  crossLow crossHigh amount time   output  det softKnee
    200.0f, 2000.0f, 78.7f, 100.0f, -6.857f, 1, true,
    //  belowThr belowRatio             aboveThr aboveRatio          attack  release inputDb outputDb
    {-80.0f, ratioFromSlope(-0.43f), -21.75f, ratioFromSlope(0.0f), 156.0f, 364.0f, 6.0f, 0.0f},
    {-80.0f, ratioFromSlope(-0.43f), -23.25f, ratioFromSlope(0.0f), 102.0f, 282.0f, 6.0f, 0.0f},
    {-80.0f, ratioFromSlope(-0.43f), -22.0f,  ratioFromSlope(0.0f),  79.0f, 219.0f, 6.0f, 0.0f}};
// clang-format on
