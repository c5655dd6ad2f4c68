#pragma once

#include "chains/DynamicTubeSlot.h"
#include "chains/EQEightSlotSettings.h"
#include "chains/ErosionSlotSettings.h"
#include "chains/NoiseVocoderSlot.h"
#include "chains/ReduxSlot.h"
#include "chains/SaturatorSlot.h"
#include "chains/UtilitySlotSettings.h"

#include <array>
#include <utility>

// The fixed sound design of the FUZZ chain: one record per table-driven slot (records' own units, the writers
// convert), the values its fixed writers send (parameter units, in write order) and its macro mapping.
namespace fuzzSoundDesign
{
// The c2 erosion amount at "buzz" b (0 to 1): restAmount + amountSwing x b^2, the table value at 0 and 100 at
// full macro.
constexpr float restAmount = 36.436646f;
constexpr float amountSwing = 63.563354f;

// clang-format off
// "bz_c0_voc_": "width" is held at 100 by its range, "rangeLo" and "rangeHi" snap to their steps.
constexpr std::array<std::pair<NoiseVocoderSlot::Parameter, float>, 8> vocoderValues{{
    {NoiseVocoderSlot::bands, 3.0f}, {NoiseVocoderSlot::rangeLo, 20.000002f}, {NoiseVocoderSlot::rangeHi, 17999.996f},
    {NoiseVocoderSlot::width, 200.0f}, {NoiseVocoderSlot::attack, 1.0f}, {NoiseVocoderSlot::release, 10.0f},
    {NoiseVocoderSlot::output, 7.0f}, {NoiseVocoderSlot::dryWet, 100.0f}}};

// "bz_c2_redux_": the rate is held at the range's top, 27000.
constexpr std::array<std::pair<ReduxSlot::Parameter, float>, 9> reduxValues{{
    {ReduxSlot::rate, 40000.0f}, {ReduxSlot::jitter, 0.0f}, {ReduxSlot::bits, 5.0f}, {ReduxSlot::shape, 100.0f},
    {ReduxSlot::dcShift, 0.0f}, {ReduxSlot::preOn, 0.0f}, {ReduxSlot::postOn, 0.0f}, {ReduxSlot::postOct, 0.0f},
    {ReduxSlot::dryWet, 100.0f}}};

// "bz_c2_sat_": curve 5 is "Digital Clip", post clip 2 "Hard Clip".
constexpr std::array<std::pair<SaturatorSlot::Parameter, float>, 17> saturatorValues{{
    {SaturatorSlot::drive, 36.0f}, {SaturatorSlot::curve, 5.0f}, {SaturatorSlot::output, -9.142857f},
    {SaturatorSlot::dryWet, 100.0f}, {SaturatorSlot::postClip, 2.0f}, {SaturatorSlot::colorOn, 1.0f},
    {SaturatorSlot::colorFreq, 67.42303f}, {SaturatorSlot::colorWidth, 100.0f}, {SaturatorSlot::bassThresh, -50.0f},
    {SaturatorSlot::amtLo, 0.0f}, {SaturatorSlot::amtHi, 7.7f}, {SaturatorSlot::wsDrive, 100.0f},
    {SaturatorSlot::wsLinear, 50.0f}, {SaturatorSlot::wsCurve, 0.0f}, {SaturatorSlot::wsDepth, 0.0f},
    {SaturatorSlot::wsDamp, 0.0f}, {SaturatorSlot::wsPeriod, 0.0f}}};

// "bz_c3_tube_": model 1 is "B".
constexpr std::array<std::pair<DynamicTubeSlot::Parameter, float>, 9> tubeValues{{
    {DynamicTubeSlot::tubeModel, 1.0f}, {DynamicTubeSlot::drive, 1.0f}, {DynamicTubeSlot::bias, 100.0f},
    {DynamicTubeSlot::tone, 0.968254f}, {DynamicTubeSlot::envelope, 0.0f}, {DynamicTubeSlot::attack, 5.0f},
    {DynamicTubeSlot::release, 35.0f}, {DynamicTubeSlot::output, 0.0f}, {DynamicTubeSlot::dryWet, 100.0f}}};

//                                                 noise freq (Hz)    amount      filterWidth
constexpr ErosionSlotSettings c2ErosionSettings   {1,    3950.9172f, restAmount, 2.5f};
constexpr ErosionSlotSettings c3InnerErosionSettings{1,  8181.1377f, 0.0f,       1.895852f};

//                                             width mono   bassMono freq    gain  phaseL phaseR mute   dc     balance
constexpr UtilitySlotSettings c0UtilSettings{1.0f, false, false,   120.0f, 1.0f, true,  true,  false, false, 0.0f};
constexpr UtilitySlotSettings c2UtilSettings{1.0f, false, false,   120.0f, 1.0f, false, false, false, false, 0.0f};

// Band types in the records' code: 0 "LC 48", 1 "LC 12", 3 "Peak", 5 "High Shelf", 6 "HC 12".
//                                       on     type  freq (Hz)   gain (dB)  q
constexpr EQEightSlotSettings c0EqSettings{{{{true,  1,   1347.477f,   0.0f,     0.510819f},
                                             {true,  3,    200.0f,     0.0f,     0.707107f},
                                             {true,  3,   4740.127f,   2.1074f,  0.707107f},
                                             {true,  5,  18478.258f,  -0.3297f,  0.707107f},
                                             {false, 3,    100.0f,     0.0f,     0.707107f},
                                             {false, 3,  10000.0f,     0.0f,     0.707107f},
                                             {false, 3,   5000.0f,     0.0f,     0.707107f},
                                             {true,  6,  19775.56f,    0.0f,     0.1f}}},
                                           0, 0.0f, 1.0f, true};

constexpr EQEightSlotSettings c2EqSettings{{{{true,  1,   2447.7524f,  0.0f,     0.784609f},
                                             {true,  0,    695.8232f,  0.0f,     0.362375f},
                                             {true,  3,   3912.5579f, -7.8099f,  0.707107f},
                                             {true,  5,  18478.258f,  -0.3297f,  0.707107f},
                                             {false, 3,    100.0f,     0.0f,     0.707107f},
                                             {false, 3,  10000.0f,     0.0f,     0.707107f},
                                             {false, 3,   5000.0f,     0.0f,     0.707107f},
                                             {true,  6,  20636.986f,   0.0f,     0.1f}}},
                                           0, 0.0f, 1.0f, true};

constexpr EQEightSlotSettings c3Eq0Settings{{{{true,  0,    284.2038f,  0.0f,     0.720073f},
                                              {true,  3,    200.0f,     0.0f,     0.707107f},
                                              {true,  3,    999.9998f,  0.0f,     0.707107f},
                                              {true,  5,  18478.258f,  -0.3297f,  0.707107f},
                                              {false, 3,    100.0f,     0.0f,     0.707107f},
                                              {false, 3,  10000.0f,     0.0f,     0.707107f},
                                              {false, 3,   5000.0f,     0.0f,     0.707107f},
                                              {false, 6,  18000.0f,     0.0f,     0.707107f}}},
                                            0, 0.0f, 1.0f, true};

constexpr EQEightSlotSettings c3Eq1Settings{{{{true,  1,    958.0334f,  0.0f,     0.720073f},
                                              {true,  3,    200.0f,     0.0f,     0.707107f},
                                              {true,  3,    999.9998f,  0.0f,     0.707107f},
                                              {true,  5,  18478.258f,  -0.3297f,  0.707107f},
                                              {false, 3,    100.0f,     0.0f,     0.707107f},
                                              {false, 3,  10000.0f,     0.0f,     0.707107f},
                                              {false, 3,   5000.0f,     0.0f,     0.707107f},
                                              {false, 6,  18000.0f,     0.0f,     0.707107f}}},
                                            0, 0.0f, 1.0f, true};
// clang-format on
} // namespace fuzzSoundDesign

// The FUZZ chain's fixed writers: each sends its table above to its slot, in table order.
void writeNoiseVocoderDefaults(const NoiseVocoderSlot& slot) noexcept;
void writeReduxDefaults(const ReduxSlot& slot) noexcept;
void writeFuzzSaturatorDefaults(const SaturatorSlot& slot) noexcept;
void writeDynamicTubeDefaults(const DynamicTubeSlot& slot) noexcept;
