/*
 * Rounds g, and a built from the float k and the double g, to float once each, so both keep the
 * accuracy of the double-precision tangent.
 */
#include "dsp/filters/TptCoefficients.h"

#include "dsp/filters/FilterFrequency.h"

#include <cmath>

namespace cmz::dsp
{
void TptCoefficients::setButterworth(double sampleRate, float cutoffHz) noexcept
{
    const double rate = usableSampleRate(sampleRate);
    const double hz = static_cast<double>(clampFilterFrequency(cutoffHz, rate));
    const double gd = std::tan(3.141592653589793238 * hz / rate);
    g = static_cast<float>(gd);
    k = 1.4142135f;
    a = static_cast<float>(1.0 / (1.0 + static_cast<double>(k) * gd + gd * gd));
}
} // namespace cmz::dsp
