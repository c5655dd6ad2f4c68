/*
 * Runs FastMath's tanh curve, and a level-driven gain cut followed by a dry/wet mix, over
 * stretches of samples four lanes at a time. Each pass also handles the tail of fewer than four
 * samples, so any count works, zero included.
 */
#include "dsp/modules/Saturator/SaturationLanes.h"

#include "dsp/primitives/FastMath.h"
#include "dsp/lanes/Float4.h"

namespace cmz::dsp
{
void SaturationLanes::softSine(const float* in, float* out, int count, float inputScale, float outputScale) noexcept
{
    int i = 0;
    const Float4 inputGain(inputScale), outputGain(outputScale);
    for (; i + 4 <= count; i += 4)
        (outputGain * FastMath::tanh(inputGain * Float4::load(in + i))).store(out + i);
    if (i < count)
    {
        // Zero-filled so the unused lanes hold finite values; only the first count - i lanes are
        // copied out.
        float rest[4] = {};
        for (int k = i; k < count; ++k)
            rest[k - i] = in[k];
        (outputGain * FastMath::tanh(inputGain * Float4::load(rest))).store(rest);
        for (int k = i; k < count; ++k)
            out[k] = rest[k - i];
    }
}

void SaturationLanes::dynamicsAndMix(const float* tone, const float* level, float* out, int count, float threshold,
                                     float exponent, float makeup, float mix) noexcept
{
    const auto finish = [&](Float4 s, Float4 l, Float4 x)
    {
        const Float4 over = l > threshold;
        // Skips the pow when no lane is over the threshold; lanes under it pass through select
        // unchanged anyway.
        if (Float4::any(over))
            s = Float4::select(over, s / Float4::max(FastMath::pow(l / threshold, exponent), 1.0f), s);
        return s * makeup * mix + x * (1.0f - mix);
    };
    int k = 0;
    for (; k + 4 <= count; k += 4)
        finish(Float4::load(tone + k), Float4::load(level + k), Float4::load(out + k)).store(out + k);
    // Each tail sample fills its own Float4 and takes the same lane operations as a full group.
    for (; k < count; ++k)
        out[k] = finish(Float4(tone[k]), Float4(level[k]), Float4(out[k])).lane0();
}
} // namespace cmz::dsp
