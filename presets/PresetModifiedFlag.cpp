/*
 * Listens to the parameter tree and, on the first value change to a preset parameter, sets a flag
 * and calls onSet. Changes made while loading, changes the nonUserChange test accepts, and changes
 * to "wump" never set the flag. watchEdits separately arms a callback that fires once on the next
 * such change, "wump" included.
 */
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

    const bool watchingEdits = watching.load(std::memory_order_acquire);
    // Once set, only an armed edit watch still needs the event.
    if (loading || (set && !watchingEdits))
        return;

    if (property != valueProperty)
        return;

    const auto id = tree.getProperty(idProperty).toString();

    // The WUMP macro is played, not set: moving it never marks the preset as changed (but it is an edit).
    if (id == "wump" && !watchingEdits)
        return;

    if (isNonUserChange && isNonUserChange(id, static_cast<float>(tree.getProperty(valueProperty))))
        return;

    // The exchange disarms the watch, so whenEdited runs once even when changes come from several
    // threads.
    if (watchingEdits && watching.exchange(false, std::memory_order_acq_rel))
        whenEdited();

    if (id == "wump" || set)
        return;

    if (isPresetParameter(id))
    {
        set = true;
        if (onSet)
            onSet();
    }
}

void PresetModifiedFlag::watchEdits(std::function<void()> onEdit)
{
    stopWatchingEdits();
    whenEdited = std::move(onEdit);
    // A null callback leaves watching off.
    watching.store(whenEdited != nullptr, std::memory_order_release);
}
