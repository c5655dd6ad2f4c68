#pragma once

#include "dsp/modules/EQEight/EqStageCascade.h"
#include "dsp/primitives/LastValueCache.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/Processor.h"
#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace cmz::dsp
{
// Eight-band parametric equaliser, stereo or mid/side, with adaptive Q and a smoothed output gain.
class EQEight : public cmz::Processor
{
public:
    static constexpr int numBands = 8;
    static constexpr int stagesPerBand = 4;

    enum BandType
    {
        lowCut12 = 0,
        lowCut48,
        lowShelf,
        peak,
        notch,
        highShelf,
        highCut12,
        highCut48
    };

    struct BandDefaults
    {
        int type;
        float frequency;
        float gainDb;
        float q;
        bool on;
    };

    static const std::array<BandDefaults, numBands> bandDefaults;

    EQEight() = default;
    ~EQEight() override = default;

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Stages at rest run eight lanes wide where the processor can (the default), else four: the same numbers. This
    // keeps them to at most the given number of lanes (4 or 8).
    void limitLanes(int lanes) noexcept { maxLanes = lanes; }

private:
    struct BandPointers
    {
        std::atomic<float>* on = nullptr;
        std::atomic<float>* type = nullptr;
        std::atomic<float>* freq = nullptr;
        std::atomic<float>* gain = nullptr;
        std::atomic<float>* q = nullptr;
    };

    // One block's reading of a band.
    struct BandSettings
    {
        int type = peak;
        float frequency = 1000.0f;
        float gainDb = 0.0f;
        float q = 0.7071f;
    };

    using Band = std::array<StateVariableFilter, stagesPerBand>;

    // Every parameter a block depends on, read once at its start; an unbound one reads as its fallback.
    struct Reading
    {
        float mode = 0.0f, outGain = 0.0f, adaptiveQ = 0.0f;
        std::array<std::array<float, 5>, numBands> bands{}; // on, type, frequency, gain, Q
    };
    void read(Reading& reading) const noexcept;
    bool readBand(const Reading& reading, int band, bool adaptiveQ, BandSettings& settings) const noexcept;

    // The last stereo block's stages, when all of them ran in one shared pass with nothing gliding: while a block
    // reads exactly the same parameters again, it runs the same stages so without working them out again.
    struct SteadyPlan
    {
        bool valid = false;
        int lanes = 0;
        Reading reading;
        int count = 0;
        std::array<unsigned char, numBands * stagesPerBand> stages{}; // band * stagesPerBand + stage
        // With eight lanes, the plan's stages as plain numbers. While the plan holds, the cascade keeps the stages'
        // states from block to block and the filters' own states are stale until returnCascadeStates().
        bool cascadeHoldsStates = false;
        EqStageCascade cascade;
    };
    SteadyPlan steady;
    // Calls visit(s, left or mid filter, right or side filter) for each stage s of the steady plan.
    template <typename Visit> void forEachSteadyStage(Visit&& visit) noexcept;
    // Runs the steady plan's stages over the block.
    void runSteady(int lanes, float* left, float* right, int numSamples) noexcept;
    // Hands the states the cascade holds back to the filters, before anything else runs or plans them.
    void returnCascadeStates() noexcept;
    // Reads the bands, configures what moved and runs the stages, noting the plan for the next block.
    void planStereo(const Reading& reading, bool adaptiveQ, int lanes, float* left, float* right,
                    int numSamples) noexcept;
    void configureBand(Band& stages, const BandSettings& settings) const noexcept;

    // What each bank's bands were last configured with: configuring again with the same settings changes
    // nothing (it only costs a tangent and a power per stage), so it is skipped. Cleared by prepare.
    struct Applied
    {
        std::array<BandSettings, numBands> settings{};
        std::array<bool, numBands> valid{};
    };
    void configureIfChanged(Band& stages, Applied& applied, int band, const BandSettings& settings) const noexcept;
    Applied appliedA, appliedB;

    // Every parameter's last reading; read again only when one of them moved.
    ParameterWatch watch;
    Reading lastReading;

    std::array<BandPointers, numBands> bandParams{};
    std::atomic<float>* modeParam = nullptr;
    std::atomic<float>* outGainParam = nullptr;
    std::atomic<float>* adaptiveQParam = nullptr;

    double sampleRate = 44100.0;
    int maxLanes = 8;
    std::array<Band, numBands> bankA{}; // channel 0: left, or mid in M/S mode
    std::array<Band, numBands> bankB{}; // channel 1: right, or side
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain{1.0f};
    LastValueCache<float> outGainCache;
    // Each band's adaptive widening of its Q for its last gain (read with the band, so kept from a const reader).
    mutable std::array<LastValueCache<float>, numBands> widening{};
};
} // namespace cmz::dsp
