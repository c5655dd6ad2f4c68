/*
 * Declares the stereo utility processor: the parameter layout and binding it shares with the host,
 * the switch snapshot it keeps between blocks, and the filter, buffer and ramp state its
 * processing steps share. Switches live in Settings, while every continuous value goes through a
 * linear ramp. Atomic parameter pointers stay null until bindParameters runs.
 */
#pragma once

#include "dsp/primitives/LastValueCache.h"
#include "dsp/parameters/ParameterWatch.h"
#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace cmz::dsp
{
// Stereo utility stage: polarity, channel routing, width or mid/side balance, mono fold-down,
// DC blocker, balance, gain, mute and a bass-mono crossover that folds the lows to mono.
class Utility : public cmz::Processor
{
public:
    // The values follow the order of the Channel Mode choices, and readSettings turns the choice
    // index into a mode.
    enum ChannelMode
    {
        stereo = 0,
        leftOnly = 1,
        rightOnly = 2,
        swap = 3
    };

    Utility();

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

private:
    // Only the switches live here. Continuous values are held as ramp targets instead.
    struct Settings
    {
        bool phaseL = false;
        bool phaseR = false;
        int channelMode = stereo;
        bool midSideMode = false;
        bool mono = false;
        bool bassMono = false;
        bool audition = false;
        bool dc = false;
        bool mute = false;
    };
    // The last reading of the switches, kept while no parameter moves (the ramps keep their targets).
    Settings settings;
    ParameterWatch watch;

    Settings readSettings();
    void runStereoStage(juce::AudioBuffer<float>& buffer, const Settings& s);
    void runFixedWidthStage(float* left, float* right, int numSamples);
    void runBassMono(juce::AudioBuffer<float>& buffer, bool audition);
    void tuneCrossover(float frequencyHz);

    // These stay null until bindParameters and are read in readSettings with a fallback value for
    // each.
    const std::atomic<float>* phaseLParam = nullptr;
    const std::atomic<float>* phaseRParam = nullptr;
    const std::atomic<float>* channelModeParam = nullptr;
    const std::atomic<float>* widthParam = nullptr;
    const std::atomic<float>* midSideModeParam = nullptr;
    const std::atomic<float>* midSideParam = nullptr;
    const std::atomic<float>* monoParam = nullptr;
    const std::atomic<float>* bassMonoParam = nullptr;
    const std::atomic<float>* bassMonoFreqParam = nullptr;
    const std::atomic<float>* bassMonoAuditionParam = nullptr;
    const std::atomic<float>* gainParam = nullptr;
    const std::atomic<float>* balanceParam = nullptr;
    const std::atomic<float>* muteParam = nullptr;
    const std::atomic<float>* dcParam = nullptr;

    double sampleRate = 44100.0;

    // The two filters share one cutoff set by tuneCrossover. Together they split each channel into
    // a low band and a high band.
    juce::dsp::LinkwitzRileyFilter<float> crossoverLow;
    juce::dsp::LinkwitzRileyFilter<float> crossoverHigh;
    // This holds the low band for two channels and preparedSamples samples. A longer block skips
    // bass mono.
    juce::AudioBuffer<float> lowBand;
    int preparedChannels = 0; // channels the crossover and the low-band buffer hold
    int preparedSamples = 0;

    // prepare overwrites this from the sample rate.
    float dcCoefficient = 0.99935f;
    float dcInL = 0.0f, dcOutL = 0.0f, dcInR = 0.0f, dcOutR = 0.0f;

    // This holds a linear gain factor, not decibels.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainRamp;
    // readSettings passes this the dB value together with a dB-to-gain conversion.
    LastValueCache<float> gainCache;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> widthRamp;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> midSideRamp;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> balanceRamp;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bassMonoFreqRamp;

    // process compares this with the ramped crossover frequency to decide whether to retune.
    float appliedCrossoverHz = 120.0f;
};
} // namespace cmz::dsp
