#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace cmz
{
// Module parameters carry JUCE's default attributes: no label, automatable, default texts.
// IDs are the slot prefix followed by the module's own name, version hint 1.
juce::ParameterID makeParameterId(const juce::String& prefix, const juce::String& name);

std::unique_ptr<juce::AudioParameterFloat> makeFloat(const juce::ParameterID& id, const juce::String& name,
                                                     juce::NormalisableRange<float> range, float defaultValue);

std::unique_ptr<juce::AudioParameterBool> makeBool(const juce::ParameterID& id, const juce::String& name,
                                                   bool defaultValue);

std::unique_ptr<juce::AudioParameterInt> makeInt(const juce::ParameterID& id, const juce::String& name, int minimum,
                                                 int maximum, int defaultValue);

std::unique_ptr<juce::AudioParameterChoice> makeChoice(const juce::ParameterID& id, const juce::String& name,
                                                       const juce::StringArray& choices, int defaultIndex);

// The tree's raw value for prefix + name, or null when the tree has no such parameter.
std::atomic<float>* bindRaw(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix,
                            const juce::String& name);

// Reads a bound value, or the module's fallback while unbound.
inline float readOr(const std::atomic<float>* p, float fallback) noexcept
{
    return p != nullptr ? p->load(std::memory_order_relaxed) : fallback;
}

inline bool readSwitchOr(const std::atomic<float>* p, bool fallback) noexcept
{
    return p != nullptr ? p->load(std::memory_order_relaxed) > 0.5f : fallback;
}
} // namespace cmz
