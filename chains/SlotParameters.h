#pragma once

#include "dsp/parameters/ParameterWrite.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <vector>

// The parameters of one chain slot (one module instance under its ID prefix), looked up once when the
// chain binds. Writers then set values through the cached targets, so a write on the audio thread neither
// composes an ID string nor searches the tree, and on the hidden tree takes no lock.
class SlotParameters
{
public:
    // Caches prefix + name for each of `count` names, in order; a name the tree lacks leaves a null
    // entry, and writes to it do nothing. Allocates: call it while binding, never while processing.
    void bind(juce::AudioProcessorValueTreeState& tree, const juce::String& slotPrefix, const char* const* names,
              std::size_t count);

    // Sets entry `index` to a value in the parameter's own units (clamped and snapped by its range, written as
    // ParameterWriteTarget does). An index outside the bound list or an unknown parameter changes nothing.
    void set(std::size_t index, float value) const noexcept;

    juce::RangedAudioParameter* get(std::size_t index) const noexcept
    {
        return index < parameters.size() ? parameters[index].parameter : nullptr;
    }

    const juce::String& getPrefix() const noexcept { return prefix; }

private:
    juce::String prefix;
    std::vector<ParameterWriteTarget> parameters;
};
