#pragma once

#include "dsp/primitives/EnvelopeFollower.h"
#include "dsp/primitives/LastValueCache.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/Processor.h"
#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace cmz::dsp
{
// Drum-bus processor: trim, bus compressor, drive with three distortion types, crunch (a sine fold
// of the upper band), damp low-pass, transient shaping above 100 Hz, resonant boom, DC blocker,
// output gain and dry/wet mix; optionally all at twice the rate. Reports no latency.
class DrumBuss : public cmz::Processor
{
public:
    // Binding order (the layout order differs: distortionMode comes last there).
    enum Param
    {
        trim,
        comp,
        drive,
        distType,
        distortionMode,
        crunch,
        damp,
        transients,
        boom,
        freq,
        decay,
        boomAudition,
        dryWet,
        output,
        numParams
    };

    // Feed-forward compressor with a soft knee; gains in dB through fast log2 / exp2 polynomials.
    struct Compressor
    {
        EnvelopeFollower follower;
        double sampleRate = 44100.0;
        int mode = 0; // 0 and 3 work above the threshold, 1 and 2 below; 2 and 3 raise instead of cut
        int detectorMode = 0;
        float threshold = -12.0f;
        float ratio = 4.0f;
        float slope = 0.75f;
        float kneeWidth = 6.0f;
        float attackMs = 5.0f;
        float releaseMs = 50.0f;
        float makeup = 0.0f;
        float lastGain = 0.0f;
        bool worksAbove = true;
        float kneeEdgeLevel = 0.0f;
        float makeupGain = 1.0f;

        float processSample(float x, float detectorInput) noexcept;
        void updateGains() noexcept;
    };

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    // Reads every parameter once; process calls it first.
    void updateParameters();
    // Every bound parameter; updateParameters runs only after one of them moved, or after prepare or reset.
    ParameterWatch watch;

    static float shapeByType(float x, int type) noexcept;
    static float softLimit(float x, EnvelopeFollower& follower) noexcept;

    static float fastLog2(float x) noexcept;
    static float fastPow2(float x) noexcept;

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Run at twice the sample rate; the owner writes it before prepare, it acts from then on.
    bool oversample2x = true;

    // Eight-lane passes (SaturationLanes) where the processor has them; prepare sets it. Both forms give the same
    // numbers; a test turns it off to compare them.
    bool wideLanes = false;

private:
    struct DcBlocker
    {
        double sampleRate = 44100.0;
        float cutoff = 5.0f;
        float coefficient = 0.0f;
        float previousInput = 0.0f;
        float previousOutput = 0.0f;
    };

    void processBlock(juce::dsp::AudioBlock<float>& block);
    // The stereo path for the usual case (compressor off, no filter gliding).
    bool canRunPaired() const noexcept;
    void processPair(float* left, float* right, int n, float driveGain, float crunchFactor, float attackWeight,
                     float sustainWeight, bool shapeTransients) noexcept;
    // The paired path when the curve keeps no state and crunch is off: the curve and the mix over whole chunks,
    // four lanes wide, the filters and followers two to a register in between; without and with transients.
    void processPairLanes(float* left, float* right, int n, float driveGain) noexcept;
    void processPairTransients(float* left, float* right, int n, float driveGain, float attackWeight,
                               float sustainWeight) noexcept;
    double workingRate() const noexcept { return oversampler != nullptr ? 2.0 * sampleRate : sampleRate; }

    std::array<std::atomic<float>*, numParams> params{};

    std::array<Compressor, 2> compressors{};
    std::array<StateVariableFilter, 2> dampFilters{}, crunchFilters{}, boomFilters{}, transientBandFilters{};
    std::array<EnvelopeFollower, 2> transientFast{}, transientSlow{}, limiters{};
    std::array<DcBlocker, 2> dcBlockers{};

    float trimGain = 1.0f;
    bool compressorOn = false;
    float driveAmount = 0.0f;
    int distortionType = 0;
    int distortionModeIndex = 0;
    float crunchAmount = 0.0f;
    float dampFrequency = 18000.0f;
    float transientAmount = 0.0f;
    float boomAmount = 0.0f;
    float boomFrequency = 80.0f;
    float decayAmount = 0.5f;
    bool boomAuditionOn = false;
    float dryWetAmount = 1.0f;
    float outputGain = 1.0f;
    LastValueCache<float> trimCache, outputCache, dampCache, driveCache;

    double sampleRate = 44100.0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int maxBlockSize = 1024;
    int oversamplerChannels = 0;
    bool prepared = false;
};
} // namespace cmz::dsp
