#include "dsp/Lfo.h"

#include "dsp/FilterFrequency.h"

#include <algorithm>
#include <cmath>

namespace cmz::dsp
{
namespace
{
std::uint32_t xorshift(std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// 24 random bits onto -1 .. below 1.
float bipolar(std::uint32_t r) noexcept
{
    return static_cast<float>(r & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
}
} // namespace

void Lfo::prepare(double newSampleRate) noexcept
{
    sampleRate = usableSampleRate(newSampleRate);
    setRate(rateHz);
}

void Lfo::setRate(float hz) noexcept
{
    rateHz = hz;
    const double rate = std::isfinite(hz) ? static_cast<double>(hz) : 0.0;
    const double fs = usableSampleRate(sampleRate);
    increment = rate / fs;
    // One oscillator period of smoothing, but at least 10 ms.
    const double period = fs / std::max(rate, 0.0001);
    wanderCoefficient = static_cast<float>(std::exp(-1.0 / std::max(period, 0.01 * fs)));
}

void Lfo::reset(double startPhase, std::uint32_t seed) noexcept
{
    setPhase(static_cast<float>(startPhase));
    heldValue = 0.0f;
    wanderValue = 0.0f;
    wanderTarget = 0.0f;
    rngState = seed != 0 ? seed : defaultSeed;
}

void Lfo::setPhase(float x) noexcept
{
    if (!(x > 0.0f)) // negative or not a number
    {
        phase = 0.0;
        return;
    }
    double p = static_cast<double>(x);
    if (p >= 1.0)
        p -= std::floor(p);
    phase = (p >= 0.0 && p < 1.0) ? p : 0.0;
}

// advancePhase's rare cases: the first step from an exact 0, and the wrap at the end of a cycle.
void Lfo::wrapPhase() noexcept
{
    // The first step away from an exact 0 (just after a reset) starts a cycle of its own.
    bool draw = phase == 0.0 && increment > 0.0;
    double sum = phase + increment;
    if (!(sum >= 0.0 && sum < 1.0))
    {
        // A floor wrap, so increments of a whole cycle or more (or negative ones) stay in range.
        sum -= std::floor(sum);
        if (!(sum >= 0.0 && sum < 1.0))
            sum = 0.0;
        draw = true;
    }
    phase = sum;
    if (draw)
        drawRandomValues();
}

void Lfo::drawRandomValues() noexcept
{
    if (rngState == 0) // xorshift would stay at 0 for ever
        rngState = defaultSeed;
    const std::uint32_t r1 = xorshift(rngState);
    const std::uint32_t r2 = xorshift(r1);
    rngState = r2;
    heldValue = bipolar(r1);
    wanderTarget = bipolar(r2);
}
} // namespace cmz::dsp
