#include "presets/PresetMenuLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace
{
using Node = PresetMenuLayout::Node;

PresetEntry entry(const juce::String& name, const juce::String& folder = {}, bool isFactory = false)
{
    PresetEntry e;
    e.name = name;
    e.folder = folder;
    e.isFactory = isFactory;
    return e;
}

std::vector<PresetEntry> named(std::initializer_list<const char*> names)
{
    std::vector<PresetEntry> list;
    for (const auto* name : names)
        list.push_back(entry(name));
    return list;
}

juce::StringArray texts(const std::vector<Node>& level)
{
    juce::StringArray result;
    for (const auto& node : level)
        result.add(node.text);
    return result;
}

juce::String dash(const char* a, const char* b)
{
    return juce::String(a) + PresetMenuLayout::rangeDash + b;
}

// A submenu that is not one of the library's folders is a range.
bool isRangeOf(const Node& node, const std::set<juce::String>& folderTitles)
{
    return node.isSubmenu() && folderTitles.count(node.text) == 0;
}

// Every preset index the tree reaches, with how often, and the largest level.
void walk(const std::vector<Node>& level, std::multiset<int>& reached, size_t& largest)
{
    largest = std::max(largest, level.size());
    for (const auto& node : level)
    {
        if (node.isSubmenu())
            walk(node.children, reached, largest);
        else
            reached.insert(node.presetIndex);
    }
}
} // namespace

TEST(PresetMenuLayout, AListThatFitsIsOneLevelInListOrderWhateverItsFolders)
{
    std::vector<PresetEntry> list{entry("INIT"), entry("Warm", "Keys", true), entry("Bass", "a/b"), entry("Lead")};
    const auto level = PresetMenuLayout::arrange(list, 2, 3, 4);
    ASSERT_EQ(texts(level), juce::StringArray({"INIT", "Warm", "Bass", "Lead"}));
    for (size_t i = 0; i < level.size(); ++i)
    {
        EXPECT_EQ(level[i].presetIndex, static_cast<int>(i));
        EXPECT_TRUE(level[i].children.empty());
        EXPECT_EQ(level[i].holdsCurrent, i == 2);
    }
    EXPECT_TRUE(PresetMenuLayout::arrange({}, -1, 10, 10).empty());
}

TEST(PresetMenuLayout, SubfoldersBecomeSubmenusMergedAcrossFactoryAndUserIgnoringCase)
{
    // In list order: INIT, the factory presets, the user presets.
    std::vector<PresetEntry> list{entry("INIT", "", true),      entry("Deep", "Bass", true),
                                  entry("Zap", "", true),       entry("Sub", "Bass/Mono", true),
                                  entry("Acid", "bass"),        entry("Keys", "Pads"),
                                  entry("Alpha")};
    const auto top = PresetMenuLayout::arrange(list, 3, 10, 5);

    // INIT first, then the folders by name, then the level's other presets in list order.
    ASSERT_EQ(texts(top), juce::StringArray({"INIT", "Bass", "Pads", "Zap", "Alpha"}));
    const auto& bass = top[1];
    ASSERT_TRUE(bass.isSubmenu());
    EXPECT_EQ(texts(bass.children), juce::StringArray({"Mono", "Deep", "Acid"}));
    EXPECT_EQ(texts(bass.children[0].children), juce::StringArray({"Sub"}));

    // The current preset ticked, and the way to it.
    EXPECT_TRUE(bass.holdsCurrent);
    EXPECT_TRUE(bass.children[0].holdsCurrent);
    EXPECT_TRUE(bass.children[0].children[0].holdsCurrent);
    EXPECT_FALSE(bass.children[1].holdsCurrent);
    EXPECT_FALSE(top[0].holdsCurrent || top[2].holdsCurrent || top[3].holdsCurrent || top[4].holdsCurrent);
}

TEST(PresetMenuLayout, ALevelTooLongIsCutIntoRangesNamedByTheLettersThatTellThemApart)
{
    struct Case
    {
        const char* what;
        std::vector<PresetEntry> list;
        juce::StringArray titles;
    };
    const Case cases[] = {
        {"first letters differ at the border",
         named({"Acid", "Air", "Bass", "Bell", "Cello", "Chord", "Drum", "Flute"}),
         {dash("A", "B"), dash("C", "F")}},
        {"names that share their start",
         named({"Acid", "Air", "Bass", "Bell", "Bongo", "Cello", "Chord", "Flute"}),
         {dash("Ac", "Be"), dash("Bo", "Fl")}},
        {"numbered names",
         named({"Preset 00", "Preset 01", "Preset 02", "Preset 03", "Preset 04", "Preset 05", "Preset 06",
                "Preset 07", "Preset 08"}),
         {dash("Preset 00", "Preset 02"), dash("Preset 03", "Preset 05"), dash("Preset 06", "Preset 08")}},
        {"a range of one initial", named({"Pad", "Pax", "Pin", "Pop", "Ra", "Rb", "Rc", "Rd"}),
         {juce::String("P"), juce::String("R")}},
        {"a border at a carry takes whole numbers",
         named({"Preset 0096", "Preset 0097", "Preset 0098", "Preset 0099", "Preset 0100", "Preset 0101",
                "Preset 0102", "Preset 0103"}),
         {dash("Preset 0096", "Preset 0099"), dash("Preset 0100", "Preset 0103")}},
        {"a number inside a name is taken whole, the words after it are not",
         named({"Kick 808 Room", "Kick 808 Tight", "Kick 808 Wide", "Kick 909", "Kick 909 Dry", "Kick 99"}),
         {juce::String("Kick 808"), dash("Kick 909", "Kick 99")}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto top = PresetMenuLayout::arrange(c.list, -1, 4, 4);
        EXPECT_EQ(texts(top).joinIntoString(" | "), c.titles.joinIntoString(" | "));
    }
}

TEST(PresetMenuLayout, RangesHoldTheLevelInAlphabeticalOrderAfterInit)
{
    // A user preset listed after the factory ones comes in its alphabetical place; INIT stays on top.
    std::vector<PresetEntry> list{entry("INIT", "", true), entry("Cello", "", true), entry("Drum", "", true),
                                  entry("Flute", "", true), entry("Acid"), entry("Bass"), entry("Echo")};
    const auto top = PresetMenuLayout::arrange(list, -1, 3, 4);
    ASSERT_EQ(texts(top).joinIntoString("|"), "INIT|" + dash("A", "C") + "|" + dash("D", "F"));
    EXPECT_EQ(texts(top[1].children), juce::StringArray({"Acid", "Bass", "Cello"}));
    EXPECT_EQ(texts(top[2].children), juce::StringArray({"Drum", "Echo", "Flute"}));
    EXPECT_EQ(top[2].children[1].presetIndex, 6);
}

TEST(PresetMenuLayout, EveryPresetOfALargeLibraryIsReachedOnceThroughBalancedLevelsWithinTheBound)
{
    for (const int folders : {0, 20})
    {
        SCOPED_TRACE(folders);
        std::vector<PresetEntry> list;
        for (int i = 0; i < 10000; ++i)
            list.push_back(entry("Preset " + juce::String(i).paddedLeft('0', 5),
                                 folders == 0 ? juce::String() : "Group " + juce::String(i % folders)));
        std::set<juce::String> folderTitles;
        for (int f = 0; f < folders; ++f)
            folderTitles.insert("Group " + juce::String(f));
        const auto isRange = [&](const Node& node) { return isRangeOf(node, folderTitles); };

        for (const int rows : {3, 15, 30})
        {
            SCOPED_TRACE(rows);
            const auto top = PresetMenuLayout::arrange(list, 4321, rows, rows - 1);
            EXPECT_LE(top.size(), static_cast<size_t>(rows - 1));

            std::multiset<int> reached;
            size_t largest = 0;
            walk(top, reached, largest);
            EXPECT_LE(largest, static_cast<size_t>(rows));
            ASSERT_EQ(reached.size(), list.size());
            EXPECT_EQ(std::set<int>(reached.begin(), reached.end()).size(), list.size());

            // Ranges of one level hold as many of the level's items as each other, give or take one: the presets
            // they hold however deep their own ranges go, a folder counted once.
            std::function<size_t(const Node&)> itemsHeld = [&](const Node& range)
            {
                size_t held = 0;
                for (const auto& child : range.children)
                    held += isRange(child) ? itemsHeld(child) : 1;
                return held;
            };
            std::function<void(const std::vector<Node>&)> balanced = [&](const std::vector<Node>& level)
            {
                size_t least = SIZE_MAX, most = 0;
                for (const auto& node : level)
                    if (isRange(node))
                    {
                        least = std::min(least, itemsHeld(node));
                        most = std::max(most, itemsHeld(node));
                    }
                if (most > 0)
                    EXPECT_LE(most - least, 1u);
                for (const auto& node : level)
                    balanced(node.children);
            };
            balanced(top);

            // One path of ticked items leads down to the current preset.
            const auto* level = &top;
            int depth = 0;
            for (;;)
            {
                ASSERT_EQ(std::count_if(level->begin(), level->end(), [](const Node& n) { return n.holdsCurrent; }),
                          1);
                const auto& ticked =
                    *std::find_if(level->begin(), level->end(), [](const Node& n) { return n.holdsCurrent; });
                ++depth;
                if (!ticked.isSubmenu())
                {
                    EXPECT_EQ(ticked.presetIndex, 4321);
                    break;
                }
                level = &ticked.children;
            }
            EXPECT_GT(depth, 1);
        }
    }
}

namespace
{
bool isDigit(juce::juce_wchar c)
{
    return juce::CharacterFunctions::isDigit(c);
}

// Checks both ends of every range title below `level` against the items it begins and ends with (the first and
// last in its alphabetical order, a folder's title or a preset's name): each end is the start of that item's text,
// and never stops between two digits of a number in it. Adds what is wrong to `faults`; returns how many ends were
// checked.
int checkRangeEnds(const std::vector<Node>& level, const std::set<juce::String>& folderTitles,
                   bool endsWithDigitsAreWhole, juce::StringArray& faults)
{
    int checked = 0;
    for (const auto& node : level)
    {
        if (!node.isSubmenu())
            continue;
        checked += checkRangeEnds(node.children, folderTitles, endsWithDigitsAreWhole, faults);
        if (!isRangeOf(node, folderTitles))
            continue;

        const auto* first = &node;
        while (isRangeOf(*first, folderTitles))
            first = &first->children.front();
        const auto* last = &node;
        while (isRangeOf(*last, folderTitles))
            last = &last->children.back();

        // A title of one end stands for both.
        const auto dashAt = node.text.indexOf(PresetMenuLayout::rangeDash);
        const auto firstEnd = dashAt < 0 ? node.text : node.text.substring(0, dashAt);
        const auto lastEnd = dashAt < 0 ? node.text : node.text.substring(dashAt + PresetMenuLayout::rangeDash.length());
        const std::pair<juce::String, juce::String> endAndItem[] = {{firstEnd, first->text}, {lastEnd, last->text}};
        for (const auto& [end, item] : endAndItem)
        {
            ++checked;
            const auto length = end.length();
            if (!item.startsWithIgnoreCase(end))
                faults.add("\"" + end + "\" does not begin \"" + item + "\"");
            else if (length > 0 && length < item.length() && isDigit(end[length - 1]) && isDigit(item[length]))
                faults.add("\"" + node.text + "\" ends inside the number of \"" + item + "\"");
            else if (endsWithDigitsAreWhole && end.containsAnyOf("0123456789") && end != item)
                faults.add("\"" + node.text + "\" does not read as \"" + item + "\"");
        }
    }
    return checked;
}

juce::String firstFew(const juce::StringArray& faults)
{
    juce::StringArray few;
    for (int i = 0; i < std::min(faults.size(), 6); ++i)
        few.add(faults[i]);
    return juce::String(faults.size()) + " ends wrong, among them:\n" + few.joinIntoString("\n");
}
} // namespace

// An end of a range title that reaches into a number takes the whole number: "Preset 0776" would read as a preset
// that does not exist, where the range runs from "Preset 07769".
TEST(PresetMenuLayout, RangeTitlesNeverEndInsideANumber)
{
    struct Case
    {
        int count, folders, rows;
    };
    const Case numbered[] = {{10000, 0, 15}, {10000, 0, 40},  {10000, 20, 15}, {10000, 20, 40},
                             {50000, 0, 15}, {50000, 0, 40},  {50000, 20, 15}, {50000, 20, 40},
                             {10000, 20, 77}, {50000, 20, 77}};
    for (const auto& c : numbered)
    {
        SCOPED_TRACE(juce::String(c.count) + " presets, " + juce::String(c.folders) + " folders, " +
                     juce::String(c.rows) + " rows");
        std::vector<PresetEntry> list;
        std::set<juce::String> folderTitles;
        for (int i = 0; i < c.count; ++i)
        {
            const auto folder = c.folders == 0 ? juce::String() : "Group " + juce::String(i % c.folders).paddedLeft('0', 2);
            list.push_back(entry("Preset " + juce::String(i).paddedLeft('0', 5), folder));
            if (folder.isNotEmpty())
                folderTitles.insert(folder);
        }
        const auto top = PresetMenuLayout::arrange(list, -1, c.rows, c.rows);
        juce::StringArray faults;
        EXPECT_GT(checkRangeEnds(top, folderTitles, true, faults), 0);
        EXPECT_TRUE(faults.isEmpty()) << firstFew(faults);
    }

    // Names with numbers of every length, in the middle and at the end, with and without a space before them.
    std::vector<PresetEntry> mixed;
    for (int i = 0; i < 3000; ++i)
    {
        const auto n = juce::String(i * 7 % 1013);
        switch (i % 5)
        {
            case 0: mixed.push_back(entry("Bass " + n)); break;
            case 1: mixed.push_back(entry("Kick " + n + (i % 2 == 0 ? " Room" : " Tight"))); break;
            case 2: mixed.push_back(entry("Pad" + n + "b")); break;
            case 3: mixed.push_back(entry("FX " + n + "." + juce::String(i % 10))); break;
            default: mixed.push_back(entry("Lead " + juce::String(i % 4) + " " + n)); break;
        }
    }
    for (const int rows : {5, 15, 40})
    {
        SCOPED_TRACE(juce::String("mixed names, ") + juce::String(rows) + " rows");
        juce::StringArray faults;
        EXPECT_GT(checkRangeEnds(PresetMenuLayout::arrange(mixed, -1, rows, rows), {}, false, faults), 0);
        EXPECT_TRUE(faults.isEmpty()) << firstFew(faults);
    }
}

// The menu draws its items in capitals: items of one level that would read the same show their folders, and where
// even those read the same (folders whose names differ only in letter case) a number tells them apart. Other items
// keep their names, and ranges are named by the presets' names.
TEST(PresetMenuLayout, ItemsThatWouldReadTheSameShowTheirFolders)
{
    const auto shown = [](const std::vector<Node>& level) { return texts(level).joinIntoString(" | "); };

    // Flat: as many slots as presets.
    const std::vector<PresetEntry> flat{entry("Pad", "Keys", true), entry("PAD", "Ambient", true),
                                        entry("Zed", "Keys", true), entry("pad"),
                                        entry("Lead", "x"),         entry("Lead", "X")};
    const auto level = PresetMenuLayout::arrange(flat, -1, 10, 10);
    EXPECT_EQ(shown(level), "Keys/Pad | Ambient/PAD | Zed | pad | x/Lead (1) | X/Lead (2)");
    for (size_t i = 0; i < level.size(); ++i)
        EXPECT_EQ(level[i].presetIndex, static_cast<int>(i));

    // Folders as levels, the factory's "Keys" and the user's "KEYS" merged: the level of the folder tells the two
    // "Pad"s in it apart by number. Items of different levels are told apart by their levels.
    const std::vector<PresetEntry> nested{entry("Pad", "Keys", true), entry("Lead", "Solo", true),
                                          entry("Pad", "KEYS"), entry("Lead"), entry("Warm", "Keys")};
    const auto top = PresetMenuLayout::arrange(nested, -1, 10, 3);
    ASSERT_EQ(shown(top), "KEYS | Solo | Lead");
    EXPECT_EQ(shown(top[0].children), "Keys/Pad (1) | KEYS/Pad (2) | Warm");
    EXPECT_EQ(shown(top[1].children), "Lead");

    // Ranges: named by the names, whatever their items show.
    std::vector<PresetEntry> ranged;
    for (const auto* name : {"Acid", "Bell", "Cello"})
        ranged.push_back(entry(name, "Keys"));
    ranged.push_back(entry("Pad", "Keys"));
    ranged.push_back(entry("Pad", "KEYS"));
    ranged.push_back(entry("Zed", "Keys"));
    const auto keys = PresetMenuLayout::arrange(ranged, -1, 3, 3);
    ASSERT_EQ(shown(keys), "KEYS");
    ASSERT_EQ(shown(keys[0].children), dash("A", "C") + " | " + dash("P", "Z"));
    EXPECT_EQ(shown(keys[0].children[1].children), "Keys/Pad (1) | KEYS/Pad (2) | Zed");
}

// Presets of one name in the factory's "Keys" and the user's "keys" (one merged folder of the menu) whose level is
// cut into ranges at the very place between the two, as 2.5 times the scale leaves a level of 34 rows: each still
// shows its folder, and the number that tells the folders apart, wherever the cut falls.
TEST(PresetMenuLayout, PresetsOfOneNameSplitByARangeStillShowTheirFolders)
{
    std::vector<PresetEntry> presets;
    for (int i = 0; i < 66; ++i)
        presets.push_back(entry("PAD " + juce::String(i).paddedLeft('0', 3), "Keys", true));
    presets.push_back(entry("PAD 033", "keys"));
    presets.push_back(entry("Zed"));
    const auto top = PresetMenuLayout::arrange(presets, -1, 34, 34);

    std::vector<juce::String> shared;
    const std::function<void(const std::vector<Node>&)> find = [&](const std::vector<Node>& level)
    {
        for (const auto& node : level)
        {
            if (node.isSubmenu())
                find(node.children);
            else if (node.text.containsIgnoreCase("PAD 033"))
                shared.push_back(node.text);
        }
    };
    find(top);
    ASSERT_EQ(shared.size(), 2u);
    for (const auto& text : shared)
        EXPECT_TRUE(text.startsWithIgnoreCase("Keys/PAD 033")) << text;
    EXPECT_FALSE(shared[0].equalsIgnoreCase(shared[1]));
}
