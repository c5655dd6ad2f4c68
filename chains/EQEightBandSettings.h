#pragma once

#include <cstdint>

// One EQEight band of a slot's fixed sound design. The type uses the records' own code, in which the
// two low cuts are swapped against the module's choice list: 0 "LC 48", 1 "LC 12", 2 "Low Shelf",
// 3 "Peak", 4 "Notch", 5 "High Shelf", 6 "HC 12", 7 "HC 48". The writer converts.
struct EQEightBandSettings
{
    bool on = false;
    std::int32_t type = 3;
    float freq = 1000.0f; // Hz
    float gain = 0.0f;    // dB, before the slot's gainScale
    float q = 0.707107f;
};
