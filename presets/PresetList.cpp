#include "presets/PresetList.h"

#include "presets/PresetListOrder.h"
#include "presets/PresetMenuShape.h"

#include <algorithm>

namespace
{
size_t hashOfFile(const juce::File& file)
{
    return file.getFullPathName().hash();
}
} // namespace

PresetList::PresetList(std::vector<PresetEntry> inOrder, bool complete, unsigned long generation)
    : list(std::move(inOrder)), whole(complete), shownGeneration(generation)
{
    byFile.reserve(list.size());
    byName.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        byFile.push_back({hashOfFile(list[i].file), static_cast<int>(i)});
        auto folded = foldedName(list[i].name);
        const auto hash = folded.hash();
        byName.push_back({hash, std::move(folded), static_cast<int>(i)});
    }
    std::sort(byFile.begin(), byFile.end(), &PresetList::fileOrder);
    std::sort(byName.begin(), byName.end(), &PresetList::nameOrder);
}

int PresetList::indexOfFile(const juce::File& file) const
{
    if (file == juce::File())
        return -1;
    const auto hash = hashOfFile(file);
    const auto first = std::lower_bound(byFile.begin(), byFile.end(), hash,
                                        [](const FileSlot& slot, size_t wanted) { return slot.hash < wanted; });
    for (auto slot = first; slot != byFile.end() && slot->hash == hash; ++slot)
        if (list[static_cast<size_t>(slot->place)].file == file)
            return slot->place;
    return -1;
}

std::pair<const PresetList::NameSlot*, const PresetList::NameSlot*>
PresetList::slotsNamed(const juce::String& folded) const
{
    const auto hash = folded.hash();
    const auto before = [](const NameSlot& slot, const std::pair<size_t, const juce::String*>& wanted)
    { return slot.hash != wanted.first ? slot.hash < wanted.first : slot.folded < *wanted.second; };
    const auto after = [](const std::pair<size_t, const juce::String*>& wanted, const NameSlot& slot)
    { return slot.hash != wanted.first ? wanted.first < slot.hash : *wanted.second < slot.folded; };
    const std::pair<size_t, const juce::String*> wanted{hash, &folded};
    const auto first = std::lower_bound(byName.begin(), byName.end(), wanted, before);
    const auto last = std::upper_bound(first, byName.end(), wanted, after);
    return {byName.data() + (first - byName.begin()), byName.data() + (last - byName.begin())};
}

std::vector<int> PresetList::placesNamed(const juce::String& name) const
{
    const auto [first, last] = slotsNamed(foldedName(name));
    std::vector<int> places;
    places.reserve(static_cast<size_t>(last - first));
    for (auto slot = first; slot != last; ++slot)
        places.push_back(slot->place);
    return places;
}

int PresetList::placeFor(const PresetEntry& entry) const
{
    const auto place = std::partition_point(list.begin(), list.end(), [&entry](const PresetEntry& listed)
                                            { return PresetListOrder::comesBefore(listed, entry); });
    return static_cast<int>(place - list.begin());
}

bool PresetList::showsAsSame(const std::vector<PresetEntry>& other) const
{
    return std::equal(list.begin(), list.end(), other.begin(), other.end(),
                      [](const PresetEntry& before, const PresetEntry& now)
                      {
                          return before.isFactory == now.isFactory && before.file == now.file &&
                                 before.name == now.name && before.folder == now.folder;
                      });
}

std::optional<std::pair<PresetList, int>> PresetList::withEntry(PresetEntry entry, const std::vector<int>& alsoGoes,
                                                                unsigned long generation) const
{
    // Only the entries of its file and of its name are looked at, through the indexes.
    std::vector<int> going;
    going.reserve(alsoGoes.size() + 2);
    for (const auto place : alsoGoes)
        if (juce::isPositiveAndBelow(place, size()))
            going.push_back(place);
    auto folded = foldedName(entry.name);
    const auto [first, last] = slotsNamed(folded);
    for (auto slot = first; slot != last; ++slot)
    {
        const auto& listed = list[static_cast<size_t>(slot->place)];
        if (entry.isFactory && !listed.isFactory && listed.file != entry.file)
            return std::nullopt; // hidden behind a user preset of its name
        if (!entry.isFactory && listed.isFactory)
            going.push_back(slot->place);
    }
    if (const auto same = indexOfFile(entry.file); same >= 0)
        going.push_back(same);
    std::sort(going.begin(), going.end());
    going.erase(std::unique(going.begin(), going.end()), going.end());

    PresetList result;
    result.whole = whole;
    result.shownGeneration = generation;
    result.list.reserve(list.size() + 1);
    size_t next = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (next < going.size() && going[next] == static_cast<int>(i))
        {
            ++next;
            continue;
        }
        result.list.push_back(list[i]);
    }
    const auto place = std::upper_bound(result.list.begin(), result.list.end(), entry, &PresetListOrder::comesBefore);
    const auto index = static_cast<int>(place - result.list.begin());
    result.list.insert(place, std::move(entry));
    result.deriveIndexes(*this, going, index, folded);
    return std::make_pair(std::move(result), index);
}

PresetList PresetList::without(int place, bool complete, unsigned long generation) const
{
    PresetList result;
    result.whole = complete;
    result.shownGeneration = generation;
    std::vector<int> going;
    if (juce::isPositiveAndBelow(place, size()))
        going.push_back(place);
    result.list.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        if (static_cast<int>(i) != place)
            result.list.push_back(list[i]);
    result.deriveIndexes(*this, going, -1, {});
    return result;
}

std::shared_ptr<const PresetMenuShape> PresetList::menuShape(int rowsPerLevel, int rowsAtTop) const
{
    if (kept == nullptr)
        return nullptr;
    const std::lock_guard<std::mutex> guard(kept->lock);
    for (const auto& shape : kept->shapes)
        if (shape->isFor(rowsPerLevel, rowsAtTop))
            return shape;
    return nullptr;
}

std::shared_ptr<const PresetMenuShape> PresetList::latestMenuShape() const
{
    if (kept == nullptr)
        return nullptr;
    const std::lock_guard<std::mutex> guard(kept->lock);
    return kept->shapes.empty() ? nullptr : kept->shapes.back();
}

void PresetList::keepMenuShape(std::shared_ptr<const PresetMenuShape> shape) const
{
    // A few scales' worth: a user who tries the scales keeps no shape of each for as long as the list stands.
    constexpr size_t keptAtMost = 3;
    if (kept == nullptr || shape == nullptr)
        return;
    std::shared_ptr<const PresetMenuShape> dropped;
    const std::lock_guard<std::mutex> guard(kept->lock);
    auto& shapes = kept->shapes;
    shapes.erase(std::remove_if(shapes.begin(), shapes.end(),
                                [&](const auto& old) { return old->isFor(shape->getRowsPerLevel(), shape->getRowsAtTop()); }),
                 shapes.end());
    if (shapes.size() >= keptAtMost)
    {
        dropped = std::move(shapes.front());
        shapes.erase(shapes.begin());
    }
    shapes.push_back(std::move(shape));
}

PresetList PresetList::withValues(int place, std::shared_ptr<const PresetValues> values,
                                  unsigned long generation) const
{
    // The names and files stay: so do the indexes.
    PresetList result;
    result.whole = whole;
    result.shownGeneration = generation;
    result.list = list;
    if (juce::isPositiveAndBelow(place, size()))
        result.list[static_cast<size_t>(place)].values = std::move(values);
    result.byFile = byFile;
    result.byName = byName;
    return result;
}

void PresetList::deriveIndexes(const PresetList& from, const std::vector<int>& going, int added,
                               const juce::String& addedFolded)
{
    // A place moves back by the entries gone before it, and on by one from where the new entry stands. Moving
    // every place alike keeps the slots of one hash (and one name) in list order.
    const auto moved = [&](int place)
    {
        const auto gone = static_cast<int>(std::lower_bound(going.begin(), going.end(), place) - going.begin());
        const auto now = place - gone;
        return added >= 0 && now >= added ? now + 1 : now;
    };
    const auto goes = [&](int place) { return std::binary_search(going.begin(), going.end(), place); };

    byFile.reserve(from.byFile.size() + 1);
    for (const auto& slot : from.byFile)
        if (!goes(slot.place))
            byFile.push_back({slot.hash, moved(slot.place)});
    byName.reserve(from.byName.size() + 1);
    for (const auto& slot : from.byName)
        if (!goes(slot.place))
            byName.push_back({slot.hash, slot.folded, moved(slot.place)});

    if (added < 0)
        return;
    const FileSlot file{hashOfFile(list[static_cast<size_t>(added)].file), added};
    byFile.insert(std::upper_bound(byFile.begin(), byFile.end(), file, &PresetList::fileOrder), file);
    NameSlot name{addedFolded.hash(), addedFolded, added};
    const auto position = std::upper_bound(byName.begin(), byName.end(), name, &PresetList::nameOrder);
    byName.insert(position, std::move(name));
}
