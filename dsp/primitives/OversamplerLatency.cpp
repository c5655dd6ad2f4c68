/*
 * Builds a throwaway one-channel oversampler with makeOversampler's filter type and flags, stages
 * clamped to 4, and reads back its latency.
 */
#include "dsp/primitives/OversamplerLatency.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace cmz::dsp
{
float getOversamplerLatency(int stages)
{
    if (stages <= 0)
        return 0.0f;
    juce::dsp::Oversampling<float> oversampler(1, (size_t)std::min(stages, 4),
                                               juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    return oversampler.getLatencyInSamples();
}
} // namespace cmz::dsp
