#include "presets/PresetList.h"

#include "presets/PresetListOrder.h"
#include "presets/PresetMenuShape.h"

#include <algorithm>

PresetList::PresetList(std::vector<PresetEntry> inOrder, bool complete, unsigned long generation)
    : list(std::move(inOrder)), whole(complete), shownGeneration(generation)
{
    byFile.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        byFile.emplace(list[i].file.getFullPathName(), static_cast<int>(i));
        byName[foldedName(list[i].name)].push_back(static_cast<int>(i));
    }
}

int PresetList::indexOfFile(const juce::File& file) const
{
    if (file == juce::File())
        return -1;
    const auto found = byFile.find(file.getFullPathName());
    return found != byFile.end() ? found->second : -1;
}

const std::vector<int>& PresetList::placesNamed(const juce::String& name) const
{
    static const std::vector<int> none;
    const auto found = byName.find(foldedName(name));
    return found != byName.end() ? found->second : none;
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

std::pair<std::vector<PresetEntry>, int> PresetList::withEntry(PresetEntry entry,
                                                              const std::vector<int>& alsoGoes) const
{
    // Only the entries of its file and of its name are looked at, through the indexes.
    std::vector<int> going(alsoGoes);
    const auto& sameName = placesNamed(entry.name);
    for (const auto place : sameName)
    {
        const auto& listed = list[static_cast<size_t>(place)];
        if (entry.isFactory && !listed.isFactory && listed.file != entry.file)
            return {list, -1}; // hidden behind a user preset of its name
        if (!entry.isFactory && listed.isFactory)
            going.push_back(place);
    }
    if (const auto same = indexOfFile(entry.file); same >= 0)
        going.push_back(same);
    std::sort(going.begin(), going.end());
    going.erase(std::unique(going.begin(), going.end()), going.end());

    std::vector<PresetEntry> result;
    result.reserve(list.size() + 1);
    size_t next = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (next < going.size() && going[next] == static_cast<int>(i))
        {
            ++next;
            continue;
        }
        result.push_back(list[i]);
    }
    const auto place = std::upper_bound(result.begin(), result.end(), entry, &PresetListOrder::comesBefore);
    const auto index = static_cast<int>(place - result.begin());
    result.insert(place, std::move(entry));
    return {std::move(result), index};
}

std::vector<PresetEntry> PresetList::without(int place) const
{
    std::vector<PresetEntry> result;
    result.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        if (static_cast<int>(i) != place)
            result.push_back(list[i]);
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
