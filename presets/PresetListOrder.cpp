#include "presets/PresetListOrder.h"

#include <algorithm>
#include <string>

namespace
{
bool isInitName(const juce::String& name)
{
    return name.equalsIgnoreCase("INIT");
}

// `nameOrder` gives below zero when the first name comes first.
template <typename NameOrder>
bool listOrder(const PresetEntry& first, bool firstIsInit, const PresetEntry& second, bool secondIsInit,
               NameOrder&& nameOrder)
{
    if (firstIsInit != secondIsInit)
        return firstIsInit;

    if (first.isFactory != second.isFactory)
        return first.isFactory;

    if (const auto byName = nameOrder(); byName != 0)
        return byName < 0;

    // Presets of one name keep one place from one reading to the next, and in every instance: by their folder,
    // then their file name, each ignoring case first, and last by the whole path, which no two files share.
    const auto firstName = first.file.getFileName(), secondName = second.file.getFileName();
    for (const auto order : {first.folder.compareIgnoreCase(second.folder), first.folder.compare(second.folder),
                             firstName.compareIgnoreCase(secondName), firstName.compare(secondName),
                             first.file.getFullPathName().compare(second.file.getFullPathName())})
        if (order != 0)
            return order < 0;
    return false;
}
} // namespace

bool PresetListOrder::comesBefore(const PresetEntry& first, const PresetEntry& second)
{
    return listOrder(first, isInitName(first.name), second, isInitName(second.name),
                     [&] { return first.name.compareIgnoreCase(second.name); });
}

void PresetListOrder::sort(std::vector<PresetEntry>& list)
{
    // In the order comesBefore gives, with what decides it made once per entry rather than at every one of a large
    // list's comparisons: the "INIT" test, and the name in upper case as UTF-8, whose bytes order as
    // juce::String::compareIgnoreCase orders the names (code point by code point, each in upper case).
    struct Keyed
    {
        bool isInit;
        std::string upperName;
        PresetEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(list.size());
    for (auto& entry : list)
        keyed.push_back({isInitName(entry.name), entry.name.toUpperCase().toStdString(), std::move(entry)});
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& first, const Keyed& second)
              {
                  return listOrder(first.entry, first.isInit, second.entry, second.isInit,
                                   [&] { return first.upperName.compare(second.upperName); });
              });
    for (size_t i = 0; i < keyed.size(); ++i)
        list[i] = std::move(keyed[i].entry);
}
