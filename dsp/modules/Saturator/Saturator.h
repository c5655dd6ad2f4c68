#pragma once

#include "dsp/lanes/Float4.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/Processor.h"
#include "dsp/filters/StereoStateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace cmz::dsp
{
struct SvfLanes;

// Waveshaping saturator: DC blocker, optional colour pre-emphasis, drive, one of eight curves,
// de-emphasis, output gain and post clipper, all at 2^order times the rate, then a dry/wet mix
// whose dry path is delayed to line up with the oversampler. Reports no latency of its own.
class Saturator : public cmz::Processor
{
public:
    enum Param
    {
        drive,
        curve,
        output,
        dryWet,
        postClip,
        colorOn,
        amtLo,
        amtHi,
        colorFreq,
        colorWidth,
        bassThresh,
        wsDrive,
        wsCurve,
        wsDepth,
        wsLinear,
        wsDamp,
        wsPeriod,
        numParams
    };

    enum Curve
    {
        analogClip,
        softSine,
        medium,
        hard,
        sinoidFold,
        digitalClip,
        waveshaper,
        bassShaper
    };

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    // Reads every parameter once; process calls it first.
    void updateParameters();

    // The transfer curve of the current curve index ("Soft Sine" carries its own input scale).
    float applyCurve(float x) const noexcept;

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Latency of the prepared oversampler at the base rate (0 without one); the dry path is
    // delayed by its ceiling, which the owner has to account for since getLatencySamples is 0.
    float getOversamplerLatencySamples() const noexcept;
    int getDryDelaySamples() const noexcept { return dryDelay; }

    static float sineClip(float x) noexcept;

    // Number of 2x stages (0 to 4); the owner writes it before prepare, it acts from then on.
    int oversamplingOrder = 0;

private:
    struct DcBlocker
    {
        double sampleRate = 44100.0;
        float cutoff = 5.0f;
        float coefficient = 0.0f;
        float previousInput = 0.0f;
        float previousOutput = 0.0f;

        void prepare(double rate);
        float process(float x) noexcept
        {
            const float y = x - previousInput + coefficient * previousOutput;
            previousInput = x;
            previousOutput = y;
            return y;
        }
    };

    struct DryRing
    {
        std::vector<float> storage;
        int writePosition = 0;
        int mask = 0;
        float longestDelay = 0.0f;
        double sampleRate = 44100.0;
    };

    void shapeBlock(juce::dsp::AudioBlock<float>& block);
    // The stereo path when no colour filter glides.
    bool canShapePair() const noexcept;
    void shapePair(float* left, float* right, int n) noexcept;
    template <typename Shape> void shapePairWith(float* left, float* right, int n, Shape&& shape) noexcept;
    Float4 applyCurve(Float4 x) const noexcept;
    Float4 clipAfterCurve(Float4 y) const noexcept;
    Float4 deEmphasise(Float4 y, Float4 gain, SvfLanes& postLow, SvfLanes& postMid) const noexcept;
    void loadDcLanes(Float4& in, Float4& out, Float4& coefficient) const noexcept;
    void storeDcLanes(Float4 in, Float4 out) noexcept;
    void loadColourLanes(SvfLanes& preLow, SvfLanes& preMid, SvfLanes& postLow, SvfLanes& postMid) const noexcept;
    void storeColourLanes(const SvfLanes& preLow, const SvfLanes& preMid, const SvfLanes& postLow,
                          const SvfLanes& postMid) noexcept;
    void mixDry(juce::AudioBuffer<float>& buffer, int numChannels, int start, int length);
    // Without an oversampler and with no ramp moving, the shaping and the dry/wet mix in one pass.
    bool canShapeAndMixPair(int channels) const noexcept;
    void shapeAndMixPair(float* left, float* right, int n) noexcept;
    template <typename Shape> void shapeAndMixPairWith(float* left, float* right, int n, Shape&& shape) noexcept;
    template <typename Shape> void shapeAndMixColoured(float* left, float* right, int n, Shape&& shape) noexcept;

    std::array<std::atomic<float>*, numParams> params{};

    double sampleRate = 44100.0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int maxBlockSize = 1024;
    int oversamplerChannels = 0;

    std::array<DcBlocker, 2> dcBlockers{};
    StereoStateVariableFilter preLowShelf, preBell, postLowShelf, postBell;

    juce::SmoothedValue<float> driveGain{1.0f}, outputGain{1.0f}, mix{1.0f};

    std::array<DryRing, 2> dryRings{};
    juce::AudioBuffer<float> dryCopy; // the chunk's input, sized in prepare
    int dryDelay = 0;
    float wetGain = 1.0f;
    float dryGain = 0.0f;

    int oversamplerLatency = 0;
    int curveIndex = softSine;
    int postClipMode = 0;
    bool colourOn = false;
    bool prepared = false;

    // The settings the colour filters and the gains were last worked out from; a block whose settings did not
    // move skips the powers and tangents (working them out again would set the same targets).
    struct SettingsSeen
    {
        bool valid = false;
        double workingRate = 0.0;
        float colourFrequency = 0.0f, colourWidth = 0.0f, amountLow = 0.0f, amountHigh = 0.0f;
        float driveDb = 0.0f, outputDb = 0.0f, bassDb = 0.0f;
    };
    SettingsSeen seen;
    // Every bound parameter; updateParameters runs only after one of them moved, or after prepare or reset.
    ParameterWatch watch;

    float bassThreshold = 0.5f;
    float waveDrive = 1.0f, waveCurve = 0.05f, waveDepth = 0.0f, waveLinear = 0.5f, waveDamp = 0.0f, wavePeriod = 0.0f;
    float tanhOutputScale = 1.0f, tanhInputScale = 1.0f;
};
} // namespace cmz::dsp
