#include "dsp/parameters/ParameterWrite.h"

#include <cmath>

void setParameterValue(juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr || !std::isfinite(value))
        return;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void setParameterValue(juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    setParameterValue(tree.getParameter(id), value);
}

ParameterWriteTarget ParameterWriteTarget::find(juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    ParameterWriteTarget target;
    target.parameter = tree.getParameter(id);
    if (target.parameter == nullptr)
        return target;

    // A tree parameter of JUCE's own kind reports a value change to the tree itself, under the tree's lock; only
    // the plain parameter kinds can be written without one.
    auto* routes = cmz::dsp::ParameterWatchRoutes::of(tree);
    target.raw = tree.getRawParameterValue(id);
    if (routes != nullptr && target.raw != nullptr &&
        dynamic_cast<juce::AudioProcessorValueTreeState::Parameter*>(target.parameter) == nullptr)
        target.watches = &routes->routeFor(target.raw);
    return target;
}

void setParameterValue(const ParameterWriteTarget& target, float value) noexcept
{
    auto* parameter = target.parameter;
    if (parameter == nullptr || !std::isfinite(value))
        return;
    if (target.watches == nullptr)
    {
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        return;
    }

    // What the tree does when a parameter tells it of a new value: the raw value becomes the parameter's value in
    // its own units, and only an actual change is passed on. The value is stored before the watches hear of it
    // (a touch publishes with release). A value that stands as it was costs a load, not a locked exchange: the
    // WIDE mapping rewrites its values every chunk.
    parameter->setValue(parameter->convertTo0to1(value));
    const float stored = parameter->convertFrom0to1(parameter->getValue());
    if (target.raw->load(std::memory_order_relaxed) == stored)
        return;
    target.raw->store(stored, std::memory_order_relaxed);
    target.watches->touchWatches();
}
