#pragma once

#include "dsp/modules/Disperser/Disperser.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

// The DISP stage: the signal is split at 500 Hz by a fourth-order Linkwitz-Riley crossover, each band runs
// through its own disperser, and the bands are added back. The DISP mapping writes the dispersers'
// control fields directly; the low one lays its stages from 70 Hz up to the chosen frequency, the high
// one from the crossover up to it (at least 750 Hz) and adds, as DISP grows, stages whose Q rises
// towards the top. Adds no latency.
class SplitDisperser
{
public:
    static constexpr double crossoverHz = 500.0;

    // Registers the disperser layout once under "dispz_".
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    // Binds both dispersers to "dispz_"; the mapping overrides every value they read from there.
    void bindParameters(juce::AudioProcessorValueTreeState& tree);

    void prepare(const juce::dsp::ProcessSpec& spec);

    // Clears the crossover and both dispersers' stages and the high-band buffer.
    void reset();
    // reset, and the dispersers' envelopes and designs as prepare leaves them: for a new playback rather than a
    // restart of the stage. Allocates nothing.
    void resetAsPrepared();

    // Writes the DISP table into both dispersers: disp 0 to 127 (not a number counts as 0), dispFreq in Hz
    // within 70 to 18500 (not a number counts as 1500). Cheap to repeat: the dispersers redesign only on a
    // change.
    void setAmountAndFrequency(float disp, float dispFreq) noexcept;

    // In place. Longer chunks than prepared run in prepared-size pieces without allocating; channels
    // beyond the prepared count pass unchanged; before the first prepare the buffer passes unchanged.
    void process(juce::AudioBuffer<float>& buffer);

    cmz::dsp::Disperser lowDisperser;
    cmz::dsp::Disperser highDisperser;

private:
    // One band's row of the DISP table; c is the DISP position 0..1, f the chosen frequency.
    struct BandDesign
    {
        float notchesAtFull;  // notches = this x c
        float lowestCentreHz; // centre = max(this, f)
        float spreadPercent;
        float dryWetPercent;
        float outputDb;
        float spacingScale;
        float qScale;
        float envDepthOct;
        float envAttackMs;
        float envReleaseMs;
        float rangeLowHz;
        float rangeQ;
        float topQ;
        float pivotHz;
        float qCurve;
        float extraStagesAtFull; // extra stages = this x c
    };

    static const BandDesign lowBand;
    static const BandDesign highBand;

    static void apply(cmz::dsp::Disperser& disperser, const BandDesign& design, float c, float f) noexcept;
    void processPiece(float* const* channels, int numChannels, int start, int numSamples);
    void splitOne(float* x, float* high, float* states, int numSamples) const noexcept;
    void splitPair(float* left, float* right, float* highLeft, float* highRight, float* states,
                   int numSamples) const noexcept;

    // The crossover: its coefficients and s1 to s4 of each prepared channel.
    float crossoverG = 0.0f, crossoverR2 = 0.0f, crossoverH = 0.0f;
    std::vector<float> crossoverStates;
    juce::AudioBuffer<float> highBandBuffer;
    int preparedChannels = 0;
    int preparedBlockSize = 0;
};
