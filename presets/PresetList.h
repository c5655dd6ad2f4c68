#pragma once

#include "presets/PresetEntry.h"
#include "presets/SharedChunks.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// One reading of the preset folders, as every instance of the process shows it: the entries in the list's order
// (PresetListOrder), whether the reading may have left presets out, and what the instances ask of it made once
// beside it, where it is made: a file index (file -> place) for the current preset, next, previous and a click,
// and the look-up of a name ignoring case (-> places) for the name check, the save's target and shadowing.
//
// Never changed once made, so it is shared by pointer between the reading that made it and every instance,
// on any thread. A change (a save, a preset gone at load) makes a new list from the old.
class PresetMenuShape;
class PresetListImage;

class PresetList
{
public:
    // The entries in the list's order, shared with the lists made from this one (see SharedChunks).
    using Entries = SharedChunks<PresetEntry>;

    PresetList() = default;
    // `inOrder` must be in the list's order. `generation` counts changes of what lists show (see generation()).
    PresetList(std::vector<PresetEntry> inOrder, bool complete, unsigned long generation);

    // Where a list taken from an image (PresetListImage) finds what its entries need: the preset folders its paths
    // lie below, and what makes the values of each origin's presets at their first use.
    struct ImageOrigins
    {
        juce::File factoryFolder, userFolder;
        std::shared_ptr<const PresetValues::Source> factoryValues, userValues;
        std::shared_ptr<const PresetParameterTable> table;
    };
    // The list an image holds, its entries and file index made from it a chunk at a time as they are first looked
    // at (the list keeps the image mapped). A process that only shows the current preset's name makes a few chunks
    // of a list of 50,000 presets.
    static PresetList fromImage(std::shared_ptr<const PresetListImage> image, ImageOrigins origins,
                                unsigned long generation);

    const Entries& entries() const noexcept { return list; }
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
    // Whether the other list holds the same entries in the same order, each with the same reading of its file.
    bool sameEntries(const PresetList& other) const;

    // What the list shows and what its entries were read from: each entry's file and origin, and the stamp of the
    // file its values were read from, in order, and whether the list is whole. (An entry's name is its file's, and
    // its folder the file's below the preset folder of its origin: they follow.) Lists made in two processes that
    // have the same digest are the same list. It costs a look at each entry's path and values, some milliseconds at
    // 50,000 presets; a list taken from an image has the image's at once.
    std::uint64_t digest() const;
    // The file index as (the hash of the entry's whole path, its place), in the index's order.
    std::vector<std::pair<std::size_t, std::size_t>> fileSlots() const;

    // The lists made from this one by a change (a save, a preset gone or read again at load, a file changed during
    // a reading). They share all but the few hundred entries next to the change with this list, and look up by
    // the same few-hundred-entry chunks: a large library's save never has the message thread copy the list or make
    // its indexes afresh.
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
    // The list is in its order (PresetListOrder), which puts the entries of one name ignoring case side by side:
    // the name look-ups are binary searches of the list itself. The file index holds, sorted by the file's hash
    // and path, what places the file's entry in that order (the entry without its values), so a file's place is a
    // look-up in it and a binary search of the list. Both share their chunks with the lists made from this one.
    struct FileSlot
    {
        size_t hash;
        PresetEntry key;
    };

    // A list made from `from` by a change: its entries and index shared, its shapes its own.
    PresetList(const PresetList& from, unsigned long generation);

    static FileSlot slotOf(const PresetEntry& entry);
    static bool slotOrder(const FileSlot& a, const FileSlot& b);
    // The slot of that file; the index's size when none.
    size_t slotOfFile(const juce::File& file) const;
    // The places of the entries of that name ignoring case of one origin, from first to past the last.
    std::pair<size_t, size_t> rangeNamed(const juce::String& name, bool isFactory) const;
    // Takes the entry at `place` out of the list and its slot out of the index.
    void take(size_t place);
    // Puts the entry in its place; returns the place.
    size_t put(PresetEntry entry);

    Entries list;
    // The digest and file index of an image's list, for the list made from it as it stands (not for lists changed
    // from it).
    std::optional<std::uint64_t> imageDigest;
    std::shared_ptr<const PresetListImage> imageIndex;
    bool whole = true;
    unsigned long shownGeneration = 0;
    SharedChunks<FileSlot> byFile;

    // Made beside the list after it, so kept apart from what is fixed when it is made.
    struct KeptShapes
    {
        std::mutex lock;
        std::vector<std::shared_ptr<const PresetMenuShape>> shapes;
    };
    std::shared_ptr<KeptShapes> kept = std::make_shared<KeptShapes>();
};
