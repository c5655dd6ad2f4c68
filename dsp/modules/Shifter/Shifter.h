#pragma once

#include "dsp/primitives/CircularBuffer.h"
#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace cmz::dsp
{
// Delay-line pitch shifter: two sine-windowed taps half a window apart sweep through a ring per channel.
// The taps move at 1/r of the writing speed (r = 2^(semitones/12)), so a positive coarse value lowers
// the pitch; spread detunes the left channel up and the right channel down around coarse.
class Shifter : public cmz::Processor
{
public:
    Shifter();

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Four shifters run as one on the same audio: the buffer's input is replaced by the sum of their outputs, first
    // + second + third + fourth, exactly what each on its own copy of the input and then adding would give. Fed
    // nothing but the same audio since they were prepared alike and reset together, their rings hold the same
    // samples, so only the first's ring is written and all four read it. The others' rings are left alone: a group
    // that runs this way always does (from its reset on).
    // Where the processor has AVX2, blocks whose settings rest run eight lanes wide (two shifters a register) with
    // the numbers of the four-lane loop; fourLanes keeps every block on the four-lane loop.
    enum class Lanes
    {
        widest,
        fourLanes
    };
    static void processFourSummed(Shifter& first, Shifter& second, Shifter& third, Shifter& fourth,
                                  juce::AudioBuffer<float>& buffer, Lanes lanes = Lanes::widest);

private:
    struct Step
    {
        float windowSamples;
        float incrementL;
        float incrementR;
        float wetGain;
        float dryGain;
    };

    // One shifter's state for the samples of a block (defined in the source).
    struct Run;

    // A block of processFourSummed whose settings rest, as plain numbers for the eight-lane loop: shifter k's
    // phases, window and phase steps in element k. The phases and write positions come back moved on.
    struct FourAtRest
    {
        float phaseL[4];
        float phaseR[4];
        float windowSamples[4];
        float incrementL[4];
        float incrementR[4];
        float wetGain[4];
        float dryGain[4];
        float* storageL;
        float* storageR;
        int writeL;
        int writeR;
        int mask;
        float maxDelay;
        float* left;
        float* right; // nullptr for mono
        int numSamples;
    };
    static void runFourAtRestWide(FourAtRest& block) noexcept;

    Step computeStep(float coarse, float spread, float windowMs, float mix) const noexcept;
    void followParameters() noexcept;

    const std::atomic<float>* coarseParam = nullptr;
    const std::atomic<float>* spreadParam = nullptr;
    const std::atomic<float>* windowParam = nullptr;
    const std::atomic<float>* dryWetParam = nullptr;

    // Rings with the guard of dsp/GuardedRingReads.h, written and read through it.
    CircularBuffer ringL;
    CircularBuffer ringR;
    float phiL = 0.0f;
    float phiR = 0.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> coarseRamp;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> spreadRamp;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> windowRamp;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixRamp;

    double sampleRate = 44100.0;
    bool wideLanes = false; // the eight-lane form, where the processor has it
};
} // namespace cmz::dsp
