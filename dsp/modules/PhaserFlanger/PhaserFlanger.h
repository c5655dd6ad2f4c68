#pragma once

#include "dsp/primitives/CircularBuffer.h"
#include "dsp/primitives/Lfo.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/Processor.h"
#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace cmz::dsp
{
// Phaser (swept all-pass cascade), flanger (short swept delay) and doubler (longer modulated delay),
// each with feedback, tanh warmth, dry/wet with optional wet inversion and a safe-bass split.
class PhaserFlanger : public cmz::Processor
{
public:
    enum Mode
    {
        phaser = 0,
        flanger = 1,
        doubler = 2
    };

    static constexpr int maxStages = 84;

    PhaserFlanger();

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // First-order all-pass coefficient for a stage at frequencyHz (kept within 10 Hz .. 0.49 x rate).
    static float tuneFirstOrderStage(float frequencyHz, double sampleRate) noexcept;

private:
    // One channel's first-order all-pass stages, as parallel arrays so a whole bank retunes in one loop.
    struct FirstOrderBank
    {
        std::array<float, maxStages> a{};
        std::array<float, maxStages> previousInput{};
        std::array<float, maxStages> previousOutput{};
    };

    // Step coefficients of one channel's second-order stages while the sweep retunes them every sample.
    struct SweptCoefficients
    {
        std::array<float, maxStages> a1{};
        std::array<float, maxStages> a2{};
        std::array<float, maxStages> a3{};
    };

    void updateParameters();

    // Every bound parameter; updateParameters runs only after one of them moved, or after prepare or reset.

    ParameterWatch watch;
    void splitSafeBass(float* left, float* right, int numSamples);
    void restoreSafeBass(float* left, float* right, int numSamples) const;
    void processDelayModes(float* left, float* right, int numSamples);
    void processFirstOrderPhaser(float* left, float* right, int numSamples);
    void processSecondOrderPhaser(float* left, float* right, int numSamples);
    void tuneSecondOrderStages();
    void updateStageRatios(int numStages);
    void sweepFirstOrder(float centreHz, FirstOrderBank& bank, int numStages) const noexcept;
    void sweepSecondOrder(float centreHz, SweptCoefficients& c, int numStages) const noexcept;
    float shapeWet(float wet, float x) const noexcept;

    const std::atomic<float>* modeParam = nullptr;
    const std::atomic<float>* amountParam = nullptr;
    const std::atomic<float>* modFreqParam = nullptr;
    const std::atomic<float>* modPhaseDegParam = nullptr;
    const std::atomic<float>* centerFreqParam = nullptr;
    const std::atomic<float>* spreadParam = nullptr;
    const std::atomic<float>* notchesParam = nullptr;
    const std::atomic<float>* flangerTimeParam = nullptr;
    const std::atomic<float>* doublerTimeParam = nullptr;
    const std::atomic<float>* feedbackParam = nullptr;
    const std::atomic<float>* warmthParam = nullptr;
    const std::atomic<float>* dryWetParam = nullptr;
    const std::atomic<float>* invertWetParam = nullptr;
    const std::atomic<float>* safeBassFreqParam = nullptr;
    const std::atomic<float>* stageOrderParam = nullptr;
    const std::atomic<float>* stageQParam = nullptr;

    double sampleRate = 44100.0;

    FirstOrderBank firstOrderL;
    FirstOrderBank firstOrderR;
    std::array<StateVariableFilter, maxStages> secondOrderL;
    std::array<StateVariableFilter, maxStages> secondOrderR;
    std::array<float, maxStages> stageRatio{}; // position of each stage relative to the centre
    SweptCoefficients sweptL;
    SweptCoefficients sweptR;

    float safeBassMemoryL = 0.0f;
    float safeBassMemoryR = 0.0f;
    float safeBassCoefficient = 0.0f;
    std::vector<float> lowBandL;
    std::vector<float> lowBandR;

    // Rings with the guard of dsp/GuardedRingReads.h, written and read through it.
    CircularBuffer ringL;
    CircularBuffer ringR;
    Lfo lfoL;
    Lfo lfoR;
    float yL = 0.0f;
    float yR = 0.0f;

    // Working values, refreshed at the start of every process call.
    int mode = flanger;
    float amount = 0.75f;
    float modFreq = 0.15f;
    float modPhaseDeg = 0.0f;
    float centerFreq = 400.0f;
    float spread = 0.35f;
    int notches = 4;
    float flangerTime = 2.5f;
    float doublerTime = 80.0f;
    float feedback = 0.0f;
    float warmth = 0.0f;
    float dryWet = 1.0f;
    bool invertWet = false;
    float safeBassFreq = 0.0f;
    int stageOrder = 1;
    float stageQ = 0.7071f;
    float wetGain = 1.0f;
    float dryGain = 0.0f;

    // The right LFO's phase offset is applied when the phase setting or the mode changes.
    float appliedModPhaseDeg = -1.0f;
    int appliedMode = flanger;

    // Tuning in force in the unmodulated second-order stages; invalid after a modulated block.
    bool secondOrderTuningValid = false;
    float tunedCenter = 0.0f;
    float tunedSpread = 0.0f;
    float tunedQ = 0.0f;
    int tunedStages = 0;
};
} // namespace cmz::dsp
