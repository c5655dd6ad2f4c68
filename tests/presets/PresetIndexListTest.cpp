// The list a process makes from the library's index without walking: the very list a walk of the same folders
// makes (names, folders, files, origin, order, values), values that are bad in the index make nothing (the file is
// read by the walk, never hidden), the list's order for every kind of name, and values made many at once that
// stay whole for as long as any holder on any thread keeps one.
#include "presets/PresetLibraryCache.h"
#include "presets/PresetLibraryIndex.h"
#include "presets/PresetListOrder.h"
#include "presets/PresetScan.h"
#include "presets/PresetValues.h"
#include "support/PresetLibrary.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using presets_test::describe;

std::string presetWithRoot(const std::string& root, int wump)
{
    return "<" + root + "><PARAM id=\"buzz\" value=\"3\"/><PARAM id=\"wump\" value=\"" + std::to_string(wump) +
           "\"/></" + root + ">";
}

class PresetIndexListTest : public ::testing::Test
{
protected:
    PresetIndexListTest()
    {
        const auto factory = folders.factoryPresets(), user = folders.userPresets();
        const auto write = [](const juce::File& file, const std::string& text)
        {
            file.getParentDirectory().createDirectory();
            preset_library::writeFile(file, text);
        };
        int wump = 0;
        for (const auto* path : {"INIT.xml", "Pad.xml", "Shared.xml", "Keys/Lead.xml", "Keys/Pad.xml"})
            write(factory.getChildFile(path), preset_library::presetText(++wump));
        for (const auto* path :
             {"init.xml", "shared.xml", "Zebra.xml", "zebra.xml", "A/B/C/Deep.xml", "A/Deep.xml", "\xc3\x89" "clair.xml",
              "eclair.xml", "\xc3\xa9" "clair 2.xml", "A very long name that shares its start 1.xml",
              "A very long name that shares its start 2.xml", "Drums/Kick.xml", "Drums/kick 2.xml"})
            write(user.getChildFile(path), preset_library::presetText(++wump));
        // Tags not the program's own, and parameters in an order not the table's.
        write(user.getChildFile("Odd/Root.xml"), presetWithRoot("MyRoot", 77));
        // Files that are no presets, among them.
        write(user.getChildFile("Odd/Broken.xml"), "<Parameters><PARAM");
        write(user.getChildFile("Drums/Sound.wav"), "data");
    }

    // The list a walk of both folders makes through `cache`, as the library does.
    PresetList walk(PresetLibraryCache& cache, unsigned long generation)
    {
        const auto table = cache.tableFor(processor.apvts);
        PresetScan scan(cache, *table);
        std::vector<PresetEntry> entries;
        const auto factory = scan.addFolder(entries, folders.factoryPresets(), true);
        const auto user = scan.addFolder(entries, folders.userPresets(), false);
        PresetListOrder::sort(entries);
        return PresetList(std::move(entries), factory && user, generation);
    }

    // The same, the index written after it.
    PresetList walkAndWriteIndex(PresetLibraryCache& cache)
    {
        auto walked = walk(cache, 1);
        cache.writeIndex(*cache.tableFor(processor.apvts), index, {folders.factoryPresets(), folders.userPresets()});
        return walked;
    }

    std::optional<PresetList> listFromIndex(PresetLibraryCache& cache)
    {
        const auto table = cache.tableFor(processor.apvts);
        return PresetScan(cache, *table).listFromIndex(folders.factoryPresets(), folders.userPresets(), index, nullptr, 2);
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
    presets_test::PresetTestProcessor processor;
    const juce::File index = folders.root.getChildFile("index.sqlite");
    // The files were written just now: their rows are trusted all the same.
    const PresetLibraryIndex::ScopedSameMomentForTesting moment{0};
};

} // namespace

// The list made from the index is the walk's, entry for entry, with the file index of a list made from entries.
TEST_F(PresetIndexListTest, TheListFromTheIndexIsTheListAWalkMakes)
{
    PresetLibraryCache walker;
    const auto walked = walkAndWriteIndex(walker);
    ASSERT_TRUE(walked.isComplete());
    ASSERT_EQ(walked.size(), 17); // 19 presets, of which two factory ones shadowed

    PresetLibraryCache fresh;
    const auto readBeforeListing = PresetLibraryCache::filesReadSoFar();
    const auto fromIndex = listFromIndex(fresh);
    ASSERT_TRUE(fromIndex.has_value());
    EXPECT_TRUE(fromIndex->isComplete());
    // Every entry's values made (lazily) from the index: no file read.
    const auto readForValuesBefore = PresetLibraryCache::filesReadForValuesSoFar();
    EXPECT_EQ(describe(*fromIndex), describe(walked));
    EXPECT_EQ(PresetLibraryCache::filesReadSoFar(), readBeforeListing);
    EXPECT_EQ(PresetLibraryCache::filesReadForValuesSoFar(), readForValuesBefore);
    for (int place = 0; place < walked.size(); ++place)
    {
        const auto& entry = walked.entries()[static_cast<size_t>(place)];
        EXPECT_EQ(fromIndex->indexOfFile(entry.file), place) << describe(entry);
        EXPECT_EQ(fromIndex->entries()[static_cast<size_t>(place)].values->stamp(), entry.values->stamp());
    }

    // And a walk after it reads nothing (the file that is no preset is known as none), and keeps the index's values.
    const auto readBefore = PresetLibraryCache::filesReadSoFar();
    const auto afterWalk = walk(fresh, 3);
    EXPECT_EQ(PresetLibraryCache::filesReadSoFar(), readBefore);
    EXPECT_TRUE(fromIndex->sameEntries(afterWalk));
}

// The first processes ever open the library at once: one found no index when it made its first list, and walks
// after another process's walk wrote one. Its walk takes that index's rows and reads none of the files again.
TEST_F(PresetIndexListTest, AWalkAfterTheIndexWasMissingTakesTheRowsWrittenSince)
{
    PresetLibraryCache late;
    ASSERT_FALSE(listFromIndex(late).has_value());
    PresetLibraryCache walker;
    walkAndWriteIndex(walker);

    const auto table = late.tableFor(processor.apvts);
    for (const auto& folder : {folders.factoryPresets(), folders.userPresets()})
        late.takeIndexForWalk(*table, folder, index);
    const auto readBefore = PresetLibraryCache::filesReadSoFar();
    const auto walked = walk(late, 5);
    EXPECT_EQ(PresetLibraryCache::filesReadSoFar(), readBefore) << "the walk read again what the index held";
    EXPECT_EQ(describe(walked), describe(walk(walker, 6)));
}

namespace
{
// Ways the values of a row in the index may be spoilt.
struct SpoiltValues
{
    const char* name;
    void (*spoil)(std::string& values);
};

void setFloat(std::string& values, size_t wordAt, float value)
{
    std::memcpy(values.data() + 5 + wordAt * 4, &value, 4);
}
} // namespace

// Values in the index that are not what a reading makes make nothing: the preset is listed (its row is whole but
// for them), and its values, when first used, are what its file holds, read then. The walk reads nothing more.
TEST_F(PresetIndexListTest, BadValuesInTheIndexMakeNothingAndTheFileIsRead)
{
    const SpoiltValues cases[] = {
        {"one byte short", [](std::string& values) { values.pop_back(); }},
        {"one byte more", [](std::string& values) { values.push_back('\0'); }},
        {"another layout", [](std::string& values) { values[0] = 9; }},
        {"another table", [](std::string& values) { values[1] = static_cast<char>(values[1] + 1); }},
        {"a bit past the table",
         [](std::string& values) { values[6] = static_cast<char>(static_cast<unsigned char>(values[6]) | 0x01); }},
        {"an infinite value", [](std::string& values) { setFloat(values, 1, std::numeric_limits<float>::infinity()); }},
        {"nothing", [](std::string& values) { values.clear(); }},
    };
    const auto spoilt = folders.userPresets().getChildFile("Zebra.xml");
    const auto tableKey = PresetLibraryIndex::tableKeyOf(PresetParameterTable::idsOf(processor.apvts));
    for (const auto& spoil : cases)
    {
        SCOPED_TRACE(spoil.name);
        index.deleteFile();
        PresetLibraryCache walker;
        const auto walked = walkAndWriteIndex(walker);

        // The row of one preset, its values spoilt, written as a process writes.
        const auto folder = folders.userPresets().getFullPathName();
        const auto held = PresetLibraryIndex::load(index, folder, tableKey);
        std::optional<PresetLibraryIndex::Row> row;
        for (const auto& block : held.blocks)
            PresetLibraryIndex::forEachRow(block,
                                           [&](PresetLibraryIndex::Row&& each, bool)
                                           {
                                               if (each.path == "Zebra.xml")
                                                   row = std::move(each);
                                           });
        ASSERT_TRUE(row.has_value());
        spoil.spoil(row->values);
        PresetLibraryIndex::Change change;
        change.folder = folder;
        change.rows.push_back(*row);
        ASSERT_TRUE(PresetLibraryIndex::store(index, tableKey, {change}));

        PresetLibraryCache fresh;
        const auto fromIndex = listFromIndex(fresh);
        ASSERT_TRUE(fromIndex.has_value());
        const auto place = fromIndex->indexOfFile(spoilt);
        ASSERT_GE(place, 0);
        const auto& listed = fromIndex->entries()[static_cast<size_t>(place)];
        const auto& walkedEntry = walked.entries()[static_cast<size_t>(walked.indexOfFile(spoilt))];
        const auto readBefore = PresetLibraryCache::filesReadSoFar();
        const auto readForValuesBefore = PresetLibraryCache::filesReadForValuesSoFar();
        EXPECT_EQ(listed.values->toBytes(), walkedEntry.values->toBytes()) << "values the file does not hold";
        EXPECT_EQ(listed.values->stamp(), walkedEntry.values->stamp());
        EXPECT_EQ(PresetLibraryCache::filesReadForValuesSoFar(), readForValuesBefore + 1) << "the file is not read";

        const auto afterWalk = walk(fresh, 3);
        EXPECT_EQ(PresetLibraryCache::filesReadSoFar(), readBefore) << "the walk reads a file";
        EXPECT_EQ(describe(afterWalk), describe(walked)) << "a preset hidden";
        EXPECT_TRUE(afterWalk.sameEntries(*fromIndex)) << "the walk's list is not the one from the index";
    }
}

// Where the index no longer holds the row a preset was listed with (gone, or written anew by another process),
// its values are made of the file as it is when they are first used; of a file gone, they name nothing (a load of
// them changes no parameter).
TEST_F(PresetIndexListTest, ValuesNotMadeYetComeFromTheFileWhereTheIndexNoLongerHoldsThem)
{
    PresetLibraryCache walker;
    const auto walked = walkAndWriteIndex(walker);
    PresetLibraryCache fresh;
    const auto fromIndex = listFromIndex(fresh);
    ASSERT_TRUE(fromIndex.has_value());
    ASSERT_TRUE(index.deleteFile());

    const auto entryOf = [&](const char* name) -> const PresetEntry&
    {
        const auto place = fromIndex->indexOfFile(folders.userPresets().getChildFile(name));
        EXPECT_GE(place, 0) << name;
        return fromIndex->entries()[static_cast<size_t>(std::max(place, 0))];
    };
    const auto readBefore = PresetLibraryCache::filesReadForValuesSoFar();
    EXPECT_EQ(entryOf("Odd/Root.xml").values->toBytes(),
              walked.entries()[static_cast<size_t>(walked.indexOfFile(folders.userPresets().getChildFile("Odd/Root.xml")))]
                  .values->toBytes());
    EXPECT_EQ(PresetLibraryCache::filesReadForValuesSoFar(), readBefore + 1);

    ASSERT_TRUE(folders.userPresets().getChildFile("Zebra.xml").deleteFile());
    const auto& gone = entryOf("Zebra.xml");
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(gone.values->valueOf(i).has_value()) << i;
    const auto tree = gone.values->makeTree(*fresh.tableFor(processor.apvts),
                                            [](int index) { return std::optional<double>(index); });
    EXPECT_EQ(tree.getNumChildren(), 8);
    EXPECT_EQ(static_cast<double>(tree.getChild(0).getProperty("value")), 0.0) << "a parameter changed";
}

// The list's order, made with keys, is the order comesBefore gives, for names that differ only past their first
// bytes, by case, in letters outside ASCII (whose upper case JUCE gives), "INIT" in any case, and of both origins.
TEST(PresetListOrder, SortGivesTheOrderOfComesBefore)
{
    const auto entry = [](const char* name, const char* folder, bool isFactory)
    {
        const juce::String text = juce::String::fromUTF8(name), in = juce::String::fromUTF8(folder);
        return PresetEntry{text, nullptr, isFactory, juce::File("/presets").getChildFile(in).getChildFile(text + ".xml"),
                           in};
    };
    std::vector<PresetEntry> entries = {
        entry("\xc3\xa9" "clair", "A", false), entry("\xc3\x89" "CLAIR", "B", false), entry("Eclair", "A", false),
        entry("\xc3\xa9" "clair", "C", true), entry("f", "A", false), entry("Init", "", false), entry("INIT", "", true),
        entry("init", "X", false), entry("A long name that shares its first bytes 10", "", false),
        entry("A long name that shares its first bytes 1", "", false),
        entry("a long name that shares its first bytes 1", "Z", false), entry("A long name that shares its first", "", true),
        entry("\xce\xb1\xce\xb2", "", false), entry("\xce\x91\xce\x92", "B", false), entry("Zz", "", false),
        entry("zZ", "A", false), entry("12", "", false), entry("1", "", false), entry("_", "", false),
        entry("Stra\xc3\x9f" "e", "", false), entry("STRASSE", "", false),
    };
    std::vector<PresetEntry> expected = entries;
    std::stable_sort(expected.begin(), expected.end(), &PresetListOrder::comesBefore);
    std::mt19937 shuffle(7);
    for (int round = 0; round < 20; ++round)
    {
        std::shuffle(entries.begin(), entries.end(), shuffle);
        auto sorted = entries;
        PresetListOrder::sort(sorted);
        ASSERT_EQ(sorted.size(), expected.size());
        for (size_t i = 0; i < sorted.size(); ++i)
            EXPECT_EQ(sorted[i].file, expected[i].file) << "at " << i << ": " << sorted[i].name << " for "
                                                        << expected[i].name;
        for (size_t i = 1; i < sorted.size(); ++i)
            EXPECT_TRUE(PresetListOrder::comesBefore(sorted[i - 1], sorted[i])) << i;
    }
}

namespace
{
// Values made of fixed bytes, counting how often it is asked: each asking waits for the other thread to be inside
// it too where it can, so that two first uses at once meet.
class CountingSource : public PresetValues::Source
{
public:
    CountingSource(std::string bytes, const PresetParameterTable& table) : bytes(std::move(bytes)), table(table) {}

    std::optional<PresetValues::Read> make(const juce::String&, const FileStamp& stamp) const override
    {
        ++asked;
        for (int spin = 0; spin < 1000 && asked.load() < 2; ++spin)
            std::this_thread::yield();
        auto read = PresetValues::fromBytes(bytes.data(), bytes.size(), table, stamp);
        if (read.has_value())
            PresetValues::asTreeTypes(*read, [](const std::string& tag, const juce::Identifier&) { return juce::Identifier(tag); });
        return read;
    }

    mutable std::atomic<int> asked{0};

private:
    const std::string bytes;
    const PresetParameterTable& table;
};
} // namespace

// Values made lazily are made once, whichever of two threads first uses them, both at once; each thread sees them
// whole; they stay whole while either holds one, after the batch itself is let go of.
TEST_F(PresetIndexListTest, LazilyMadeValuesAreMadeOnceOnTwoThreadsAndStayWholeUntilTheLastGoes)
{
    PresetLibraryCache cache;
    const auto table = cache.tableFor(processor.apvts);
    const auto usual = cache.readNow(*table, folders.userPresets().getChildFile("Odd/Root.xml")).values->toBytes();
    const auto none = [](int) { return std::optional<double>(); };
    auto expected = PresetValues::fromBytes(usual.data(), usual.size(), *table, {});
    ASSERT_TRUE(expected.has_value());
    PresetValues::asTreeTypes(*expected, [](const std::string& tag, const juce::Identifier&) { return juce::Identifier(tag); });
    const auto expectedTree = expected->values->makeTree(*table, none);

    constexpr size_t count = 32;
    for (int round = 0; round < 10; ++round)
    {
        const auto source = std::make_shared<CountingSource>(usual, *table);
        std::vector<std::shared_ptr<const PresetValues>> first, second;
        {
            auto batch = std::make_shared<PresetValues::Batch>(source, *table, count);
            for (size_t i = 0; i < count; ++i)
                batch->set(i, "/presets/" + juce::String(static_cast<int>(i)) + ".xml", {});
            const std::shared_ptr<const PresetValues::Batch> lazy = std::move(batch);
            for (size_t i = 0; i < count; ++i)
            {
                first.push_back(PresetValues::Batch::share(lazy, i));
                second.push_back(PresetValues::Batch::share(lazy, i));
            }
        }
        // Only the values hold the batch now: each thread uses every one of them, then lets go.
        const auto use = [&](std::vector<std::shared_ptr<const PresetValues>>& held, bool& whole)
        {
            whole = true;
            for (auto& values : held)
            {
                const auto same = values->toBytes() == usual && values->makeTree(*table, none).isEquivalentTo(expectedTree);
                whole = whole && same;
                values.reset();
            }
        };
        bool firstWhole = false, secondWhole = false;
        std::thread other([&] { use(second, secondWhole); });
        use(first, firstWhole);
        other.join();
        EXPECT_TRUE(firstWhole);
        EXPECT_TRUE(secondWhole);
        EXPECT_EQ(source->asked.load(), static_cast<int>(count)) << "values made more than once";
    }
}
