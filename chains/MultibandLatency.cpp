/*
 * Turns a multiband dynamics module's reported look-ahead into base-rate latency, adding one
 * oversampler stage when it oversamples 2x.
 */
#include "chains/MultibandLatency.h"

#include <cmath>

float multibandBaseRateLatency(const cmz::dsp::MultibandDynamics& module, float oneStageLatency) noexcept
{
    const int lookahead = module.getLatencySamples();
    if (!module.oversample2x)
        return static_cast<float>(lookahead);
    // Integer halving: a look-ahead of 7 counts as 3.
    return static_cast<float>(lookahead / 2) + oneStageLatency;
}

int multibandLatencySamples(const cmz::dsp::MultibandDynamics& module)
{
    const float oneStage = module.oversample2x ? getOversamplerLatency(1) : 0.0f;
    return static_cast<int>(std::lround(multibandBaseRateLatency(module, oneStage)));
}
