// A list made from another by a change on the message thread (a save, a preset gone or read again at load) answers
// every look-up as the same list read afresh does: its indexes are carried over, not made again.
#include "presets/PresetList.h"
#include "presets/PresetListOrder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace
{
// Paths below a folder the test never makes: these entries carry only a name, origin, folder and
// file, with null values, so the list is checked on its files and names alone.
const juce::File userRoot("/nonexistent/wump-list/User");
const juce::File factoryRoot("/nonexistent/wump-list/Factory");

// For example, entryOf("Kick", "Drums") gives a user entry whose file is
// /nonexistent/wump-list/User/Drums/Kick.xml, and entryOf("Lead") gives .../User/Lead.xml with an
// empty folder.
PresetEntry entryOf(const juce::String& name, const juce::String& folder = {}, bool isFactory = false)
{
    const auto root = isFactory ? factoryRoot : userRoot;
    const auto where = folder.isEmpty() ? root : root.getChildFile(folder);
    return {name, nullptr, isFactory, where.getChildFile(name + ".xml"), folder};
}

PresetEntry factory(const juce::String& name, const juce::String& folder = {})
{
    return entryOf(name, folder, true);
}

// Sorted with the list's own order before the list is built, then marked complete at generation 1,
// as a walk would give it.
PresetList listOf(std::vector<PresetEntry> entries)
{
    PresetListOrder::sort(entries);
    return PresetList(std::move(entries), true, 1);
}

// Full paths in list order, so two lists compare equal only when they hold the same files in the
// same places.
std::vector<juce::String> filesOf(const std::vector<PresetEntry>& entries)
{
    std::vector<juce::String> files;
    for (const auto& entry : entries)
        files.push_back(entry.file.getFullPathName());
    return files;
}

// Every file and every name (as listed, and in another letter case) of `made` and of `gone`, asked of the list made
// by the change and of the same entries read afresh.
void expectSameAnswersAsAFreshList(const PresetList& made, const std::vector<PresetEntry>& gone = {})
{
    // Built from the same entries, the fresh list makes its indexes from scratch; any answer that
    // differs shows an index carried over wrongly by the change.
    const PresetList fresh(made.entries(), made.isComplete(), made.generation());
    // The entries the change dropped are asked as well, so a file or name no longer listed must
    // also answer as the fresh list does.
    std::vector<PresetEntry> asked = made.entries();
    asked.insert(asked.end(), gone.begin(), gone.end());
    for (const auto& entry : asked)
    {
        EXPECT_EQ(made.indexOfFile(entry.file), fresh.indexOfFile(entry.file)) << entry.file.getFullPathName();
        // Each name is also asked in lower and upper case, so however the look-up treats letter
        // case, the changed list must treat it the same way.
        for (const auto& name : {entry.name, entry.name.toLowerCase(), entry.name.toUpperCase()})
            EXPECT_EQ(made.placesNamed(name), fresh.placesNamed(name)) << name;
    }
    // An empty file and an unknown name must find nothing, whatever the change did.
    EXPECT_EQ(made.indexOfFile(juce::File()), -1);
    EXPECT_TRUE(made.placesNamed("Nobody Has This Name").empty());
}

// One change applied to a list of `before`; `after` is sorted by listOf before the comparison, and
// `gone` holds the entries the change drops. Where `after` and `gone` are both empty the change is
// expected to give no list at all.
struct ChangeCase
{
    const char* what;
    std::vector<PresetEntry> before;
    std::function<std::optional<PresetList>(const PresetList&)> change;
    std::vector<PresetEntry> after; // none where nothing is added
    std::vector<PresetEntry> gone;
};
} // namespace

TEST(PresetListTest, AListMadeByAChangeAnswersAsTheSameListReadAfresh)
{
    // Names that differ only in letter case sit in different folders and origins (pad in Keys, Pad
    // in keys, factory PAD), so saves can shadow or carry several entries at once.
    const std::vector<PresetEntry> library{entryOf("Kick", "Drums"), entryOf("Lead"),          entryOf("pad", "Keys"),
                                           entryOf("Pad", "keys"),   factory("Bass"),          factory("PAD", "Factory Keys"),
                                           factory("Zap"),           entryOf("Snare", "Drums"), entryOf("Arp")};
    // Wraps withEntry: alsoGoes holds places in the list before the change that are dropped with
    // the save, and a list that withEntry refuses is passed on as nullopt. The place it returns
    // must be the one indexOfFile finds for the saved file.
    const auto save = [](PresetEntry entry, std::vector<int> alsoGoes = {})
    {
        return [entry, alsoGoes](const PresetList& list) -> std::optional<PresetList>
        {
            auto made = list.withEntry(entry, alsoGoes, 2);
            if (!made.has_value())
                return std::nullopt;
            EXPECT_EQ(made->second, made->first.indexOfFile(entry.file)) << "the place given is the entry's";
            return std::move(made->first);
        };
    };
    // Places in the sorted library, so this is only meaningful for cases whose `before` is the
    // library.
    const auto placeOf = [&](const PresetEntry& entry) { return listOf(library).indexOfFile(entry.file); };

    // A save over a listed file gives the same files back; a factory preset whose name a user
    // preset already holds is expected to give no list (empty `after` and `gone`); saving BASS
    // drops factory Bass from the list.
    const std::vector<ChangeCase> cases{
        {"a save under a new name", library, save(entryOf("New One")),
         {entryOf("Kick", "Drums"), entryOf("Lead"), entryOf("pad", "Keys"), entryOf("Pad", "keys"), factory("Bass"),
          factory("Zap"), factory("PAD", "Factory Keys"), entryOf("Snare", "Drums"), entryOf("Arp"),
          entryOf("New One")},
         {}},
        {"a save over a preset (its file)", library, save(entryOf("Lead")), library, {}},
        {"a user preset that shadows factory presets of its name", library, save(entryOf("BASS")),
         {entryOf("Kick", "Drums"), entryOf("Lead"), entryOf("pad", "Keys"), entryOf("Pad", "keys"), factory("Zap"),
          factory("PAD", "Factory Keys"), entryOf("Snare", "Drums"), entryOf("Arp"), entryOf("BASS")},
         {factory("Bass")}},
        {"a factory preset hidden behind a user preset of its name", library, save(factory("LEAD", "More")), {}, {}},
        {"a save whose name's gone files go with it", library,
         save(entryOf("PAD"), {placeOf(entryOf("pad", "Keys")), placeOf(entryOf("Pad", "keys"))}),
         {entryOf("Kick", "Drums"), entryOf("Lead"), entryOf("PAD"), factory("Bass"), factory("Zap"),
          entryOf("Snare", "Drums"), entryOf("Arp")},
         {entryOf("pad", "Keys"), entryOf("Pad", "keys"), factory("PAD", "Factory Keys")}},
        {"a save into an empty list", {}, save(entryOf("First")), {entryOf("First")}, {}},
        {"a preset gone", library,
         [&](const PresetList& list) -> std::optional<PresetList>
         { return list.without(placeOf(entryOf("pad", "Keys")), false, 2); },
         {entryOf("Kick", "Drums"), entryOf("Lead"), entryOf("Pad", "keys"), factory("Bass"),
          factory("PAD", "Factory Keys"), factory("Zap"), entryOf("Snare", "Drums"), entryOf("Arp")},
         {entryOf("pad", "Keys")}},
        {"the last preset gone", {entryOf("Only")},
         [](const PresetList& list) -> std::optional<PresetList> { return list.without(0, true, 2); },
         {},
         {entryOf("Only")}},
        {"a preset read again", library,
         [&](const PresetList& list) -> std::optional<PresetList>
         { return list.withValues(placeOf(entryOf("Arp")), nullptr, 2); },
         library,
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto before = listOf(c.before);
        const auto made = c.change(before);
        const auto expected = listOf(c.after);
        // The change gives a list exactly when something is listed or dropped; the hidden factory
        // preset is the one case here where neither holds.
        ASSERT_EQ(made.has_value(), expected.size() > 0 || c.gone.size() > 0);
        if (!made.has_value())
            continue;
        // Compared by file in order, so an entry in the wrong place fails here even when every
        // file is present.
        EXPECT_EQ(filesOf(made->entries()), filesOf(expected.entries()));
        // Every change in these cases passes generation 2, and the new list must carry it.
        EXPECT_EQ(made->generation(), 2u);
        expectSameAnswersAsAFreshList(*made, c.gone);
    }
}

// Saves, shadowing and presets gone one after another, each list made from the one before: after every step the
// indexes still answer as the same list read afresh (a place shifted wrongly once stays wrong in every later list).
TEST(PresetListTest, ListsMadeOneFromAnotherKeepAnsweringAsAFreshList)
{
    // 300 entries over 40 names: every seventh is a factory entry in one of three packs, the rest
    // user entries in one of five. For example, i = 7 gives factory "Preset 7" in "Pack 1", and i
    // = 8 gives user "Preset 8" in "Pack 3".
    std::vector<PresetEntry> start;
    for (int i = 0; i < 300; ++i)
        start.push_back(i % 7 == 0 ? factory("Preset " + juce::String(i % 40), "Pack " + juce::String(i % 3))
                                   : entryOf("Preset " + juce::String(i % 40), "Pack " + juce::String(i % 5)));
    // One file per entry, as a walk lists it.
    for (size_t i = 0; i < start.size(); ++i)
        start[i].file = start[i].file.getSiblingFile(start[i].name + " " + juce::String(static_cast<int>(i)) + ".xml");
    // Each later list in the loop is made from this one by a change, never sorted again.
    auto list = listOf(start);

    // A fixed seed, so every run takes the same 200 steps and a failure names the same step.
    std::mt19937 random(62);
    for (int step = 0; step < 200; ++step)
    {
        SCOPED_TRACE(step);
        // Step 0 drops a random place when the list has any; step 1 saves over a listed entry;
        // steps 2 and 3 save a new entry named "Preset 0" to "Preset 59", half of them upper case,
        // at the top or in "Pack 1", one in five as factory.
        const auto what = random() % 4;
        if (what == 0 && list.size() > 0)
        {
            list = list.without(static_cast<int>(random() % static_cast<unsigned>(list.size())), true, 3);
        }
        else
        {
            // A save over a listed file, or a new file, of a name maybe listed in another letter case.
            auto name = "Preset " + juce::String(static_cast<int>(random() % 60));
            if (random() % 2 == 0)
                name = name.toUpperCase();
            auto entry = what == 1 && list.size() > 0
                             ? list.entries()[random() % static_cast<unsigned>(list.size())]
                             : entryOf(name, random() % 2 == 0 ? juce::String() : "Pack 1", random() % 5 == 0);
            // A save withEntry refuses leaves the list as it was.
            if (auto made = list.withEntry(std::move(entry), {}, 3))
                list = std::move(made->first);
        }
        expectSameAnswersAsAFreshList(list);
        // Stop at the first failure: each later list is made from the wrong one and would fail on
        // every step after it.
        if (HasFailure())
            return;
    }
}
