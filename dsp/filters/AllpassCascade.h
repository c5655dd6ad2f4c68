#pragma once

#include "dsp/filters/StereoStateVariableFilter.h"

namespace cmz::dsp
{
// Runs a short stretch of stereo samples through a cascade of all-pass stages, several stages per pass
// so the processor has independent work while each stage waits on its own state. Gives exactly the
// numbers of running each stage's processBlock in turn, gliding stages included.
class AllpassCascade
{
public:
    static constexpr int maxSamples = 32;

    // Stages must be in all-pass mode (any other mode, a mono call or a longer stretch falls back to the
    // stages' own block processing). numSamples may be at most maxSamples for the fast path.
    static void process(StereoStateVariableFilter* stages, int numStages, float* left, float* right,
                        int numSamples) noexcept;
};
} // namespace cmz::dsp
