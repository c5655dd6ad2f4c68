#pragma once

#include "dsp/primitives/FastMath.h"

#include <cstdint>
#include <limits>

namespace cmz::dsp
{
// A low-frequency oscillator with six shapes. The two random shapes draw new values from a
// xorshift generator once per cycle; the same seed gives the same sequence.
class Lfo
{
public:
    enum Shape : int
    {
        sine = 0,
        triangle = 1,
        ramp = 2,
        square = 3,
        sampleAndHold = 4,
        wander = 5
    };

    static constexpr std::uint32_t defaultSeed = 0xcafebabeu;

    // Stores the rate (44100 when unusable) and derives increment and wanderCoefficient from rateHz.
    void prepare(double newSampleRate) noexcept;

    // Stores a new rate and derives increment and wanderCoefficient from it. A rate that is not
    // finite counts as 0 Hz.
    void setRate(float hz) noexcept;

    // Back to a start: the given phase, held and wander values 0, the generator seeded (a seed of 0,
    // from which xorshift would never move, is replaced by the default seed).
    void reset(double startPhase = 0.0, std::uint32_t seed = defaultSeed) noexcept;

    // The current output in -1..1, without advancing (the wander shape moves its glide one step).
    // Inline, with advancePhase: oscillators step every sample.
    float value() noexcept
    {
        const float p = static_cast<float>(phase);
        switch (shape)
        {
        case sine:
            return FastMath::sinTwoPi(p);
        case triangle:
            return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        case ramp:
            return 2.0f * p - 1.0f;
        case square:
            return p < 0.5f ? 1.0f : -1.0f;
        case sampleAndHold:
            return heldValue;
        case wander:
            wanderValue = (1.0f - wanderCoefficient) * wanderTarget + wanderCoefficient * wanderValue;
            return wanderValue;
        default:
            return 0.0f;
        }
    }

    // The current output, then one step of phase.
    float next() noexcept
    {
        const float r = value();
        advancePhase();
        return r;
    }

    // One step without reading the output; the wander glide goes on.
    void advance() noexcept
    {
        if (shape == wander)
            value();
        advancePhase();
    }

    // n steps of next() into out, the shape chosen once.
    void nextBlock(float* out, int n) noexcept;

    // The same steps for an owner that may not listen: zeros instead of the outputs when not heard. The oscillator
    // runs on either way, so it is where it would be when the owner listens again.
    void nextBlock(float* out, int n, bool heard) noexcept;

    // n steps of advance().
    void advanceBlock(int n) noexcept;

    // Negative values become 0; values of 1 or more keep their fractional part.
    void setPhase(float x) noexcept;

    // True when every field holds the same bits as other's: from here on both give the same numbers, so an owner
    // may run one and copy it to the other.
    bool inStepWith(const Lfo& other) const noexcept;

    double sampleRate = 44100.0;
    double phase = 0.0; // 0 .. below 1
    double increment = 0.0;
    float rateHz = 1.0f;
    int shape = sine;
    float heldValue = 0.0f;
    float wanderValue = 0.0f;
    float wanderTarget = 0.0f;
    float wanderCoefficient = 0.0f;
    std::uint32_t rngState = defaultSeed;

private:
    // setRate's exponential for the last rate and sample rate: owners set the rate every block, mostly unchanged.
    float cachedWanderHz = std::numeric_limits<float>::quiet_NaN();
    double cachedWanderRate = 0.0;
    float cachedWanderCoefficient = 0.0f;

    template <int fixedShape> void nextBlockOf(float* out, int n) noexcept;

    void advancePhase() noexcept { phase = nextPhase(phase, increment); }

    // The phase after p, for loops that hold it in a register. The first step away from an exact 0 (just after a
    // reset) starts a cycle of its own; a still oscillator at 0 stays there without drawing.
    double nextPhase(double p, double step) noexcept
    {
        const double sum = p + step;
        if ((p == 0.0 && step != 0.0) || !(sum >= 0.0 && sum < 1.0))
        {
            phase = p;
            wrapPhase();
            return phase;
        }
        return sum;
    }

    void wrapPhase() noexcept;
    void drawRandomValues() noexcept;
};
} // namespace cmz::dsp
