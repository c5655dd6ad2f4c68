#include "presets/PresetModifiedFlag.h"

PresetModifiedFlag::PresetModifiedFlag(juce::ValueTree& parameterState, const std::atomic<bool>& loadingFlag,
                                       const NonUserChange& nonUserChange, juce::StringArray parameterIds,
                                       std::function<void()> whenSet)
    : state(parameterState), loading(loadingFlag), isNonUserChange(nonUserChange),
      presetParameterIds(std::move(parameterIds)), onSet(std::move(whenSet))
{
    state.addListener(this);
}

PresetModifiedFlag::~PresetModifiedFlag()
{
    state.removeListener(this);
}

void PresetModifiedFlag::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    static const juce::Identifier idProperty("id"), valueProperty("value");

    if (loading || set)
        return;

    if (property != valueProperty)
        return;

    const auto id = tree.getProperty(idProperty).toString();

    // The WUMP macro is played, not set: moving it never marks the preset as changed.
    if (id == "wump")
        return;

    if (isNonUserChange && isNonUserChange(id, static_cast<float>(tree.getProperty(valueProperty))))
        return;

    if (isPresetParameter(id))
    {
        set = true;
        if (onSet)
            onSet();
    }
}
