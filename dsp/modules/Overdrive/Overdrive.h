#pragma once

#include "dsp/primitives/EnvelopeFollower.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/Processor.h"
#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace cmz::dsp
{
// Band-passed overdrive: band-pass, tanh drive, two-shelf tilt tone, a drive-dependent compressor
// that "dynamics" backs off, ramped makeup and dry/wet; optionally at twice the rate. No latency.
class Overdrive : public cmz::Processor
{
public:
    enum Param
    {
        bpFreq,
        bpBw,
        drive,
        tone,
        dynamics,
        dryWet,
        numParams
    };

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    // Reads every parameter once; process calls it first.
    void updateParameters();
    // Every bound parameter; updateParameters runs only after one of them moved, or after prepare or reset.
    ParameterWatch watch;

    // The compressor stage for one sample of one channel.
    float applyDynamics(float sample, EnvelopeFollower& follower) const noexcept;

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Run at twice the sample rate; the owner writes it before prepare, it acts from then on.
    bool oversample2x = true;

private:
    void processBlock(juce::dsp::AudioBlock<float>& block);
    // The stereo path when no filter glides.
    bool canRunPaired() const noexcept;
    void processPair(float* left, float* right, int n) noexcept;
    // processPair when neither ramp moves: the band-pass, the drive curve and the rest each in a pass of its own.
    void processPairResting(float* left, float* right, int n) noexcept;
    double workingRate() const noexcept { return oversampler != nullptr ? 2.0 * sampleRate : sampleRate; }

    std::array<std::atomic<float>*, numParams> params{};

    double sampleRate = 44100.0;
    std::array<StateVariableFilter, 2> bandPass{};
    // Per channel: low shelf, then high shelf.
    std::array<StateVariableFilter, 4> shelves{};
    std::array<EnvelopeFollower, 2> followers{};

    juce::SmoothedValue<float> mix{1.0f}, makeup{1.0f};

    // The settings the filters, curve and compressor were last worked out from; a block whose settings did not move
    // skips the powers and tangents (working them out again would give the same numbers).
    bool seenValid = false;
    double seenRate = 0.0;
    float seenBandFreq = 0.0f, seenBandWidth = 0.0f, seenDrive = 0.0f, seenTone = 0.0f, seenDynamics = 0.0f;

    float driveAmount = 0.0f;
    float driveGain = 1.0f;
    float dynamicsAmount = 0.5f;
    float ratio = 1.0f;
    float threshold = 1.0f;
    float makeupTarget = 1.0f;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int maxBlockSize = 1024;
    int oversamplerChannels = 0;
    bool prepared = false;
};
} // namespace cmz::dsp
