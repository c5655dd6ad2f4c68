/*
 * Tests PresetMenuLayout::arrange, which turns a flat preset list, the index of the current preset
 * (the tests pass -1 where none is current) and two row bounds into a tree of menu nodes. Small
 * helpers build PresetEntry lists and read back each level's texts, and walk collects every preset
 * index a tree reaches. The cases cover a list short enough for one flat level, folders turned
 * into submenus merged across case, overlong levels cut into alphabetical ranges titled by the
 * letters that tell them apart, and a 10000-preset library checked for coverage, level bounds,
 * balanced ranges and one ticked path to the current preset.
 */
#include "controls/PresetMenuLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace
{
using Node = PresetMenuLayout::Node;

// Builds an entry with no folder, as a user preset, unless the caller says otherwise.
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
    // A range title as the layout spells it: both ends joined by PresetMenuLayout::rangeDash.
    return juce::String(a) + PresetMenuLayout::rangeDash + b;
}

// Every preset index the tree reaches, with how often, and the largest level.
void walk(const std::vector<Node>& level, std::multiset<int>& reached, size_t& largest)
{
    // Submenus count toward the size of their level but are not presets; only leaves add their
    // presetIndex, so a preset reached twice shows up as a repeated key.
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
    // Four entries under a top bound of 4 fit, so folders and the factory flag are ignored, and
    // the order, the indices and the tick all follow the list as given.
    const auto level = PresetMenuLayout::arrange(list, 2, 3, 4);
    ASSERT_EQ(texts(level), juce::StringArray({"INIT", "Warm", "Bass", "Lead"}));
    for (size_t i = 0; i < level.size(); ++i)
    {
        EXPECT_EQ(level[i].presetIndex, static_cast<int>(i));
        EXPECT_TRUE(level[i].children.empty());
        EXPECT_EQ(level[i].holdsCurrent, i == 2);
    }
    // An empty list gives an empty top level.
    EXPECT_TRUE(PresetMenuLayout::arrange({}, -1, 10, 10).empty());
}

TEST(PresetMenuLayout, SubfoldersBecomeSubmenusMergedAcrossFactoryAndUserIgnoringCase)
{
    // In list order: INIT, the factory presets, the user presets.
    std::vector<PresetEntry> list{entry("INIT", "", true),      entry("Deep", "Bass", true),
                                  entry("Zap", "", true),       entry("Sub", "Bass/Mono", true),
                                  entry("Acid", "bass"),        entry("Keys", "Pads"),
                                  entry("Alpha")};
    // Index 3 is Sub in Bass/Mono; a top bound of 5 holds the five top items, so no ranges are
    // made.
    const auto top = PresetMenuLayout::arrange(list, 3, 10, 5);

    // INIT first, then the folders by name, then the level's other presets in list order.
    ASSERT_EQ(texts(top), juce::StringArray({"INIT", "Bass", "Pads", "Zap", "Alpha"}));
    const auto& bass = top[1];
    ASSERT_TRUE(bass.isSubmenu());
    // The nested Mono folder comes before the level's presets, and Deep (factory, in Bass) and
    // Acid (user, in bass) share one submenu.
    EXPECT_EQ(texts(bass.children), juce::StringArray({"Mono", "Deep", "Acid"}));
    EXPECT_EQ(texts(bass.children[0].children), juce::StringArray({"Sub"}));

    // The current preset ticked, and the way to it.
    EXPECT_TRUE(bass.holdsCurrent);
    // Each submenu on the way to the current preset is ticked as well as the leaf itself; the
    // sibling leaf Deep is not.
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
    // Each case has eight or nine names under bounds of 4: eight names make two ranges of four,
    // nine make three ranges of three.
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
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // In the last case each range's names share one initial that the next range lacks, so a
        // single letter titles the range and no dash appears.
        const auto top = PresetMenuLayout::arrange(c.list, -1, 4, 4);
        EXPECT_EQ(texts(top), c.titles);
    }
}

TEST(PresetMenuLayout, RangesHoldTheLevelInAlphabeticalOrderAfterInit)
{
    // A user preset listed after the factory ones comes in its alphabetical place; INIT stays on top.
    std::vector<PresetEntry> list{entry("INIT", "", true), entry("Cello", "", true), entry("Drum", "", true),
                                  entry("Flute", "", true), entry("Acid"), entry("Bass"), entry("Echo")};
    // INIT plus six presets under a top bound of 4: INIT stays first, and the other six are sorted
    // by name into two ranges of three.
    const auto top = PresetMenuLayout::arrange(list, -1, 3, 4);
    ASSERT_EQ(texts(top).joinIntoString("|"), "INIT|" + dash("A", "C") + "|" + dash("D", "F"));
    EXPECT_EQ(texts(top[1].children), juce::StringArray({"Acid", "Bass", "Cello"}));
    EXPECT_EQ(texts(top[2].children), juce::StringArray({"Drum", "Echo", "Flute"}));
    // Echo sorts between Drum and Flute, yet it keeps its list index 6.
    EXPECT_EQ(top[2].children[1].presetIndex, 6);
}

TEST(PresetMenuLayout, EveryPresetOfALargeLibraryIsReachedOnceThroughBalancedLevelsWithinTheBound)
{
    for (const int folders : {0, 20})
    {
        SCOPED_TRACE(folders);
        std::vector<PresetEntry> list;
        // Zero-padded numbers make name order match list order; with 20 folders, each group gets
        // every twentieth preset.
        for (int i = 0; i < 10000; ++i)
            list.push_back(entry("Preset " + juce::String(i).paddedLeft('0', 5),
                                 folders == 0 ? juce::String() : "Group " + juce::String(i % folders)));
        for (const int rows : {3, 15, 30})
        {
            SCOPED_TRACE(rows);
            // The top level is bounded by rows - 1 and each deeper level by rows; with rows at 3,
            // ten thousand presets need many levels.
            const auto top = PresetMenuLayout::arrange(list, 4321, rows, rows - 1);
            EXPECT_LE(top.size(), static_cast<size_t>(rows - 1));

            std::multiset<int> reached;
            size_t largest = 0;
            walk(top, reached, largest);
            EXPECT_LE(largest, static_cast<size_t>(rows));
            // Equal counts in the multiset and the set mean that no index is reached twice and
            // that 10000 distinct indices are reached.
            ASSERT_EQ(reached.size(), list.size());
            EXPECT_EQ(std::set<int>(reached.begin(), reached.end()).size(), list.size());

            // Ranges of one level differ in size by one item at most.
            std::function<void(const std::vector<Node>&)> balanced = [&](const std::vector<Node>& level)
            {
                // Only range submenus, the ones whose title holds the dash, are compared, so
                // folder submenus may differ in size; a level with no ranges leaves most at 0 and
                // skips the check.
                size_t least = SIZE_MAX, most = 0;
                for (const auto& node : level)
                    if (node.isSubmenu() && node.text.contains(PresetMenuLayout::rangeDash))
                    {
                        least = std::min(least, node.children.size());
                        most = std::max(most, node.children.size());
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
                // Exactly one node per level is ticked; the loop follows it down until it reaches
                // a leaf, which must be preset 4321.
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
            // A depth above 1 shows that the current preset of so large a library never sits
            // directly on the top level.
            EXPECT_GT(depth, 1);
        }
    }
}
