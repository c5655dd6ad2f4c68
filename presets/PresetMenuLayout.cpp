#include "presets/PresetMenuLayout.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

const juce::String PresetMenuLayout::rangeDash(juce::CharPointer_UTF8(" \xe2\x80\x93 "));

namespace
{
using Node = PresetMenuLayout::Node;

// A folder of the merged factory and user trees: its subfolders by name ignoring case (the map's order is the
// menu's), and its own presets in list order.
struct Folder
{
    juce::String title;
    std::map<juce::String, Folder> subfolders;
    std::vector<int> presets;
};

template <typename Presets> Folder folderTreeOf(const Presets& presets)
{
    Folder root;
    // A library has few folders and many presets in each: each spelling of a folder's path is walked once.
    std::unordered_map<juce::String, Folder*> walked;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        auto& folder = walked[presets[i].folder];
        if (folder == nullptr)
        {
            folder = &root;
            for (const auto& part : juce::StringArray::fromTokens(presets[i].folder, "/", {}))
            {
                if (part.isEmpty())
                    continue;
                auto& sub = folder->subfolders[part.toUpperCase()];
                // The same title whichever of two spellings the walk met first.
                if (sub.title.isEmpty() || part.compare(sub.title) < 0)
                    sub.title = part;
                folder = &sub;
            }
        }
        folder->presets.push_back(static_cast<int>(i));
    }
    return root;
}

template <typename Presets> Node presetItem(const Presets& presets, int index, int currentIndex)
{
    return {presets[static_cast<size_t>(index)].name, index, index == currentIndex, {}};
}

Node submenu(const juce::String& text, std::vector<Node> children)
{
    const auto leadsToCurrent =
        std::any_of(children.begin(), children.end(), [](const Node& child) { return child.holdsCurrent; });
    return {text, -1, leadsToCurrent, std::move(children)};
}

// How many leading characters two names share, ignoring case.
int sharedPrefixLength(const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();
    int length = 0;
    while (!p.isEmpty() && !q.isEmpty() &&
           juce::CharacterFunctions::toUpperCase(*p) == juce::CharacterFunctions::toUpperCase(*q))
    {
        ++p;
        ++q;
        ++length;
    }
    return length;
}

// The first `letters` characters of a name, or more where they stop inside a number: the end then takes the whole
// number, since "Preset 0776" would read as a preset that does not exist where the name is "Preset 07769".
juce::String rangeEnd(const juce::String& name, int letters)
{
    auto p = name.getCharPointer();
    juce::juce_wchar previous = 0;
    int length = 0;
    for (; !p.isEmpty() && length < letters; ++length)
        previous = p.getAndAdvance();
    while (!p.isEmpty() && juce::CharacterFunctions::isDigit(previous) && juce::CharacterFunctions::isDigit(*p))
    {
        previous = p.getAndAdvance();
        ++length;
    }
    return name.substring(0, length).trimEnd();
}

// The name of the range run[begin, end): the first letters of its first and last names, as many as tell each end
// from the name across its border (so neighbouring ranges never seem to overlap), the same number at both ends but
// where an end takes a whole number.
juce::String rangeTitle(const std::vector<Node>& run, size_t begin, size_t end)
{
    int letters = 1;
    if (begin > 0)
        letters = std::max(letters, sharedPrefixLength(run[begin - 1].text, run[begin].text) + 1);
    if (end < run.size())
        letters = std::max(letters, sharedPrefixLength(run[end - 1].text, run[end].text) + 1);

    const auto first = rangeEnd(run[begin].text, letters);
    const auto last = rangeEnd(run[end - 1].text, letters);
    return first.equalsIgnoreCase(last) ? first : first + PresetMenuLayout::rangeDash + last;
}

// The run in at most `slots` items: as it is when it fits, else cut into ranges of nearly equal size, as few as
// leave each within a level (or, where that is more than the slots, one per slot), each cut again when needed.
std::vector<Node> cutIntoRanges(std::vector<Node> run, size_t slots, size_t rowsPerLevel)
{
    if (run.size() <= slots)
        return run;

    const auto count = run.size();
    const auto groups = std::clamp<size_t>((count + rowsPerLevel - 1) / rowsPerLevel, 2, slots);

    std::vector<size_t> borders{0};
    for (size_t g = 0; g < groups; ++g)
        borders.push_back(borders.back() + count / groups + (g < count % groups ? 1 : 0));

    // A range never splits one name: presets that read the same are told apart by their folders only where they
    // stand side by side in one level, so a border between two of them moves past them (on whichever side is
    // nearer, within its neighbours' borders). Only a run of one name longer than a range is still split.
    const auto readsAsBefore = [&run](size_t at)
    { return !run[at].isSubmenu() && !run[at - 1].isSubmenu() && run[at].text.equalsIgnoreCase(run[at - 1].text); };
    for (size_t g = 1; g < groups; ++g)
    {
        auto later = borders[g], earlier = borders[g];
        while (later < borders[g + 1] && readsAsBefore(later))
            ++later;
        while (earlier > borders[g - 1] + 1 && readsAsBefore(earlier))
            --earlier;
        const bool laterFits = later < borders[g + 1] && !readsAsBefore(later);
        const bool earlierFits = earlier > borders[g - 1] && !readsAsBefore(earlier);
        if (laterFits && (!earlierFits || later - borders[g] <= borders[g] - earlier))
            borders[g] = later;
        else if (earlierFits)
            borders[g] = earlier;
    }

    std::vector<juce::String> titles;
    for (size_t g = 0; g < groups; ++g)
        titles.push_back(rangeTitle(run, borders[g], borders[g + 1]));

    std::vector<Node> ranges;
    for (size_t g = 0; g < groups; ++g)
    {
        std::vector<Node> part(std::make_move_iterator(run.begin() + static_cast<std::ptrdiff_t>(borders[g])),
                               std::make_move_iterator(run.begin() + static_cast<std::ptrdiff_t>(borders[g + 1])));
        ranges.push_back(submenu(titles[g], cutIntoRanges(std::move(part), rowsPerLevel, rowsPerLevel)));
    }
    return ranges;
}

// In the order of their texts ignoring case, those of one text in the order they came. A large library's level is
// mostly in that order already (the list orders a folder's presets by name), and where it is not, each text is
// compared as its upper case in UTF-8, made once per item, whose bytes order as compareIgnoreCase orders the texts
// (code point by code point, each in upper case): a comparison of juce::Strings ignoring case costs a case mapping
// per character at each of the sort's many comparisons.
void sortByText(std::vector<Node>& level)
{
    const auto before = [](const Node& a, const Node& b) { return a.text.compareIgnoreCase(b.text) < 0; };
    if (std::is_sorted(level.begin(), level.end(), before))
        return;

    std::vector<std::pair<std::string, size_t>> keyed;
    keyed.reserve(level.size());
    for (size_t i = 0; i < level.size(); ++i)
        keyed.emplace_back(level[i].text.toUpperCase().toStdString(), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Node> sorted;
    sorted.reserve(level.size());
    for (const auto& key : keyed)
        sorted.push_back(std::move(level[key.second]));
    level = std::move(sorted);
}

template <typename Presets>
std::vector<Node> levelOf(const Folder& folder, const Presets& presets, int currentIndex, size_t rowsPerLevel,
                          size_t slots)
{
    // Told once per preset, and by its length first: a folder of thousands holds an "INIT" or two at most.
    std::vector<bool> init(folder.presets.size());
    for (size_t i = 0; i < folder.presets.size(); ++i)
    {
        const auto& name = presets[static_cast<size_t>(folder.presets[i])].name;
        init[i] = name.length() == 4 && name.equalsIgnoreCase("INIT");
    }

    std::vector<Node> first, rest;
    rest.reserve(folder.subfolders.size() + folder.presets.size());
    for (size_t i = 0; i < folder.presets.size(); ++i)
        if (init[i])
            first.push_back(presetItem(presets, folder.presets[i], currentIndex));
    for (const auto& [key, sub] : folder.subfolders)
        rest.push_back(submenu(sub.title, levelOf(sub, presets, currentIndex, rowsPerLevel, rowsPerLevel)));
    for (size_t i = 0; i < folder.presets.size(); ++i)
        if (!init[i])
            rest.push_back(presetItem(presets, folder.presets[i], currentIndex));

    if (first.size() + rest.size() > slots)
    {
        // Too few slots left beside the "INIT" presets for ranges: they go into the ranges too.
        if (slots < first.size() + 2)
        {
            rest.insert(rest.begin(), std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()));
            first.clear();
        }
        sortByText(rest);
        rest = cutIntoRanges(std::move(rest), slots - first.size(), rowsPerLevel);
    }

    first.insert(first.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return first;
}

// The menu draws its items in capitals: preset items of one level that would read the same show their folders
// ("Keys/Pad", "Ambient/Pad"; a preset at the top of its preset folder keeps its name alone), and where even those
// read the same (folders whose names differ only in letter case) each takes a number as well, in list order. A
// name holds no "/", so a text with a folder never reads as another preset's name. Every level, submenus too.
template <typename Presets> void tellApart(std::vector<Node>& level, const Presets& presets)
{
    for (auto& node : level)
        if (node.isSubmenu())
            tellApart(node.children, presets);

    const auto drawn = [](const juce::String& text) { return text.toUpperCase(); };
    const auto groupsReadingTheSame = [&]
    {
        // Most levels hold no two such items: told by a hash of the drawn text, made without a string per item,
        // before any text is drawn in capitals.
        std::vector<std::pair<size_t, size_t>> hashes;
        hashes.reserve(level.size());
        for (size_t i = 0; i < level.size(); ++i)
            if (!level[i].isSubmenu())
            {
                size_t hash = 0;
                for (auto p = level[i].text.getCharPointer(); !p.isEmpty();)
                    hash = hash * 31 + static_cast<size_t>(juce::CharacterFunctions::toUpperCase(p.getAndAdvance()));
                hashes.emplace_back(hash, i);
            }
        std::sort(hashes.begin(), hashes.end());
        std::map<juce::String, std::vector<size_t>> groups;
        for (size_t from = 0; from < hashes.size();)
        {
            auto to = from + 1;
            while (to < hashes.size() && hashes[to].first == hashes[from].first)
                ++to;
            if (to - from > 1)
                for (auto k = from; k < to; ++k)
                    groups[drawn(level[hashes[k].second].text)].push_back(hashes[k].second);
            from = to;
        }
        for (auto& group : groups)
            std::sort(group.second.begin(), group.second.end());
        for (auto group = groups.begin(); group != groups.end();)
            group = group->second.size() > 1 ? std::next(group) : groups.erase(group);
        return groups;
    };

    auto same = groupsReadingTheSame();
    if (same.empty())
        return;
    for (const auto& [text, items] : same)
        for (const auto i : items)
            if (const auto& entry = presets[static_cast<size_t>(level[i].presetIndex)]; entry.folder.isNotEmpty())
                level[i].text = entry.folder + "/" + entry.name;

    same = groupsReadingTheSame();
    std::set<juce::String> taken;
    for (const auto& node : level)
        taken.insert(drawn(node.text));
    for (const auto& [text, items] : same)
    {
        int number = 0;
        for (const auto i : items)
        {
            juce::String numbered;
            do
                numbered = level[i].text + " (" + juce::String(++number) + ")";
            while (taken.count(drawn(numbered)) != 0);
            taken.insert(drawn(numbered));
            level[i].text = numbered;
        }
    }
}

// The presets as a vector or as a list's shared chunks (every function here reads them by their places only).
template <typename Presets>
std::vector<Node> arrangeAny(const Presets& presets, int currentIndex, int rowsPerLevel, int rowsAtTop)
{
    const auto rows = static_cast<size_t>(std::max(2, rowsPerLevel));
    const auto topRows = static_cast<size_t>(std::max(2, rowsAtTop));

    if (presets.size() <= topRows)
    {
        std::vector<Node> items;
        for (size_t i = 0; i < presets.size(); ++i)
            items.push_back(presetItem(presets, static_cast<int>(i), currentIndex));
        tellApart(items, presets);
        return items;
    }

    auto top = levelOf(folderTreeOf(presets), presets, currentIndex, rows, topRows);
    tellApart(top, presets);
    return top;
}
} // namespace

std::vector<PresetMenuLayout::Node> PresetMenuLayout::arrange(const std::vector<PresetEntry>& presets, int currentIndex,
                                                              int rowsPerLevel, int rowsAtTop)
{
    return arrangeAny(presets, currentIndex, rowsPerLevel, rowsAtTop);
}

std::vector<PresetMenuLayout::Node> PresetMenuLayout::arrangeShared(const SharedChunks<PresetEntry>& presets,
                                                                    int currentIndex, int rowsPerLevel, int rowsAtTop)
{
    return arrangeAny(presets, currentIndex, rowsPerLevel, rowsAtTop);
}
