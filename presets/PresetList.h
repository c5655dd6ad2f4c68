#pragma once

#include "presets/PresetEntry.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

// One reading of the preset folders, as every instance of the process shows it: the entries in the list's order
// (PresetListOrder), whether the reading may have left presets out, and what the instances ask of it made once
// beside it, where it is made: a file index (file -> place) for the current preset, next, previous and a click,
// and a name index (name ignoring case -> places) for the name check, the save's target and shadowing.
//
// Never changed once made, so it is shared by pointer between the reading that made it and every instance,
// on any thread. A change (a save, a preset gone at load) makes a new list from the old.
class PresetMenuShape;

class PresetList
{
public:
    PresetList() = default;
    // `inOrder` must be in the list's order. `generation` counts changes of what lists show (see generation()).
    PresetList(std::vector<PresetEntry> inOrder, bool complete, unsigned long generation);

    const std::vector<PresetEntry>& entries() const noexcept { return list; }
    int size() const noexcept { return static_cast<int>(list.size()); }
    // False when the reading may have left presets out (see PresetScan::addFolder).
    bool isComplete() const noexcept { return whole; }
    // The same for two lists that show the same presets (name, folder, file, origin) in the same order: what is
    // shaped from a list (the menu) is kept while it stands.
    unsigned long generation() const noexcept { return shownGeneration; }

    // The place of the entry of that file; -1 when none.
    int indexOfFile(const juce::File& file) const;
    // The places of the entries of that name ignoring case, in list order; empty when none.
    const std::vector<int>& placesNamed(const juce::String& name) const;
    // Where an entry would stand: the number of entries that come before it.
    int placeFor(const PresetEntry& entry) const;
    // Whether these entries (in order) show the same presets in the same order.
    bool showsAsSame(const std::vector<PresetEntry>& other) const;

    // The entries with `entry` in its place, as a walk would have listed it: an entry of the same file goes, a user
    // preset shadows every factory entry of its name, and `alsoGoes` (places in this list) go too. With the place
    // the entry took; a factory preset hidden behind a user preset of its name is not added (place -1).
    std::pair<std::vector<PresetEntry>, int> withEntry(PresetEntry entry, const std::vector<int>& alsoGoes = {}) const;
    // The entries without the one at `place`.
    std::vector<PresetEntry> without(int place) const;

    // The preset menu's shape for a level of that many rows, where one was made for this list (see
    // PresetLibrary::shapeMenu); none where none was yet.
    std::shared_ptr<const PresetMenuShape> menuShape(int rowsPerLevel, int rowsAtTop) const;
    // The shape last made for this list for any number of rows; none where none was.
    std::shared_ptr<const PresetMenuShape> latestMenuShape() const;
    // Keeps a shape made from this list with it, for every holder of the list. Any thread.
    void keepMenuShape(std::shared_ptr<const PresetMenuShape> shape) const;

    // A name as the indexes and shadowing compare it.
    static juce::String foldedName(const juce::String& name) { return name.toUpperCase(); }

private:
    std::vector<PresetEntry> list;
    bool whole = true;
    unsigned long shownGeneration = 0;
    std::unordered_map<juce::String, int> byFile;
    std::unordered_map<juce::String, std::vector<int>> byName;

    // Made beside the list after it, so kept apart from what is fixed when it is made.
    struct KeptShapes
    {
        std::mutex lock;
        std::vector<std::shared_ptr<const PresetMenuShape>> shapes;
    };
    std::shared_ptr<KeptShapes> kept = std::make_shared<KeptShapes>();
};
