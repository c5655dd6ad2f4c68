#pragma once

#include "dsp/primitives/LastValueCache.h"
#include "dsp/Processor.h"
#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace cmz::dsp
{
// Sample-rate and bit-depth reducer: each channel is held at a lower rate (optionally with a jittered hold
// period), optionally low-passed before and after the hold, quantised on a linear or companded scale and
// crossfaded with the dry signal at equal power.
class Redux : public cmz::Processor
{
public:
    // Holds one channel's input for a period of samples.
    struct SampleHold
    {
        float sampleRate = 44100.0f;
        float rate = 22050.0f;
        float jitter = 0.0f;
        float heldValue = 0.0f;
        std::int32_t counter = 0;
        std::int32_t period = 1;
        std::uint32_t randomState = 0xC0FFEEu;

        // The period that the rate asks for, before jitter.
        std::int32_t nominalPeriod() const noexcept;
        // Stores the rate and the jitter (limited to 0..1) and restarts from the nominal period.
        void setRate(float newRate, float newJitter) noexcept;
        float processSample(float x) noexcept;
    };

    Redux();

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    // Per-block refresh of the hold rate, filters, quantiser and mix; run at the start of every block.
    void updateParameters();

    // Quantises to the current number of levels, linear or companded, with the current half-step offset.
    float quantise(float x) const noexcept;
    // quantise() of count values, the same numbers: companded settings of up to 64 steps each way find each step
    // in a table of where the steps begin instead of taking a logarithm per value.
    void quantiseBlock(const float* in, float* out, int count) const noexcept;

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Read-only views for owners and tests.
    const SampleHold& getHold(int channel) const noexcept { return channel == 0 ? holdL : holdR; }
    float getLevels() const noexcept { return levels; }

private:
    void processSamples(float* left, float* right, int numSamples) noexcept;
    void recoverFromNonFinite() noexcept;

    std::atomic<float>* rateParam = nullptr;
    std::atomic<float>* jitterParam = nullptr;
    std::atomic<float>* preOnParam = nullptr;
    std::atomic<float>* postOnParam = nullptr;
    std::atomic<float>* postOctParam = nullptr;
    std::atomic<float>* bitsParam = nullptr;
    std::atomic<float>* shapeParam = nullptr;
    std::atomic<float>* dcShiftParam = nullptr;
    std::atomic<float>* dryWetParam = nullptr;

    StateVariableFilter preFilterL, preFilterR, postFilterL, postFilterR;
    SampleHold holdL, holdR;
    juce::SmoothedValue<float> mixRamp{1.0f};

    bool preOn = false;
    bool postOn = true;
    bool dcShift = false;
    std::int32_t bits = 16;
    float shape = 0.0f;
    // The compander's mu and log(mu + 1), kept with the shape.
    float mu = 1.0f;
    float logRange = 0.6931472f;
    // Per-block settings turned into numbers only when they move.
    LastValueCache<float> logRangeCache, levelsCache, octaveCache, wetGainCache, dryGainCache;
    float offset = 0.0f;
    float levels = 65535.0f;

    // The companded steps back in linear terms, (exp(|k| / r ln(mu + 1)) - 1) / mu for every step k, kept
    // while the bits and the shape stay (up to 8 bits; finer settings compute them per sample).
    static constexpr int tabledSteps = 130;
    float companded[tabledSteps] = {};
    int companderSteps = 0; // entries in use; 0 when none
    // The smallest magnitudes that reach step 1, 2, ... on the companded scale (padded with infinities to a whole
    // number of lanes); in use when thresholdCount > 0.
    static constexpr int thresholdLimit = 64;
    alignas(16) float thresholds[thresholdLimit] = {};
    int thresholdCount = 0;
    void updateThresholds(int largest) noexcept;
    std::int32_t companderBits = -1;
    float companderShape = -1.0f;
    void updateCompander() noexcept;
    double sampleRate = 44100.0;
};
} // namespace cmz::dsp
