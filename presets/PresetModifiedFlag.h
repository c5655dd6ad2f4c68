#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>

// Whether the parameters changed since the current preset was loaded or saved: set at the first change of a
// preset parameter's stored value in the parameter tree that counts as an edit of the preset. Not an edit: a change
// while `loading` is set, a move of the WUMP macro (played, not set), and a write that `isNonUserChange` keeps out.
// Called on the thread that changes the tree.
class PresetModifiedFlag : private juce::ValueTree::Listener
{
public:
    using NonUserChange = std::function<bool(const juce::String& parameterID, float plainValue)>;

    // Listens to `parameterState` while it lives, through that very handle, whose listeners stay with it when a
    // load gives it another tree (a copy would keep listening to the tree it was made from); `parameterState`,
    // `loading` and `isNonUserChange` must outlive it. Only the parameters of `presetParameterIds` (exact ids) can
    // mark an edit: the plug-in that owns the tree says which. `onSet` is called when the flag goes from false to
    // true.
    PresetModifiedFlag(juce::ValueTree& parameterState, const std::atomic<bool>& loading,
                       const NonUserChange& isNonUserChange, juce::StringArray presetParameterIds,
                       std::function<void()> onSet);
    ~PresetModifiedFlag() override;

    // Asked from any thread (a host's state save); set and cleared on the thread that changes the tree.
    bool isSet() const { return set.load(std::memory_order_acquire); }
    void clear() { set.store(false, std::memory_order_release); }
    // Set without a change, as a restored state says (onSet is not called).
    void mark() { set.store(true, std::memory_order_release); }

    // While watched, the next change of any parameter's stored value that is not a load's, nor one isNonUserChange
    // keeps out (the WUMP macro's too, whether or not it marks the preset), calls `onEdit` once and ends the watch.
    // Begun once, while the owner is built; ended from any thread.
    void watchEdits(std::function<void()> onEdit);
    void stopWatchingEdits() { watching.store(false, std::memory_order_release); }

    // Whether a change of the parameter can count as an edit: it is one of the ids given.
    bool isPresetParameter(const juce::String& id) const { return presetParameterIds.contains(id); }

private:
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::ValueTree& state;
    const std::atomic<bool>& loading;
    const NonUserChange& isNonUserChange;
    const juce::StringArray presetParameterIds;
    std::function<void()> onSet;
    std::atomic<bool> set{false};
    // The edit watch: `whenEdited` is written before `watching` is set, and never again.
    std::atomic<bool> watching{false};
    std::function<void()> whenEdited;

    JUCE_DECLARE_NON_COPYABLE(PresetModifiedFlag)
};
