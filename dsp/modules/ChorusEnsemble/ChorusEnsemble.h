#pragma once

#include "dsp/primitives/CircularBuffer.h"
#include "dsp/primitives/Lfo.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/Processor.h"
#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace cmz::dsp
{
// Modulated short delays: "Chorus" (one or two voices on the mono sum), "Ensemble" (three voices)
// and "Vibrato" (one voice per channel, fully wet), with feedback, width, wet high-pass, warmth,
// dry/wet and output gain; optionally at twice the rate. Reports no latency.
class ChorusEnsemble : public cmz::Processor
{
public:
    enum Param
    {
        mode,
        rate,
        amount,
        hpEnable,
        hpFreq,
        output,
        warmth,
        dryWet,
        width,
        feedback,
        fbInvert,
        delayAuto,
        delayMs,
        tapCount,
        offsetDeg,
        shape,
        numParams
    };

    enum Mode
    {
        chorus,
        ensemble,
        vibrato
    };

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    // Reads every parameter once and sets up the oscillators; process calls it first.
    void updateParameters();
    // Every bound parameter; updateParameters runs only after one of them moved, or after prepare or reset.
    ParameterWatch watch;

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Run at twice the sample rate; the owner writes it before prepare, it acts from then on.
    bool oversample2x = true;

private:
    struct Settings
    {
        int mode = chorus;
        float rateHz = 1.5f;
        float amount = 0.5f;
        bool hpEnable = false;
        float hpFreq = 200.0f;
        float outputGain = 1.0f;
        float warmth = 0.0f;
        float dryWet = 0.5f;
        float width = 100.0f;
        float feedback = 0.0f;
        bool fbInvert = false;
        bool delayAuto = true;
        float delayMs = 6.0f;
        int tapCount = 2;
        float offsetDeg = 180.0f;
        float shape = 0.0f;
    };

    // What the chorus and ensemble voices of one block share.
    struct VoiceRun
    {
        int voices;
        float centre, depth, feedbackGain, widthFactor, wet, warmthDrive;
    };

    void setPhases();
    void processBlock(juce::dsp::AudioBlock<float>& block);
    // Chorus and ensemble on two channels with the output stage in lanes (no high-pass ramp moving).
    void processVoicesPaired(float* left, float* right, int n, const VoiceRun& run) noexcept;
    double workingRate() const noexcept { return oversampler != nullptr ? 2.0 * sampleRate : sampleRate; }

    std::array<std::atomic<float>*, numParams> params{};
    Settings settings;

    // Voices 0..2 are the left set, 3..5 the right set; vibrato uses 0 (left) and 3 (right).
    std::array<CircularBuffer, 6> rings{};
    std::array<Lfo, 6> lfos{};
    std::array<StateVariableFilter, 2> highPass{};

    float feedbackLeft = 0.0f, feedbackRight = 0.0f;
    // The rate, high-pass frequency and output level the oscillators, filters and gain were last set from; a
    // block whose values did not move skips setting them again (which would give the same numbers).
    bool seenValid = false;
    float seenRate = 0.0f, seenHpFreq = 0.0f, seenOutputDb = 0.0f;

    int lastMode = -1;
    float lastOffsetDeg = -1.0f;
    int lastTapCount = -1;

    double sampleRate = 44100.0;
    int maxBlockSize = 1024;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int oversamplerChannels = 0;
    bool prepared = false;
};
} // namespace cmz::dsp
