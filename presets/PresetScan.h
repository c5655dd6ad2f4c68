#pragma once

#include "presets/PresetEntry.h"
#include "presets/PresetLibraryCache.h"
#include "presets/PresetList.h"
#include "presets/XmlFileSearch.h"

#include <optional>
#include <vector>

// The presets of the preset folders as an instance lists them: a folder is walked, what its XML files hold is
// taken from the process's shared reading (PresetLibraryCache, which reads only what it has not read as it is
// now), and each preset becomes an entry that knows its file.
class PresetScan
{
public:
    PresetScan(PresetLibraryCache& cache, const PresetParameterTable& table) : cache(cache), table(table) {}

    // Adds the presets below `folder` to `list`, in the order of the walk; a user preset shadows every factory
    // entry of the same name ignoring case. A file the list holds already is not added again: its entry keeps its
    // place and folder and takes what the file holds now. False when the list may lack presets of the folder:
    // the walk reached a bound, or found an entry it could not name or open, or a file could not be read. Once
    // `stop` is set the reading ends between files, with the list short and false.
    bool addFolder(std::vector<PresetEntry>& list, const juce::File& folder, bool isFactory,
                   const XmlWalkOptions& walk = {}, const std::atomic<bool>* stop = nullptr);

    // Adds the presets the library's index holds below `folder` (PresetLibraryCache::fromIndex), as addFolder
    // would have from the walk that wrote them: nothing when the index holds nothing of the folder (or was read for
    // it before), else whether that walk found every file.
    std::optional<bool> addFromIndex(std::vector<PresetEntry>& list, const juce::File& folder, bool isFactory,
                                     const juce::File& index);

    // The list the library's index holds of the factory and the user folder, in the list's order, as a walk of both
    // would have made it: none unless the index holds both (and neither was read from it before). It keeps the
    // generation of `previous` where it shows the same presets, else takes `generation`.
    std::optional<PresetList> listFromIndex(const juce::File& factoryFolder, const juce::File& userFolder,
                                            const juce::File& index, const PresetList* previous,
                                            unsigned long generation);

    // The entry of one preset file below `root`, read as it is now; nothing when it holds no preset.
    std::optional<PresetEntry> entryOf(const juce::File& file, const juce::File& root, bool isFactory);

    // Adds an entry as the walk would have: an entry of the same file goes, and a user preset shadows every factory
    // entry of its name ignoring case.
    static void addShadowing(std::vector<PresetEntry>& list, PresetEntry entry);

private:
    // Adds the entries of presets found below `folder` as addFolder does.
    static void addEntries(std::vector<PresetEntry>& list, std::vector<PresetEntry> found, const juce::File& folder,
                           bool isFactory);

    PresetLibraryCache& cache;
    const PresetParameterTable& table;
};
