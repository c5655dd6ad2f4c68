#pragma once

#include <cstdint>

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
    float value() noexcept;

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

    // Negative values become 0; values of 1 or more keep their fractional part.
    void setPhase(float x) noexcept;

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
    void advancePhase() noexcept;
    void drawRandomValues() noexcept;
};
} // namespace cmz::dsp
