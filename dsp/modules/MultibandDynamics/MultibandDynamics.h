#pragma once

#include "dsp/primitives/EnvelopeFollower.h"
#include "dsp/modules/MultibandDynamics/MultibandGainKernel.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/Processor.h"
#include "dsp/modules/MultibandDynamics/ThreeBandCrossover.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace cmz::dsp
{
// Three-band look-ahead dynamics: Linkwitz-Riley split, per-band level detection 1.5 ms ahead of the audio, an
// upper and a lower gain law per band (each compressing or expanding), a soft saturator and a band output gain;
// solo and enable switches pick the bands, an amount blends with the unprocessed band sum. Optionally runs at twice
// the sample rate. The only module that delays its output, and so the only one that reports a latency.
class MultibandDynamics : public cmz::Processor
{
public:
    static constexpr int numBands = 3;

    MultibandDynamics();
    ~MultibandDynamics() override;

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    // The side-chain buffer is accepted for the interface's sake and ignored.
    void processWithSidechain(juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sidechain) override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Counted at the internal rate: twice the base-rate delay while oversampling.
    int getLatencySamples() const override { return latencySamples; }

    // Written by the owner before prepare.
    bool oversample2x = false;
    // Written before prepare: false keeps every pass in four lanes even where the processor has eight (both give
    // the same numbers; a test compares them).
    bool allowWideLanes = true;

private:
    // Parameter slots in layout order; the tables in the source follow the same order.
    enum ModuleParameter
    {
        moduleOutput,
        moduleTime,
        moduleAmount,
        moduleDetection,
        moduleSoftKnee,
        moduleCrossLow,
        moduleCrossHigh,
        moduleScEnable,
        moduleScMix,
        moduleScGain,
        numModuleParameters
    };

    enum BandParameter
    {
        bandEnable,
        bandSolo,
        bandInputDb,
        bandBelowThr,
        bandBelowRatio,
        bandAboveThr,
        bandAboveRatio,
        bandAttack,
        bandRelease,
        bandOutputDb,
        numBandParameters
    };

    // One of the two gain laws of a band, with its knee precomputed.
    struct GainLaw
    {
        float threshold = -12.0f;
        float ratio = 4.0f;
        float slope = 0.75f;
        float kneeWidth = 6.0f;
        float halfKnee = 3.0f;
        float kneeFactor = 1.0f / 12.0f;
        float sign = -1.0f;
    };

    // A level in dB and its gain, worked out again only when the level moves (a power per block and gain is
    // a noticeable share of short blocks).
    struct Decibels
    {
        float db = std::numeric_limits<float>::quiet_NaN();
        float gain = 1.0f;

        float toGain(float newDb) noexcept;
    };

    struct BandState
    {
        Decibels inputDb;
        Decibels outputDb;
        float inputGain = 1.0f;
        float bandOutputGain = 1.0f;
        float weight = 1.0f;
        bool neutral = false;
        GainLaw aboveLaw;
        GainLaw belowLaw;
    };

    // The last `delay` samples of a band signal (oldest first), which the next chunk starts with while its
    // level is measured ahead of it.
    struct LookaheadRing
    {
        std::vector<float> history;
        int delay = 0;

        // Runs the kernel over n samples of x delayed by `delay` (their levels at the undelayed places), then keeps
        // the newest `delay` samples of x.
        void run(const MultibandGainKernel& kernel, const float* x, float* level, float* wet, float* dry, int n,
                 bool withDry) noexcept;
    };

    void updateParameters() noexcept;
    // Every bound parameter; updateParameters runs only after one of them moved, or after prepare or reset.
    ParameterWatch watch;
    void processBlock(juce::dsp::AudioBlock<float> block) noexcept;
    void processBands(float* left, float* right, int n) noexcept;
    void detectLevels(int channel, int n) noexcept;
    void detectLevelsPair(int n) noexcept;
    // The stereo split and detectLevelsPair in one eight-lane pass; only where wideLanes.
    void splitAndDetectEight(const float* left, const float* right, int n) noexcept;

    MultibandGainKernel bandKernel(int band) const noexcept;
    float* scratch(int index) noexcept { return scratchStorage.data() + static_cast<size_t>(index) * chunkSize; }

    std::array<const std::atomic<float>*, numModuleParameters> moduleParameters{};
    std::array<std::array<const std::atomic<float>*, numBandParameters>, numBands> bandParameters{};

    float outputGain = 1.0f;
    Decibels outputGainDb;
    float amountValue = 1.0f;
    bool rmsDetection = true;
    float timeScale = 1.0f;
    std::array<BandState, numBands> bands{};

    std::array<ThreeBandCrossover, 2> crossovers{};
    std::array<std::array<EnvelopeFollower, 2>, numBands> followers{};
    std::array<std::array<LookaheadRing, 2>, numBands> rings{};

    // Sixteen scratch lines of chunkSize samples: band signals (band x channel), band levels (band x channel),
    // wet sums (channel), dry sums (channel).
    std::vector<float> scratchStorage;

    std::int32_t latencySamples = 0;
    float lookaheadMs = 1.5f;
    float clipDrive = 2.3f;
    std::int32_t chunkSize = 0;
    bool wideLanes =
        false; // the eight-lane forms of the split, followers and gain kernel, where the processor has them

    double sampleRate = 44100.0;
    double internalRate = 44100.0;
    std::int32_t maxBlockSize = 1024;
    int preparedChannels = 2;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
};
} // namespace cmz::dsp
