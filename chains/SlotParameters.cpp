/*
 * Caches one write target per name at bind time, then writes through those targets by index.
 */
#include "chains/SlotParameters.h"

void SlotParameters::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& slotPrefix,
                          const char* const* names, std::size_t count)
{
    prefix = slotPrefix;
    // Rebinding first replaces every entry, so no target from an earlier bind survives.
    parameters.assign(count, {});
    for (std::size_t i = 0; i < count; ++i)
        parameters[i] = ParameterWriteTarget::find(tree, slotPrefix + names[i]);
}

void SlotParameters::set(std::size_t index, float value) const noexcept
{
    if (index < parameters.size())
        setParameterValue(parameters[index], value);
}
