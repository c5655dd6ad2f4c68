#pragma once

#include "dsp/Processor.h"
#include "dsp/filters/StereoStateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace cmz::dsp
{
// A cascade of up to 72 second-order all-pass stages clustered around a centre frequency (or filling a
// frequency range) that smears the signal in time; an envelope can push the centre up on loud passages.
class Disperser : public cmz::Processor
{
public:
    static constexpr int maxStages = 72;
    static constexpr int maxNotches = 42;

    Disperser() = default;
    ~Disperser() override = default;

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    // Everything back to where a new disperser prepared at the same rate starts: unlike reset, also the envelope,
    // the stages' tuning and the ramps. Allocates nothing.
    void resetAsPrepared() noexcept;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Control fields an owner may write on the audio thread before process().
    float notchesOverride = -1.0f;   // stage count instead of "notches" when >= 0; may be fractional
    float centerOverride = -1.0f;    // centre in Hz instead of "center" when >= 0
    float spreadOverride = -1.0f;    // spread in percent instead of "spread" when >= 0
    float dryWetOverride = -1.0f;    // wet share in percent instead of "dryWet" when >= 0
    float outputOverride = -1000.0f; // output gain in dB instead of "output" when > -999
    float spacingScale = 1.0f;       // factor on the octave spacing of the centred layout
    float qScale = 1.0f;             // factor on the stage Q of the centred layout
    float envDepth = 0.0f;           // octaves a full envelope raises the centre; 0 turns the modulation off
    float envAttackMs = 6.0f;
    float envReleaseMs = 200.0f;
    float rangeLowHz = 0.0f;  // lowest stage of the ranged layout; ranged when this and rangeQ are both > 0
    float rangeQ = 0.0f;      // stage Q of the ranged layout
    float topQ = 0.0f;        // Q approached by stages above the pivot at the top of the range; 0 keeps it constant
    float pivotHz = 500.0f;   // above this the ranged layout raises the Q and places the extra stages
    float qCurve = 2.0f;      // exponent of that Q rise
    float extraStages = 0.0f; // extra stages (0..71, may be fractional) between the pivot and the top

private:
    // The layout inputs as read at the start of a block, and as last applied.
    struct LayoutInputs
    {
        float notches = -1.0f; // clamped to 0..42
        float center = -1.0f;
        float spread = -1.0f; // 0..1
        float spacingScale = -1.0f;
        float qScale = -1.0f;
        float rangeLowHz = -1.0f;
        float rangeQ = -1.0f;
        float topQ = -1.0f;
        float pivotHz = -1.0f;
        float qCurve = -1.0f;
        float extraStages = -1.0f;
    };

    LayoutInputs readLayoutInputs(int& roundedNotches) const noexcept;
    float readCenter() const noexcept;
    void updateLayout() noexcept;
    void designStages(float centerHz) noexcept;
    void designCentred(float centerHz, float top) noexcept;
    void designRanged(float centerHz, float top) noexcept;
    void updateEnvelopeTimes() noexcept;

    LayoutInputs applied;
    int mainStages = 0;
    int extraStageCount = 0;
    bool rangedLayout = false;

    float envelope = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float appliedAttackMs = -1.0f;
    float appliedReleaseMs = -1.0f;

    std::atomic<float>* notchesParam = nullptr;
    std::atomic<float>* centerParam = nullptr;
    std::atomic<float>* spreadParam = nullptr;
    std::atomic<float>* dryWetParam = nullptr;
    std::atomic<float>* outputParam = nullptr;

    double sampleRate = 48000.0;
    std::array<StereoStateVariableFilter, maxStages> stages{};
    int activeStages = 0;
    float octaveSpacing = 0.0f;
    float baseQ = 0.7f;
    float designedCenter = -1.0f;
    float mainFraction = 0.0f;
    float extraFraction = 0.0f;
    int fractionalMainIndex = -1;
    int fractionalExtraIndex = -1;
    float extraClamped = 0.0f;
    // pow(t, 0.6) of each extra stage's place t in 0..1; depends on the layout only, so it is set with it.
    std::array<float, maxStages + 1> extraShape{};

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetRamp{1.0f};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputRamp{1.0f};
};
} // namespace cmz::dsp
