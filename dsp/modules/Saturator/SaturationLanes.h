#pragma once

namespace cmz::dsp
{
// Stateless passes of the saturating modules over whole stretches of samples. The general ones run four lanes at a
// time; DrumBuss's curves and mix also have eight-lane forms, used where the processor has AVX2, which give every
// sample the same numbers (the same operations per lane in the same order).
struct SaturationLanes
{
    // out[i] = outputScale tanh(inputScale in[i]) for i < count, through FastMath's tanh ("Soft Sine").
    static void softSine(const float* in, float* out, int count, float inputScale, float outputScale) noexcept;

    // The level-driven gain law and the dry/wet mix: a sample whose level is above the threshold is divided by
    // max((level / threshold)^exponent, 1); then out[i] = s makeup mix + out[i] (1 - mix), out holding the dry
    // input.
    static void dynamicsAndMix(const float* tone, const float* level, float* out, int count, float threshold,
                               float exponent, float makeup, float mix) noexcept;

    // DrumBuss's soft clip, tanh(drive trim x) 1.31304 0.377, on frames of a left and a right line into
    // interleaved frames (left, right, left, ...). Eight lanes only: it returns how many frames it did (a multiple
    // of 8); the caller's four-lane curve does the rest.
    static int softClipEight(const float* left, const float* right, int frames, float* out, float trim,
                             float drive) noexcept;

    // DrumBuss's transient stage on interleaved frames: from the follower levels (per frame fast left, fast right,
    // slow left, slow right) the gain in dB, min(|f - w| / max(w, 1e-5), 1) times the attack weight where the fast
    // level leads and the sustain weight elsewhere; out = s - b + 10^(dB / 20) b. Eight lanes only: it returns how
    // many frames it did (a multiple of 4).
    static int transientStageEight(const float* levels, const float* damped, const float* banded, float* out,
                                   int frames, float attackWeight, float sustainWeight) noexcept;

    // DrumBuss's mix: left[i] = gain wet(left) dryWet + (1 - dryWet) left[i], the same for the right, the wet
    // frames interleaved. Eight lanes only: it returns how many frames it did (a multiple of 8).
    static int wetDryMixEight(float* left, float* right, int frames, const float* wet, float gain,
                              float dryWet) noexcept;
};
} // namespace cmz::dsp
