#include "support/ParameterTreeHost.h"

ParameterTreeHost::ParameterTreeHost(juce::AudioProcessorValueTreeState::ParameterLayout layout,
                                     const juce::Identifier& treeType)
{
    // The tree starts a timer; timers want a message manager, and in a test the current thread
    // is as good a message thread as any.
    juce::MessageManager::getInstance();
    state = std::make_unique<juce::AudioProcessorValueTreeState>(*this, nullptr, treeType, std::move(layout));
}

ParameterTreeHost::~ParameterTreeHost()
{
    state.reset();
}

bool ParameterTreeHost::setPlainValue(const juce::String& id, float value)
{
    auto* parameter = state->getParameter(id);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    return true;
}

bool ParameterTreeHost::setNormalisedValue(const juce::String& id, float value)
{
    auto* parameter = state->getParameter(id);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost(value);
    return true;
}

void ParameterTreeHost::randomiseParameters(juce::Random& random)
{
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost(random.nextFloat());
}
