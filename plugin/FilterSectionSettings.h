#pragma once

#include "plugin/BellPair.h"
#include "plugin/HpLpFilterBank.h"

// The values of one filter section for one block. The defaults are the fallbacks of a section whose
// parameters are missing: everything off but the switch, which counts as on.
struct FilterSectionSettings
{
    float hpHz = 20.0f;
    float lpHz = 20000.0f;
    int hpSlope = HpLpFilterBank::slope12;
    int lpSlope = HpLpFilterBank::slope12;
    float hpResonance = 0.70710677f;
    float lpResonance = 0.70710677f;
    float hpShelfDb = -6.0f;
    float lpShelfDb = -6.0f;
    BellPair::Band bell1;
    BellPair::Band bell2;
    bool enabled = true;
};
