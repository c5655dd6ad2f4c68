#include "presets/PresetListOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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
    // juce::String::compareIgnoreCase orders the names (code point by code point, each in upper case). The upper
    // case names lie side by side in one block, their first 16 bytes also as two numbers beside the entry's place:
    // most comparisons of a large list are decided by those, without looking at the names or moving an entry.
    // A name of ASCII letters is put in upper case a byte at a time, through the same towupper JUCE uses (a
    // locale may map an ASCII letter outside ASCII: such a name goes through JUCE).
    char upperOf[128];
    bool asciiStaysAscii[128];
    for (int c = 0; c < 128; ++c)
    {
        const auto upper = juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(c));
        asciiStaysAscii[c] = upper >= 0 && upper < 128;
        upperOf[c] = static_cast<char>(asciiStaysAscii[c] ? upper : c);
    }

    struct Keyed
    {
        std::uint64_t head[2];
        std::uint32_t index;
        std::uint32_t nameAt, nameSize; // the upper case name in `names`
        bool isInit, isFactory;
    };
    std::string names;
    std::vector<Keyed> keyed(list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& entry = list[i];
        auto& key = keyed[i];
        key.index = static_cast<std::uint32_t>(i);
        key.isInit = isInitName(entry.name);
        key.isFactory = entry.isFactory;
        key.nameAt = static_cast<std::uint32_t>(names.size());
        const auto* bytes = entry.name.toRawUTF8();
        const auto size = std::strlen(bytes);
        bool ascii = true;
        for (size_t b = 0; b < size && ascii; ++b)
        {
            const auto c = static_cast<unsigned char>(bytes[b]);
            ascii = c < 128 && asciiStaysAscii[c];
        }
        if (ascii)
            for (size_t b = 0; b < size; ++b)
                names.push_back(upperOf[static_cast<unsigned char>(bytes[b])]);
        else
            names += entry.name.toUpperCase().toStdString();
        key.nameSize = static_cast<std::uint32_t>(names.size() - key.nameAt);
        for (int word = 0; word < 2; ++word)
        {
            std::uint64_t head = 0;
            for (std::uint32_t b = 0; b < 8; ++b)
            {
                const auto at = static_cast<std::uint32_t>(word) * 8 + b;
                head = (head << 8) | (at < key.nameSize ? static_cast<unsigned char>(names[key.nameAt + at]) : 0u);
            }
            key.head[word] = head;
        }
    }

    const auto nameOf = [&names](const Keyed& key) { return std::string_view(names).substr(key.nameAt, key.nameSize); };
    std::sort(keyed.begin(), keyed.end(),
              [&](const Keyed& first, const Keyed& second)
              {
                  if (first.isInit != second.isInit)
                      return first.isInit;
                  if (first.isFactory != second.isFactory)
                      return first.isFactory;
                  if (first.head[0] != second.head[0])
                      return first.head[0] < second.head[0];
                  if (first.head[1] != second.head[1])
                      return first.head[1] < second.head[1];
                  return listOrder(list[first.index], first.isInit, list[second.index], second.isInit,
                                   [&] { return nameOf(first).compare(nameOf(second)); });
              });

    // The entries moved into their places where they are, a cycle of places at a time: no second list is made.
    for (size_t start = 0; start < keyed.size(); ++start)
    {
        if (keyed[start].index == start)
            continue;
        auto moving = std::move(list[start]);
        auto place = start;
        for (;;)
        {
            const auto from = static_cast<size_t>(keyed[place].index);
            keyed[place].index = static_cast<std::uint32_t>(place);
            if (from == start)
            {
                list[place] = std::move(moving);
                break;
            }
            list[place] = std::move(list[from]);
            place = from;
        }
    }
}
