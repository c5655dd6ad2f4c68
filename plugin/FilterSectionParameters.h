#pragma once

#include "plugin/FilterSectionSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The cached value pointers of one section's fifteen host parameters ("in", "out" or "dry" followed by
// "_hp", "_lp", "_hp_slope", ...). A pointer stays null when the tree lacks the ID; reading then gives the
// fallback of FilterSectionSettings.
struct FilterSectionParameters
{
    // Message thread, once: looks every ID up with getRawParameterValue.
    void bind(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    // Audio thread, once per block.
    FilterSectionSettings read() const noexcept;

    std::atomic<float>* hp = nullptr;
    std::atomic<float>* lp = nullptr;
    std::atomic<float>* hpSlope = nullptr;
    std::atomic<float>* lpSlope = nullptr;
    std::atomic<float>* hpResonance = nullptr;
    std::atomic<float>* lpResonance = nullptr;
    std::atomic<float>* hpShelf = nullptr;
    std::atomic<float>* lpShelf = nullptr;
    std::atomic<float>* eq1Freq = nullptr;
    std::atomic<float>* eq1Gain = nullptr;
    std::atomic<float>* eq1Q = nullptr;
    std::atomic<float>* eq2Freq = nullptr;
    std::atomic<float>* eq2Gain = nullptr;
    std::atomic<float>* eq2Q = nullptr;
    std::atomic<float>* eqOn = nullptr;
};
