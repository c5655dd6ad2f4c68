#include "presets/PresetScan.h"

#include "presets/PresetListOrder.h"

#include <algorithm>
#include <unordered_map>

namespace
{
// A name compared ignoring case, as juce::String::equalsIgnoreCase compares.
juce::String foldedName(const juce::String& name)
{
    return name.toUpperCase();
}
} // namespace

bool PresetScan::addFolder(std::vector<PresetEntry>& list, const juce::File& folder, bool isFactory,
                           const XmlWalkOptions& walk, const std::atomic<bool>* stop)
{
    const auto search = searchXmlFiles(folder, true, walk);
    const auto read = cache.read(table, search.files, folder, search.complete, stop, true);
    bool complete = search.complete;
    std::vector<PresetEntry> found;
    found.reserve(read.size());
    for (size_t i = 0; i < read.size(); ++i)
    {
        const auto& result = read[i];
        if (result.kind == PresetLibraryCache::Kind::unreadable)
            complete = false;
        if (result.kind == PresetLibraryCache::Kind::preset && result.name.isNotEmpty())
            found.push_back({result.name, result.values, isFactory, result.file, search.folders[static_cast<int>(i)]});
    }
    addEntries(list, std::move(found), folder, isFactory);
    return complete;
}

std::optional<bool> PresetScan::addFromIndex(std::vector<PresetEntry>& list, const juce::File& folder, bool isFactory,
                                             const juce::File& index)
{
    auto indexed = cache.fromIndex(table, folder, index);
    if (!indexed.found)
        return std::nullopt;
    for (auto& entry : indexed.presets)
        entry.isFactory = isFactory;
    addEntries(list, std::move(indexed.presets), folder, isFactory);
    return indexed.whole;
}

std::optional<PresetList> PresetScan::listFromIndex(const juce::File& factoryFolder, const juce::File& userFolder,
                                                   const juce::File& index, const PresetList* previous,
                                                   unsigned long generation)
{
    std::vector<PresetEntry> entries;
    const auto factory = addFromIndex(entries, factoryFolder, true, index);
    const auto user = addFromIndex(entries, userFolder, false, index);
    if (!factory.has_value() || !user.has_value())
        return std::nullopt;
    PresetListOrder::sort(entries);
    const auto complete = *factory && *user;
    if (previous != nullptr && previous->isComplete() == complete && previous->showsAsSame(entries))
        generation = previous->generation();
    return PresetList(std::move(entries), complete, generation);
}

void PresetScan::addEntries(std::vector<PresetEntry>& list, std::vector<PresetEntry> found, const juce::File& folder,
                            bool isFactory)
{
    if (list.empty())
    {
        // Nothing to shadow, and no file listed twice: a folder's files are found once each.
        if (list.capacity() < found.size())
        {
            list = std::move(found);
            return;
        }
        std::move(found.begin(), found.end(), std::back_inserter(list));
        return;
    }

    // A user file shadows every factory entry of the same name ignoring case; user files of one name in several
    // folders all stay, as factory ones do. The entries of a name are found through an index rather than by
    // searching the list for every file, and the shadowed ones are dropped at the end, so the rest keep their order.
    std::unordered_map<juce::String, std::vector<size_t>> entriesByName;
    std::vector<bool> shadowed(list.size(), false);
    if (!isFactory)
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].isFactory)
                entriesByName[foldedName(list[i].name)].push_back(i);

    // A file is listed once, however its folder is scanned: one the list holds already (its folder scanned before,
    // or a folder around it) keeps its place and its folder below its preset folder, and takes what it holds now.
    // Only a file of the list below this folder can be one of its files.
    std::unordered_map<juce::String, size_t> listedFiles;
    auto below = folder.getFullPathName();
    if (!below.endsWith(juce::File::getSeparatorString()))
        below += juce::File::getSeparatorString();
    for (size_t i = 0; i < list.size(); ++i)
        if (const auto& path = list[i].file.getFullPathName(); path.startsWith(below))
            listedFiles.emplace(path, i);

    list.reserve(list.size() + found.size());
    for (auto& entry : found)
    {
        if (!entriesByName.empty())
        {
            if (const auto sameName = entriesByName.find(foldedName(entry.name)); sameName != entriesByName.end())
            {
                for (const auto index : sameName->second)
                    shadowed[index] = true;
                entriesByName.erase(sameName);
            }
        }

        if (!listedFiles.empty())
        {
            if (const auto listed = listedFiles.find(entry.file.getFullPathName()); listed != listedFiles.end())
            {
                auto& kept = list[listed->second];
                kept.name = entry.name;
                kept.values = entry.values;
                shadowed[listed->second] = false;
                continue;
            }
        }
        list.push_back(std::move(entry));
        shadowed.push_back(false);
    }

    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (!shadowed[i])
            list[kept++] = std::move(list[i]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

std::optional<PresetEntry> PresetScan::entryOf(const juce::File& file, const juce::File& root, bool isFactory)
{
    const auto result = cache.readNow(table, file);
    if (result.kind != PresetLibraryCache::Kind::preset || result.name.isEmpty())
        return std::nullopt;
    const auto folder = folderBelow(file.getFullPathName(), root.getFullPathName());
    return PresetEntry{result.name, result.values, isFactory, result.file, folder.value_or(juce::String())};
}

void PresetScan::addShadowing(std::vector<PresetEntry>& list, PresetEntry entry)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const PresetEntry& listed)
                              {
                                  return listed.file == entry.file || (!entry.isFactory && listed.isFactory &&
                                                                       listed.name.equalsIgnoreCase(entry.name));
                              }),
               list.end());
    list.push_back(std::move(entry));
}
