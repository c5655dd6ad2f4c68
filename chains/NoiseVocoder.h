#pragma once

#include "dsp/primitives/EnvelopeFollower.h"
#include "dsp/filters/StateVariableFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Imprints band-limited noise on a signal in proportion to its own high-frequency envelope: each sample becomes
// x (1 + 0.6 mix env n) g, with env the peak level of a 1 kHz high-passed copy of the input, n white noise
// coloured by a fixed 256-tap kernel, mix the dry/wet amount and g the output gain. Only channels 0 and 1 are
// processed. On loud material the factor can fall below 0 and flip the sample's polarity; that is part of the
// sound.
//
// A plain record driven directly by its chain (no virtual interface). The noise generators are seeded once at
// construction and run on across resets and prepares.
class NoiseVocoder
{
public:
    // "bands", "rangeLo", "rangeHi", "width", "attack", "release", "output", "dryWet" under the prefix; the
    // first four are registered (and written by the sound design) but never read.
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);

    // Caches the raw values of prefix + "attack", "release", "output" and "dryWet" (null for an absent ID).
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    // Sizes the noise rings: the only call that allocates.
    void prepare(const juce::dsp::ProcessSpec& spec);

    // Clears followers, filters and rings; the noise generators keep running.
    void reset() noexcept;

    void process(juce::AudioBuffer<float>& buffer) noexcept;

    // One step of a 32-bit xorshift (13, 17, 5): the new state read as a signed integer times 2^-31, a white
    // value in [-1, 1).
    static float nextNoise(std::uint32_t& state) noexcept;

    static constexpr int ringSize = 256;
    static constexpr std::uint32_t leftSeed = 0xcafef00du;
    static constexpr std::uint32_t rightSeed = 0xbaddcafeu;

    double sampleRate = 44100.0;
    std::atomic<float>* attackParam = nullptr;
    std::atomic<float>* releaseParam = nullptr;
    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* dryWetParam = nullptr;
    float attackMs = 1.0f;
    float releaseMs = 50.0f;
    float outputGain = 1.0f;
    float mix = 1.0f;
    std::array<cmz::dsp::EnvelopeFollower, 2> followers;
    std::array<cmz::dsp::StateVariableFilter, 2> highPasses;
    std::array<std::vector<float>, 2> noiseRings;
    int ringPos = 0;
    std::array<std::uint32_t, 2> noiseStates{leftSeed, rightSeed};

private:
    void readParameters() noexcept;

    // Writes the next noise value of channel ch at ringPos and returns the kernel applied to the ring.
    float shapedNoise(int ch) noexcept;
};
