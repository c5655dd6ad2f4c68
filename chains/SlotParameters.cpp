#include "chains/SlotParameters.h"

#include "plugin/ParameterWrite.h"

void SlotParameters::bind(juce::AudioProcessorValueTreeState& tree, const juce::String& slotPrefix,
                          const char* const* names, std::size_t count)
{
    prefix = slotPrefix;
    parameters.assign(count, nullptr);
    for (std::size_t i = 0; i < count; ++i)
        parameters[i] = tree.getParameter(slotPrefix + names[i]);
}

void SlotParameters::set(std::size_t index, float value) const noexcept
{
    setParameterValue(get(index), value);
}
