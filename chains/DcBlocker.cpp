/*
 * Computes the DC blocker's coefficient and runs its per-sample recursion on one channel, or on
 * two channels in the lanes of one register; both paths start from the per-object states and store
 * them back afterwards.
 */
#include "chains/DcBlocker.h"

#include "dsp/filters/FilterFrequency.h"
#include "dsp/lanes/Float4.h"

#include <algorithm>
#include <cmath>

void DcBlocker::prepare(double newSampleRate) noexcept
{
    sampleRate = cmz::dsp::usableSampleRate(newSampleRate);
    constexpr double twoPi = 6.283185307179586;
    // At 44100 with the 5 Hz cutoff, r = 1 - 31.416 / 44100, about 0.99929; the clamp holds r at 0
    // when the rate is below 2 pi x cutoff, and just under 1 so the pole stays inside the unit
    // circle.
    const double r = 1.0 - twoPi * (double)cutoffHz / sampleRate;
    coefficient = (float)std::clamp(r, 0.0, 0.999999);
}

namespace
{
// One step of the blocker for a float, or for a channel in each lane.
template <typename T> inline T blockerStep(T x, T& x1, T& y1, T r) noexcept
{
    // A constant input of 1 gives 1, then r, r squared and so on, so any DC offset decays away.
    const T y = x - x1 + r * y1;
    x1 = x;
    y1 = y;
    return y;
}
} // namespace

void DcBlocker::keepStates(float x1, float y1) noexcept
{
    const bool finite = std::isfinite(x1) && std::isfinite(y1);
    previousInput = finite ? x1 : 0.0f;
    previousOutput = finite ? y1 : 0.0f;
}

void DcBlocker::process(float* samples, int numSamples) noexcept
{
    float x1 = previousInput;
    float y1 = previousOutput;
    const float r = coefficient;
    for (int i = 0; i < numSamples; ++i)
        samples[i] = blockerStep(samples[i], x1, y1, r);
    keepStates(x1, y1);
}

void DcBlocker::processPair(DcBlocker& left, DcBlocker& right, float* leftSamples, float* rightSamples,
                            int numSamples) noexcept
{
    using cmz::dsp::Float4;
    Float4 x1 = Float4::lanes(left.previousInput, right.previousInput);
    Float4 y1 = Float4::lanes(left.previousOutput, right.previousOutput);
    const Float4 r = Float4::lanes(left.coefficient, right.coefficient);
    for (int i = 0; i < numSamples; ++i)
    {
        const Float4 y = blockerStep(Float4::lanes(leftSamples[i], rightSamples[i]), x1, y1, r);
        leftSamples[i] = y.lane0();
        rightSamples[i] = y.lane1();
    }
    left.keepStates(x1.lane0(), y1.lane0());
    right.keepStates(x1.lane1(), y1.lane1());
}
