#include "dsp/primitives/Lfo.h"

#include "dsp/filters/FilterFrequency.h"
#include "dsp/primitives/Xorshift.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cmz::dsp
{
namespace
{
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
    if (!(hz == cachedWanderHz && fs == cachedWanderRate))
    {
        // One oscillator period of smoothing, but at least 10 ms.
        const double period = fs / std::max(rate, 0.0001);
        cachedWanderCoefficient = static_cast<float>(std::exp(-1.0 / std::max(period, 0.01 * fs)));
        cachedWanderHz = hz;
        cachedWanderRate = fs;
    }
    wanderCoefficient = cachedWanderCoefficient;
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

// value() for a shape known at compile time; the random shapes go through value() itself.
template <int fixedShape> void Lfo::nextBlockOf(float* out, int n) noexcept
{
    if constexpr (fixedShape < 0)
    {
        for (int i = 0; i < n; ++i)
        {
            out[i] = value();
            advancePhase();
        }
    }
    else
    {
        double at = phase;
        const double step = increment;
        for (int i = 0; i < n; ++i)
        {
            const float p = static_cast<float>(at);
            if constexpr (fixedShape == sine)
                out[i] = p; // the sines follow, four at a time
            else if constexpr (fixedShape == triangle)
                out[i] = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
            else if constexpr (fixedShape == ramp)
                out[i] = 2.0f * p - 1.0f;
            else
                out[i] = p < 0.5f ? 1.0f : -1.0f;
            at = nextPhase(at, step);
        }
        phase = at;
        if constexpr (fixedShape == sine)
            FastMath::sinTwoPiInPlace(out, n);
    }
}

void Lfo::nextBlock(float* out, int n) noexcept
{
    switch (shape)
    {
    case sine:
        nextBlockOf<sine>(out, n);
        break;
    case triangle:
        nextBlockOf<triangle>(out, n);
        break;
    case ramp:
        nextBlockOf<ramp>(out, n);
        break;
    case square:
        nextBlockOf<square>(out, n);
        break;
    default:
        nextBlockOf<-1>(out, n);
        break;
    }
}

void Lfo::nextBlock(float* out, int n, bool heard) noexcept
{
    if (heard)
    {
        nextBlock(out, n);
        return;
    }
    advanceBlock(n);
    std::fill(out, out + n, 0.0f);
}

void Lfo::advanceBlock(int n) noexcept
{
    if (shape == wander)
        for (int i = 0; i < n; ++i)
            advance();
    else
    {
        double at = phase;
        const double step = increment;
        for (int i = 0; i < n; ++i)
            at = nextPhase(at, step);
        phase = at;
    }
}

bool Lfo::inStepWith(const Lfo& other) const noexcept
{
    const auto same = [](const auto& a, const auto& b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; };
    return same(sampleRate, other.sampleRate) && same(phase, other.phase) && same(increment, other.increment) &&
           same(rateHz, other.rateHz) && shape == other.shape && same(heldValue, other.heldValue) &&
           same(wanderValue, other.wanderValue) && same(wanderTarget, other.wanderTarget) &&
           same(wanderCoefficient, other.wanderCoefficient) && rngState == other.rngState;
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
