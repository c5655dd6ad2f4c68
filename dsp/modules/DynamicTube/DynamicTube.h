#pragma once

#include "dsp/primitives/EnvelopeFollower.h"
#include "dsp/lanes/Float4.h"
#include "dsp/primitives/LastValueCache.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/Processor.h"
#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace cmz::dsp
{
struct SvfLanes;
struct FollowerLanes;

// Tube-style saturator with three tube models. Each model is a set of curve quantities tabulated at five
// operating points; the operating point follows the bias and, through an envelope, the signal level, so the
// character of the saturation moves with the dynamics. A tilt tone, output gain and equal-power mix follow.
class DynamicTube : public cmz::Processor
{
public:
    // Retuning of model "B" from the environment: each quantity is blended from the model's own value towards
    // the override as the operating point goes from 0 to 1.
    struct ModelOverrides
    {
        bool enabled = false;
        float biasOffset = 0.0f;
        float shapeK = 0.0f;
        float asymmetry = 0.0f;
        float hardMix = 0.0f;
        float makeupDb = 0.0f;
        float dryBlend = 0.0f;
        float driveGain = 0.0f;
    };

    DynamicTube();

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    // "A", "B", "C"; one list for the whole process.
    static const juce::StringArray& tubeModelChoices();

    // Reads the CMZ_DT_B_ variables now, with full checking.
    static ModelOverrides readModelBOverrides();

    // The record every instance uses: read from the environment once per process, on first construction.
    static const ModelOverrides& processModelBOverrides();

    // Replaces this instance's copy of the record (for a host or test that tunes without the environment).
    // Not for the audio thread while process() runs.
    void setModelBOverrides(const ModelOverrides& overrides) noexcept { modelBOverrides = overrides; }
    const ModelOverrides& getModelBOverrides() const noexcept { return modelBOverrides; }

    // Per-block refresh of model, ramps, followers and tone filters; run at the start of every block.
    void updateParameters();
    // Every bound parameter; updateParameters runs only after one of them moved, or after prepare or reset.
    ParameterWatch watch;

    // The current model's transfer function at operating point b; 0 for x = 0 at every point.
    float tubeCurve(float x, float b, float drive) const noexcept;

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

private:
    // The curve quantities of one operating point, with what the curve can compute once from them.
    struct CurvePoint
    {
        float shapeK, hardMix, dryBlend, driveGain, makeup;
        float v, tanhKV, hardAtV;
    };

    struct DcBlocker
    {
        double sampleRate = 44100.0;
        float cutoff = 5.0f;
        float r = 0.99935f;
        float previousInput = 0.0f;
        float previousOutput = 0.0f;
    };

    CurvePoint curvePoint(float b) const noexcept;
    struct FollowedCurve;
    static float shape(const CurvePoint& point, float x, float drive) noexcept;
    void processSamples(float* left, float* right, int numSamples) noexcept;
    // The stereo path when the tone shelves are at rest.
    bool canRunPaired() const noexcept;
    void processPair(float* left, float* right, int numSamples) noexcept;
    void processPairSteady(float* left, float* right, int numSamples) noexcept;
    void loadPairLanes(SvfLanes& low, SvfLanes& high, FollowerLanes& follower, Float4& dcIn, Float4& dcOut,
                       Float4& dcR) const noexcept;
    void storePairLanes(const SvfLanes& low, const SvfLanes& high, const FollowerLanes& follower, Float4 dcIn,
                        Float4 dcOut) noexcept;
    void settleStates() noexcept;
    void recoverFromNonFinite() noexcept;

    std::atomic<float>* tubeModelParam = nullptr;
    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* biasParam = nullptr;
    std::atomic<float>* toneParam = nullptr;
    std::atomic<float>* envelopeParam = nullptr;
    std::atomic<float>* attackParam = nullptr;
    std::atomic<float>* releaseParam = nullptr;
    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* dryWetParam = nullptr;

    int modelIndex = 0;
    DcBlocker dcBlockerL, dcBlockerR;
    StateVariableFilter lowShelfL, lowShelfR, highShelfL, highShelfR;
    EnvelopeFollower followerL, followerR;

    juce::SmoothedValue<float> driveRamp{1.0f};
    juce::SmoothedValue<float> biasRamp{0.0f};
    juce::SmoothedValue<float> envelopeRamp{0.0f};
    juce::SmoothedValue<float> outputGainRamp{1.0f};
    LastValueCache<float> outputGainCache, steadyWetCache, steadyDryCache;
    juce::SmoothedValue<float> mixRamp{1.0f};

    bool toneActive = false;
    float tilt = 0.0f;
    double sampleRate = 44100.0;

    ModelOverrides modelBOverrides;
};
} // namespace cmz::dsp
