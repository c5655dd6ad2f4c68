#pragma once

namespace cmz::dsp
{
// Stateless passes of the saturating modules over whole stretches of samples, four lanes at a time or, where the
// processor has AVX2, eight. Both forms give every sample the same numbers (the same operations per lane in the
// same order), so a module may take either.
struct SaturationLanes
{
    // out[i] = outputScale tanh(inputScale in[i]) for i < count, through FastMath's tanh ("Soft Sine").
    static void softSine(const float* in, float* out, int count, float inputScale, float outputScale,
                         bool wide) noexcept;

    // The level-driven gain law and the dry/wet mix: a sample whose level is above the threshold is divided by
    // max((level / threshold)^exponent, 1); then out[i] = s makeup mix + out[i] (1 - mix), out holding the dry
    // input.
    static void dynamicsAndMix(const float* tone, const float* level, float* out, int count, float threshold,
                               float exponent, float makeup, float mix, bool wide) noexcept;

    // True where the eight-lane forms can run (checked once).
    static bool wideAvailable() noexcept;

    // The eight-lane forms; only where wideAvailable(). They return how many samples they did (a multiple of 8).
    static int softSineEight(const float* in, float* out, int count, float inputScale, float outputScale) noexcept;
    static int dynamicsAndMixEight(const float* tone, const float* level, float* out, int count, float threshold,
                                   float exponent, float makeup, float mix) noexcept;
};
} // namespace cmz::dsp
