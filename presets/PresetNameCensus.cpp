#include "presets/PresetNameCensus.h"

#include "presets/PresetList.h"
#include "presets/XmlFileSearch.h"

#include <algorithm>
#include <limits>

PresetNameCensus::PresetNameCensus(const juce::File& userFolder, const juce::File& factoryFolder)
{
    walk(userFolder, user);
    walk(factoryFolder, factory);
}

void PresetNameCensus::walk(const juce::File& folder, ByName& into)
{
    if (folder == juce::File())
        return;
    // The folder's own files first, all of them (where a new preset goes, as PresetFiles finds a name's files),
    // then its subfolders under the walk's bounds on entries, listing every XML file they hold.
    XmlWalkOptions top;
    top.maxEntries = top.maxFiles = std::numeric_limits<int>::max();
    XmlWalkOptions below;
    below.maxFiles = std::numeric_limits<int>::max();
    for (const auto& found : {searchXmlFiles(folder, false, top), searchXmlFiles(folder, true, below)})
        for (const auto& file : found.files)
        {
            auto& files = into[PresetList::foldedName(file.getFileNameWithoutExtension())];
            if (std::find(files.begin(), files.end(), file) == files.end())
                files.push_back(file);
        }
}

juce::Array<juce::File> PresetNameCensus::filesNamed(const juce::String& name, bool isFactory) const
{
    juce::Array<juce::File> files;
    const auto& byName = isFactory ? factory : user;
    if (const auto found = byName.find(PresetList::foldedName(name)); found != byName.end())
        for (const auto& file : found->second)
            files.add(file);
    return files;
}

void PresetNameCensus::add(const juce::File& file, bool isFactory)
{
    auto& files = (isFactory ? factory : user)[PresetList::foldedName(file.getFileNameWithoutExtension())];
    if (std::find(files.begin(), files.end(), file) == files.end())
        files.push_back(file);
}
