#include "chains/DcBlocker.h"

#include "dsp/FilterFrequency.h"

#include <algorithm>
#include <cmath>

void DcBlocker::prepare(double newSampleRate) noexcept
{
    sampleRate = cmz::dsp::usableSampleRate(newSampleRate);
    constexpr double twoPi = 6.283185307179586;
    const double r = 1.0 - twoPi * (double)cutoffHz / sampleRate;
    coefficient = (float)std::clamp(r, 0.0, 0.999999);
}

void DcBlocker::process(float* samples, int numSamples) noexcept
{
    float x1 = previousInput;
    float y1 = previousOutput;
    const float r = coefficient;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float y = x - x1 + r * y1;
        samples[i] = y;
        x1 = x;
        y1 = y;
    }
    if (!std::isfinite(x1) || !std::isfinite(y1))
    {
        x1 = 0.0f;
        y1 = 0.0f;
    }
    previousInput = x1;
    previousOutput = y1;
}
