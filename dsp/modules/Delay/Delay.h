#pragma once

#include "dsp/primitives/CircularBuffer.h"
#include "dsp/primitives/LastValueCache.h"
#include "dsp/primitives/Lfo.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/Processor.h"
#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace cmz::dsp
{
// Stereo feedback delay: linked or independent times up to 5 s, straight or ping-pong feedback,
// an optional band-pass inside the loop, an LFO per channel on time and filter, equal-power mix.
class Delay : public cmz::Processor
{
public:
    Delay();

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Largest loop gain the feedback path may reach; with the loop filter on, its peak gain counts too.
    static constexpr float maxLoopGain = 0.97f;

private:
    void updateParameters();
    // Every bound parameter; updateParameters runs only after one of them moved, or after prepare or reset.
    ParameterWatch watch;
    float loopFilterPeakGain() const noexcept;

    const std::atomic<float>* stereoLinkParam = nullptr;
    const std::atomic<float>* timeLParam = nullptr;
    const std::atomic<float>* timeRParam = nullptr;
    const std::atomic<float>* feedbackParam = nullptr;
    const std::atomic<float>* pingPongParam = nullptr;
    const std::atomic<float>* filterOnParam = nullptr;
    const std::atomic<float>* filterFreqParam = nullptr;
    const std::atomic<float>* filterWidthParam = nullptr;
    const std::atomic<float>* lfoRateParam = nullptr;
    const std::atomic<float>* lfoShapeParam = nullptr;
    const std::atomic<float>* lfoDelayAmtParam = nullptr;
    const std::atomic<float>* lfoFiltAmtParam = nullptr;
    const std::atomic<float>* smoothingParam = nullptr;
    const std::atomic<float>* dryWetParam = nullptr;

    // Rings with the guard of dsp/GuardedRingReads.h, written and read through it.
    CircularBuffer ringL;
    CircularBuffer ringR;
    StateVariableFilter filterL;
    StateVariableFilter filterR;
    Lfo lfoL;
    Lfo lfoR;
    float yL = 0.0f;
    float yR = 0.0f;

    // Working values, refreshed at the start of every process call.
    float delaySamplesL = 0.0f;
    float delaySamplesR = 0.0f;
    float feedback = 0.3f;
    float loopFeedback = 0.3f; // feedback after the loop-gain limit
    bool pingPong = false;
    bool filterOn = false;
    float filterFreq = 1000.0f;
    float filterWidth = 1.0f;
    float filterQ = 0.707f;
    float lfoDelayAmt = 0.0f;
    float lfoFiltAmt = 0.0f;
    bool jumpOnTimeChange = false; // read for completeness; time changes jump at block boundaries either way
    float dryWet = 0.5f;
    float dryGain = 1.0f;
    float wetGain = 0.0f;
    LastValueCache<float> wetGainCache, dryGainCache, sinhCache;

    double sampleRate = 44100.0;
};
} // namespace cmz::dsp
