/*
 * Declares a module whose parameter layout is built statically, which keeps one read-only atomic
 * pointer per parameter once bound, and which runs through the Processor overrides.
 */
#pragma once

#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace cmz::dsp
{
// Phaser (swept all-pass cascade), flanger (short swept delay) and doubler (longer modulated delay),
// each with feedback, tanh warmth, dry/wet with optional wet inversion and a safe-bass split.
class PhaserFlanger : public cmz::Processor
{
public:
    // Static, so the layout can be built before any instance exists.
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    // Fills the pointers below, which stay null until it runs.
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

private:
    // Null until bindParameters runs; after that it points at the tree's value for its id and is
    // only read through.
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

    // Stays 44100 until prepare stores the spec's rate, and prepare also stores 44100 when the
    // spec's rate is not positive.
    double sampleRate = 44100.0;
};
} // namespace cmz::dsp
