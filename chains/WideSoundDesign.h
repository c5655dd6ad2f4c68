/*
 * Holds the constexpr sound design that WideChain::applyDefaultSettings writes once after binding.
 * The ensemble and delay slots take tables of parameter and value pairs, already in parameter
 * units, which their two writers send as they stand. The Utility, Shifter, PhaserFlanger and EQ
 * Eight slots take records in their own units, and the matching writers convert them. Every record
 * is positional, so the column headings must follow the field order of the settings structs.
 */
#pragma once

#include "chains/ChorusEnsembleSlot.h"
#include "chains/DelaySlot.h"
#include "chains/EQEightSlotSettings.h"
#include "chains/PhaserFlangerSlotSettings.h"
#include "chains/ShifterSlotSettings.h"
#include "chains/UtilitySlotSettings.h"

#include <array>
#include <utility>

// The fixed sound design of the WIDE chain: one record per table-driven slot (records' own units, the writers
// convert) and the values its two fixed writers send (parameter units, in write order).
namespace wideSoundDesign
{
// clang-format off
// "wd_ens_cho_": "Ensemble", output 20 log10(2) dB.
constexpr std::array<std::pair<ChorusEnsembleSlot::Parameter, float>, 14> ensembleValues{{
    {ChorusEnsembleSlot::mode, 1.0f}, {ChorusEnsembleSlot::rate, 0.833096f}, {ChorusEnsembleSlot::amount, 66.6667f},
    {ChorusEnsembleSlot::hpEnable, 1.0f}, {ChorusEnsembleSlot::hpFreq, 187.8048f},
    {ChorusEnsembleSlot::output, 6.0206003f}, {ChorusEnsembleSlot::warmth, 0.0f}, {ChorusEnsembleSlot::dryWet, 100.0f},
    {ChorusEnsembleSlot::width, 100.0f}, {ChorusEnsembleSlot::feedback, 0.0f}, {ChorusEnsembleSlot::fbInvert, 0.0f},
    {ChorusEnsembleSlot::delayAuto, 0.0f}, {ChorusEnsembleSlot::delayMs, 0.0f}, {ChorusEnsembleSlot::tapCount, 0.0f}}};

// "wd_del_dly_": a plain 15 ms / 20 ms stereo delay, fully wet.
constexpr std::array<std::pair<DelaySlot::Parameter, float>, 10> delayValues{{
    {DelaySlot::stereoLink, 0.0f}, {DelaySlot::timeL, 15.0f}, {DelaySlot::timeR, 20.0f}, {DelaySlot::feedback, 0.0f},
    {DelaySlot::pingPong, 0.0f}, {DelaySlot::filterOn, 0.0f}, {DelaySlot::filterFreq, 1000.0f},
    {DelaySlot::filterWidth, 9.0f}, {DelaySlot::smoothing, 0.0f}, {DelaySlot::dryWet, 100.0f}}};

//                                      width mono   bassMono freq    gain       phaseL phaseR mute   dc     balance
constexpr UtilitySlotSettings neutralUtility{1.0f, false, false,   120.0f, 1.0f,      false, false, false, false, 0.0f};
// Identical to neutralUtility except for phaseL, which writeUtilitySettings sends as 1. It sits in
// the middle of the delay branch.
constexpr UtilitySlotSettings delUtil1      {1.0f, false, false,   120.0f, 1.0f,      true,  false, false, false, 0.0f};
// Gain and width of "wd_tr_util0_" are rewritten by the mapping on every chunk.
constexpr UtilitySlotSettings trUtil0       {1.0f, false, false,   120.0f, 0.891251f, false, false, false, false, 0.0f};
// Identical to neutralUtility except for width, which is 1.2 and goes through percent to become
// 120. This is the last Utility before the side shelf.
constexpr UtilitySlotSettings trUtil1       {1.2f, false, false,   120.0f, 1.0f,      false, false, false, false, 0.0f};

//                                  coarse spread      window     dryWet
constexpr ShifterSlotSettings sh0{0.0f,  10.799992f, 2.305464f, 1.0f};
// All four shifter records share coarse 0 and dryWet 1 and differ only in spread and window.
// processPiece averages their summed output.
constexpr ShifterSlotSettings sh1{0.0f,  10.000002f, 2.448242f, 1.0f};
constexpr ShifterSlotSettings sh2{0.0f,   9.111118f, 2.699659f, 1.0f};
constexpr ShifterSlotSettings sh3{0.0f,  12.0f,      2.0f,      1.0f};

//                                        mode amount     modFreq    phase notches flanger    doubler centre      spread fb    invert warmth dryWet
constexpr PhaserFlangerSlotSettings pf0{1,   0.055556f, 1.143721f, 0.0f, 4,      4.506769f, 80.0f,  899.99976f, 0.45f, 0.0f, false, 0.0f,  1.0f};
// pf1 differs from pf0 in amount, modFreq, flanger and invert. It runs on its own copy of the
// input, and the two outputs are averaged.
constexpr PhaserFlangerSlotSettings pf1{1,   0.079365f, 2.068283f, 0.0f, 4,      4.751991f, 80.0f,  899.99976f, 0.45f, 0.0f, true,  0.0f,  1.0f};

// Band types in the records' code: 0 "LC 48", 1 "LC 12", 3 "Peak", 5 "High Shelf", 6 "HC 12".
//                                  on     type  freq (Hz)   gain (dB)  q
constexpr EQEightSlotSettings dryEq{{{{false, 1,    121.1374f,  0.0f,     0.784609f},
                                      {true,  3,    200.0f,     0.0f,     0.707107f},
                                      {true,  3,    999.9998f,  0.0f,     0.707107f},
                                      {true,  5,   7260.485f,   2.381f,   1.341641f},
                                      {false, 3,    100.0f,     0.0f,     0.707107f},
                                      {false, 3,  10000.0f,     0.0f,     0.707107f},
                                      {false, 3,   5000.0f,     0.0f,     0.707107f},
                                      {false, 6,  18000.0f,     0.0f,     0.707107f}}},
                                    0, 0.0f, 1.0f, true};

// The shifter branch's EQ opens with an LC 48 on band 0, cuts about 8.6 dB and 7.1 dB with two
// peaks, and closes with an HC 12 near 5.5 kHz. By contrast, dryEq's only gain is a +2.381 dB high
// shelf. The trailing four fields match every EQ record here.
constexpr EQEightSlotSettings shEq{{{{true,  0,    123.7477f,  0.0f,     0.606488f},
                                     {true,  3,    146.7599f, -8.5537f,  1.28747f},
                                     {true,  3,   3592.7388f, -7.0661f,  1.28747f},
                                     {true,  5,  16674.713f,  -0.3719f,  0.707107f},
                                     {false, 3,    100.0f,     0.0f,     0.707107f},
                                     {false, 3,  10000.0f,     0.0f,     0.707107f},
                                     {false, 3,   5000.0f,     0.0f,     0.707107f},
                                     {true,  6,   5503.025f,   0.0f,     0.268342f}}},
                                   0, 0.0f, 1.0f, true};

// The ensemble branch's EQ follows the shEq layout: an LC 48 on band 0, two peak cuts, a slight
// high-shelf cut, and an HC 12 near 16.3 kHz on band 7.
constexpr EQEightSlotSettings ensEq{{{{true,  0,    121.1374f,  0.0f,     0.378266f},
                                      {true,  3,    156.4529f, -4.3388f,  2.389033f},
                                      {true,  3,   3996.8652f, -9.0496f,  0.707107f},
                                      {true,  5,  18478.258f,  -0.3297f,  0.707107f},
                                      {false, 3,    100.0f,     0.0f,     0.707107f},
                                      {false, 3,  10000.0f,     0.0f,     0.707107f},
                                      {false, 3,   5000.0f,     0.0f,     0.707107f},
                                      {true,  6,  16322.987f,   0.0f,     0.104385f}}},
                                    0, 0.0f, 1.0f, true};

// The delay branch's EQ has no HC band, and its only boost is the +4.0909 dB high shelf near 6
// kHz.
constexpr EQEightSlotSettings delEq{{{{true,  0,    149.9223f,  0.0f,     0.660844f},
                                      {true,  3,    200.0f,     0.0f,     0.707107f},
                                      {true,  3,   3996.8652f, -2.1074f,  0.707107f},
                                      {true,  5,   5992.8945f,  4.0909f,  0.707107f},
                                      {false, 3,    100.0f,     0.0f,     0.707107f},
                                      {false, 3,  10000.0f,     0.0f,     0.707107f},
                                      {false, 3,   5000.0f,     0.0f,     0.707107f},
                                      {false, 6,  18000.0f,     0.0f,     0.707107f}}},
                                    0, 0.0f, 1.0f, true};

// The flanger branch's EQ cuts about 10 dB with a peak near 3.1 kHz and closes with an HC 12 near
// 19.4 kHz at q 0.1.
constexpr EQEightSlotSettings pfEq{{{{true,  0,    137.6674f,  0.0f,     0.182365f},
                                     {true,  3,    200.0f,     0.0f,     0.707107f},
                                     {true,  3,   3094.6685f, -10.0413f, 0.707107f},
                                     {true,  5,  18478.258f,  -0.3297f,  0.707107f},
                                     {false, 3,    100.0f,     0.0f,     0.707107f},
                                     {false, 3,  10000.0f,     0.0f,     0.707107f},
                                     {false, 3,   5000.0f,     0.0f,     0.707107f},
                                     {true,  6,  19358.42f,    0.0f,     0.1f}}},
                                   0, 0.0f, 1.0f, true};
// clang-format on
} // namespace wideSoundDesign

// The WIDE chain's fixed writers: each sends its table above to its slot, in table order.
void writeEnsembleDefaults(const ChorusEnsembleSlot& slot) noexcept;
// Expects a bound slot; it is called from WideChain::applyDefaultSettings after bindParameters.
void writeDelayDefaults(const DelaySlot& slot) noexcept;
