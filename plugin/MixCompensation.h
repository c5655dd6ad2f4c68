#pragma once

#include <cmath>

// How much the dry/wet mix is lifted so that mixing two partly decorrelated signals keeps the energy an
// energy-weighted blend would have. Ed, Ew and Ec are the dry energy, the wet energy and their cross term
// over one chunk; w is the wet share 0..1. Never below 1 (the mix is only lifted), never above 2.
inline float mixCompensationTarget(double ed, double ew, double ec, double w) noexcept
{
    const double eMix = (1.0 - w) * (1.0 - w) * ed + w * w * ew + 2.0 * w * (1.0 - w) * ec;
    const double eRef = (1.0 - w) * ed + w * ew;
    if (!(eMix > 1.0e-12 && eRef > 1.0e-12))
        return 1.0f;
    const float r = (float)std::sqrt(eRef / eMix);
    return r < 1.0f ? 1.0f : (r < 2.0f ? r : 2.0f);
}
