#pragma once

#include "presets/PresetEntry.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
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
    std::vector<int> placesNamed(const juce::String& name) const;
    // Where an entry would stand: the number of entries that come before it.
    int placeFor(const PresetEntry& entry) const;
    // Whether these entries (in order) show the same presets in the same order.
    bool showsAsSame(const std::vector<PresetEntry>& other) const;

    // The lists made from this one by a change on the message thread (a save, a preset gone or read again at
    // load). Their indexes are derived from this list's in one pass, with no heap operation per entry: a large
    // library's save never has the message thread make the indexes afresh.
    //
    // This list with `entry` in its place, as a walk would have listed it: an entry of the same file goes, a user
    // preset shadows every factory entry of its name, and `alsoGoes` (places in this list) go too. With the place
    // the entry took; none where a factory preset is hidden behind a user preset of its name (it is not added).
    std::optional<std::pair<PresetList, int>> withEntry(PresetEntry entry, const std::vector<int>& alsoGoes,
                                                        unsigned long generation) const;
    // This list without the entry at `place`.
    PresetList without(int place, bool complete, unsigned long generation) const;
    // This list with the entry at `place` holding `values` (its file read again).
    PresetList withValues(int place, std::shared_ptr<const PresetValues> values, unsigned long generation) const;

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
    // The indexes are flat vectors sorted by a hash, each made with one allocation and copied by a plain pass
    // (the folded name is shared, not made again). Of entries of one hash the file index keeps them in list order,
    // the name index by folded name and then in list order.
    struct FileSlot
    {
        size_t hash;
        int place;
    };
    struct NameSlot
    {
        size_t hash;
        juce::String folded;
        int place;
    };

    static bool fileOrder(const FileSlot& a, const FileSlot& b)
    {
        return a.hash != b.hash ? a.hash < b.hash : a.place < b.place;
    }
    static bool nameOrder(const NameSlot& a, const NameSlot& b)
    {
        if (a.hash != b.hash)
            return a.hash < b.hash;
        return a.folded != b.folded ? a.folded < b.folded : a.place < b.place;
    }

    // The slots of `from`'s indexes with the entries at `going` (sorted places) gone and this list's entry at
    // `added` (-1 for none), named `addedFolded`, put in: each place moved to where its entry stands here.
    void deriveIndexes(const PresetList& from, const std::vector<int>& going, int added,
                       const juce::String& addedFolded);
    // The name index's slots of that folded name.
    std::pair<const NameSlot*, const NameSlot*> slotsNamed(const juce::String& folded) const;

    std::vector<PresetEntry> list;
    bool whole = true;
    unsigned long shownGeneration = 0;
    std::vector<FileSlot> byFile;
    std::vector<NameSlot> byName;

    // Made beside the list after it, so kept apart from what is fixed when it is made.
    struct KeptShapes
    {
        std::mutex lock;
        std::vector<std::shared_ptr<const PresetMenuShape>> shapes;
    };
    std::shared_ptr<KeptShapes> kept = std::make_shared<KeptShapes>();
};
