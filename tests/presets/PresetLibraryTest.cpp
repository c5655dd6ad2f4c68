// A user's large preset library: every preset is listed, and a save never replaces one without asking.
#include "plugin/GainAudioProcessor.h"
#include "presets/PresetLibraryCache.h"
#include "presets/PresetListOrder.h"
#include "presets/PresetManager.h"
#include "presets/PresetScan.h"
#include "presets/WumpPrefs.h"
#include "presets/XmlFileSearch.h"
#include "support/HostileInputs.h"
#include "support/MessageWaits.h"
#include "support/PresetLibrary.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// True once a reading beside the message thread has come back to the instance (its list taken in or dropped).
bool readingArrived(PresetManager& manager)
{
    return presets_test::listTakenIn(manager);
}

class PresetLibraryTest : public ::testing::Test
{
protected:
    // The file a preset of the library lies in, found by name ignoring case.
    juce::File fileOf(const preset_library::Library& library, const juce::String& name) const
    {
        const auto folder = folders.userPresets();
        if (library.topLevelPresets.contains(name, true))
            return folder.getChildFile(library.topLevelPresets[library.topLevelPresets.indexOf(name, true)] + ".xml");
        return folder.getChildFile("Collected")
            .getChildFile(library.subfolderPresets[library.subfolderPresets.indexOf(name, true)] + ".xml");
    }

    // A subfolder of `count` files that are no presets, which fills a walk's bound of that many entries by itself
    // and so hides the presets beside it from the list.
    void fillTheBoundWithASubfolder(int count) const
    {
        for (int i = 0; i < count; ++i)
            presets_test::writeText(folders.userPresets().getChildFile("aaa").getChildFile("Sound " + juce::String(i) + ".wav"),
                                    "x");
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
    presets_test::PresetTestProcessor processor;
};

juce::StringArray sorted(juce::StringArray names)
{
    names.sort(true);
    return names;
}
} // namespace

TEST_F(PresetLibraryTest, EveryPresetOfALargeLibraryIsListed)
{
    const auto library = preset_library::writeLibrary(folders.userPresets(), 5000, 3000, 500);
    ASSERT_EQ(library.allPresets().size(), 5250);

    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    const auto listed = sorted(manager.getPresetNames());
    const auto expected = sorted(library.allPresets());

    int missing = 0;
    for (const auto& name : expected)
        missing += listed.contains(name) ? 0 : 1;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(listed, expected);
}

TEST_F(PresetLibraryTest, SavingUnderTheNameOfAnyExistingPresetIsAskedFirst)
{
    const auto library = preset_library::writeLibrary(folders.userPresets(), 5000, 3000, 500);
    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    const auto listed = manager.getPresetNames();
    processor.moveParameter("buzz", 77.0f);

    // Presets the list may lack, listed ones, names typed in another letter case (the save folds case: it goes
    // into the file of that name whatever its case) and presets in the subfolder (where the save then goes).
    juce::StringArray typed;
    for (const auto& name : library.allPresets())
        if (!listed.contains(name) && typed.size() < 20)
            typed.add(name);
    typed.addArray({library.topLevelPresets[0], library.topLevelPresets[4999],
                    library.topLevelPresets[2500].toUpperCase(), library.topLevelPresets[1234].toLowerCase(),
                    library.subfolderPresets[100], library.subfolderPresets[7].toUpperCase()});

    for (const auto& name : typed)
    {
        const auto file = fileOf(library, name).getFullPathName().toStdString();
        const auto before = hostile::readRaw(file);
        ASSERT_FALSE(before.empty()) << name;

        // The save flow saves at once only where no clash is found; otherwise it asks first.
        const auto clash = PresetManager::getNameClash(name);
        if (clash == PresetManager::NameClash::none)
            manager.savePreset(name);

        EXPECT_EQ(clash, PresetManager::NameClash::userPreset) << name;
        EXPECT_EQ(hostile::readRaw(file), before) << name;
    }
}

TEST_F(PresetLibraryTest, PresetsBeyondTheWalksBoundAreNeverReplacedUnasked)
{
    // A subfolder that fills the bound by itself hides presets beside it from the list, but not from a save.
    constexpr int cap = 200;
    const ScopedFolderEntryLimitForTesting limit(cap);
    const auto folder = folders.userPresets();
    fillTheBoundWithASubfolder(cap);
    juce::StringArray onDisk;
    for (int i = 0; i < 40; ++i)
    {
        onDisk.add("Beside " + juce::String(i));
        presets_test::writeText(folder.getChildFile(onDisk[i] + ".xml"), presets_test::presetXml({{"wump", "5"}}));
    }
    presets_test::writeText(folder.getChildFile("My Default.xml"), presets_test::presetXml({{"wump", "6"}}));

    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    ASSERT_FALSE(manager.isListComplete());
    processor.moveParameter("buzz", 77.0f);

    int unlisted = 0;
    for (const auto& name : onDisk)
    {
        unlisted += manager.getPresetNames().contains(name) ? 0 : 1;
        for (const auto& typed : {name, name.toUpperCase()})
        {
            const auto file = folder.getChildFile(name + ".xml").getFullPathName().toStdString();
            const auto before = hostile::readRaw(file);
            const auto clash = PresetManager::getNameClash(typed);
            if (clash == PresetManager::NameClash::none)
                manager.savePreset(typed);
            EXPECT_EQ(clash, PresetManager::NameClash::userPreset) << typed;
            EXPECT_EQ(hostile::readRaw(file), before) << typed;
        }
    }
    EXPECT_GT(unlisted, 0);

    // The legacy default goes beside the user's own "My Default", listed or not.
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::legacyDefaultStateKey, presets_test::presetXml({{"wump", "9"}}));
    }
    const auto before = hostile::readRaw(folder.getChildFile("My Default.xml").getFullPathName().toStdString());
    EXPECT_EQ(manager.migrateLegacyDefaultState(), "My Default 2");
    EXPECT_EQ(hostile::readRaw(folder.getChildFile("My Default.xml").getFullPathName().toStdString()), before);
}

namespace
{
// True when the folder's listing gives `first` before `second` (both entries of the folder).
bool listedBefore(const juce::File& folder, const juce::File& first, const juce::File& second)
{
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(folder.getFullPathName().toStdString())))
    {
        const auto name = juce::String(entry.path().filename().string());
        if (name == first.getFileName())
            return true;
        if (name == second.getFileName())
            return false;
    }
    return false;
}

std::string bytesOf(const juce::File& file)
{
    return hostile::readRaw(file.getFullPathName().toStdString());
}
} // namespace

TEST_F(PresetLibraryTest, ASaveOverAListedNameWritesTheFileTheListShowsAndKeepsTheSound)
{
    // One name at the top of the folder and in a subfolder that the folder lists before it. The listing order
    // follows the file system (hashes of names, on most), so subfolder names are tried until one comes first.
    const auto folder = folders.userPresets();
    const auto top = folder.getChildFile("Kick.xml");
    presets_test::writeText(top, presets_test::presetXml({{"wump", "10"}, {"buzz", "11"}}));
    juce::File subfolder;
    for (int i = 0; i < 200 && subfolder == juce::File(); ++i)
    {
        const auto candidate = folder.getChildFile("Drums " + juce::String(i));
        ASSERT_TRUE(candidate.createDirectory());
        if (listedBefore(folder, candidate, top))
            subfolder = candidate;
        else
            ASSERT_TRUE(candidate.deleteRecursively());
    }
    ASSERT_NE(subfolder, juce::File());
    const auto inSubfolder = subfolder.getChildFile("Kick.xml");
    presets_test::writeText(inSubfolder, presets_test::presetXml({{"wump", "20"}, {"buzz", "21"}}));

    // Both are listed, the one at the top first (its folder, none, sorts first), and a load by name takes it.
    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    ASSERT_EQ(manager.getPresetNames(), juce::StringArray({"Kick", "Kick"}));
    ASSERT_TRUE(manager.loadPresetByName("Kick"));
    const auto listedWump = processor.value("wump");
    ASSERT_TRUE(listedWump == 10.0f || listedWump == 20.0f);
    const auto listed = listedWump == 10.0f ? top : inSubfolder;
    const auto other = listed == top ? inSubfolder : top;
    const auto otherBytes = bytesOf(other), listedBytes = bytesOf(listed);

    // Asked first, then saved as the save flow does.
    ASSERT_EQ(PresetManager::getNameClash("Kick"), PresetManager::NameClash::userPreset);
    processor.moveParameter("buzz", 77.0f);
    ASSERT_TRUE(manager.savePreset("Kick"));

    EXPECT_EQ(bytesOf(other), otherBytes);
    EXPECT_NE(bytesOf(listed), listedBytes);
    EXPECT_EQ(manager.getPresetNames(), juce::StringArray({"Kick", "Kick"}));
    EXPECT_EQ(manager.getCurrentFile(), listed);
    EXPECT_EQ(manager.getCurrentPresetName(), "Kick");
    EXPECT_FALSE(manager.isModified());
    // The sound just saved stays: no jump back to the preset it replaced.
    EXPECT_EQ(processor.value("buzz"), 77.0f);
    EXPECT_EQ(processor.value("wump"), listedWump);
    EXPECT_EQ(manager.getPresetValue("buzz"), 77.0f);

    // A new instance lists the same file and finds the saved sound in it.
    processor.moveParameter("buzz", 1.0f);
    PresetManager later(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(later));
    ASSERT_TRUE(later.loadPresetByName("Kick"));
    EXPECT_EQ(processor.value("buzz"), 77.0f);
    EXPECT_EQ(processor.value("wump"), listedWump);
}

TEST_F(PresetLibraryTest, APresetChangedOrGoneSinceItWasReadIsReadAgainOrLeftOut)
{
    const auto folder = folders.userPresets();
    const auto fileNamed = [&](const juce::String& name) { return folder.getChildFile(name + ".xml"); };
    for (const auto& [name, wump] : {std::pair{"Moved", "5"}, {"Rewritten", "6"}, {"Gone", "7"}, {"Kept", "8"}})
        presets_test::writeText(fileNamed(name), presets_test::presetXml({{"wump", wump}}));

    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    PresetManager another(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(another));
    ASSERT_EQ(manager.getPresetNames(), juce::StringArray({"Gone", "Kept", "Moved", "Rewritten"}));

    // Replaced by a new file (as an editor saves), rewritten in place at the same size, and deleted.
    presets_test::writeText(fileNamed("Moved"), presets_test::presetXml({{"wump", "50"}}));
    ASSERT_TRUE(hostile::writeRaw(fileNamed("Rewritten").getFullPathName().toStdString(),
                                  presets_test::presetXml({{"wump", "9"}}).toStdString()));
    ASSERT_TRUE(fileNamed("Gone").deleteFile());

    for (auto* instance : {&manager, &another})
    {
        ASSERT_TRUE(instance->loadPresetByName("Moved"));
        EXPECT_EQ(processor.value("wump"), 50.0f);
        EXPECT_EQ(instance->getPresetValue("wump"), 50.0f);
        ASSERT_TRUE(instance->loadPresetByName("Rewritten"));
        EXPECT_EQ(processor.value("wump"), 9.0f);
        EXPECT_EQ(instance->getPresetValue("wump"), 9.0f);

        // A preset that is gone loads nothing and leaves the list; the sound and the current preset stay.
        instance->loadPresetByName("Gone");
        EXPECT_EQ(processor.value("wump"), 9.0f);
        EXPECT_EQ(instance->getCurrentPresetName(), "Rewritten");
        EXPECT_FALSE(instance->getPresetNames().contains("Gone"));

        ASSERT_TRUE(instance->loadPresetByName("Kept"));
        EXPECT_EQ(processor.value("wump"), 8.0f);
    }

    // A new instance reads the changed files as they are now.
    PresetManager later(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(later));
    EXPECT_EQ(later.getPresetNames(), juce::StringArray({"Kept", "Moved", "Rewritten"}));
    ASSERT_TRUE(later.loadPresetByName("Rewritten"));
    EXPECT_EQ(processor.value("wump"), 9.0f);
}

TEST_F(PresetLibraryTest, ADefaultOrJustSavedPresetBeyondTheWalksBoundIsFoundOnDisk)
{
    constexpr int cap = 200;
    const ScopedFolderEntryLimitForTesting limit(cap);
    const auto folder = folders.userPresets();
    fillTheBoundWithASubfolder(cap);
    for (int i = 0; i < 40; ++i)
        presets_test::writeText(folder.getChildFile("Beside " + juce::String(i) + ".xml"),
                                presets_test::presetXml({{"wump", juce::String(i).toRawUTF8()}}));

    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    ASSERT_FALSE(manager.isListComplete());
    juce::StringArray unlisted;
    for (int i = 0; i < 40; ++i)
        if (!manager.getPresetNames().contains("Beside " + juce::String(i)))
            unlisted.add("Beside " + juce::String(i));
    ASSERT_FALSE(unlisted.isEmpty());

    // Opened by its exact name, as a new instance opens its default preset; then it is listed and current.
    const auto name = unlisted[unlisted.size() - 1];
    ASSERT_TRUE(manager.loadPresetByName(name));
    EXPECT_EQ(manager.getCurrentPresetName(), name);
    EXPECT_EQ(processor.value("wump"), (float)name.fromLastOccurrenceOf(" ", false, false).getIntValue());
    EXPECT_TRUE(manager.getPresetNames().contains(name));
    EXPECT_FALSE(manager.loadPresetByName(name.toUpperCase()));

    // A preset saved now lies beyond the bound too; the bar shows it all the same.
    processor.moveParameter("buzz", 66.0f);
    ASSERT_TRUE(manager.savePreset("Saved Last"));
    EXPECT_EQ(manager.getCurrentPresetName(), "Saved Last");
    EXPECT_EQ(processor.value("buzz"), 66.0f);
    EXPECT_FALSE(manager.isModified());
}

TEST_F(PresetLibraryTest, APresetTheWalkCouldNotNameOrOpenMakesTheListSayItIsNotWhole)
{
    const auto folder = folders.userPresets();
    presets_test::writeText(folder.getChildFile("Listed.xml"), presets_test::presetXml({{"wump", "1"}}));
    // Files that are simply not presets leave the list whole.
    presets_test::writeText(folder.getChildFile("Notes.xml"), "not xml at all");
    presets_test::writeText(folder.getChildFile("Sound.wav"), "data");
    EXPECT_TRUE(PresetManager(processor.apvts).isListComplete());

    // What the walk could not name (each such entry: XmlFileSearchTest), and a file it found that the reading
    // could not open.
    const auto raw = folder.getFullPathName().toStdString() + "/";
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"a preset whose name is not UTF-8",
         [&] { ASSERT_TRUE(hostile::writeRaw(raw + hostile::badFileName(), "<Parameters/>")); }},
        {"a preset that cannot be opened",
         [&] { ASSERT_TRUE(folder.getChildFile("Nowhere").createSymbolicLink(folder.getChildFile("Lost.xml"), true)); }},
    };
    for (const auto& [what, make] : cases)
    {
        make();
        PresetManager manager(processor.apvts);
        ASSERT_TRUE(presets_test::listTakenIn(manager));
        EXPECT_FALSE(manager.isListComplete()) << what;
        EXPECT_TRUE(manager.getPresetNames().contains("Listed")) << what;
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(folder.getFullPathName().toStdString()), error);
        presets_test::writeText(folder.getChildFile("Listed.xml"), presets_test::presetXml({{"wump", "1"}}));
    }
}

TEST_F(PresetLibraryTest, APresetThatLeavesTheListAtLoadBecauseItCannotBeReadMakesTheListSaySoAtOnce)
{
    // What became of the preset's file since the list was read, and whether the list is whole afterwards: a
    // file that is gone or holds no preset leaves a whole list, one that cannot be read does not.
    const auto folder = folders.userPresets();
    const auto linked = folders.root.getChildFile("elsewhere").getChildFile("Linked.xml");
    const std::vector<std::tuple<const char*, std::function<void(const juce::File&)>, bool>> cases{
        {"deleted", [](const juce::File& file) { ASSERT_TRUE(file.deleteFile()); }, true},
        {"no preset any more", [](const juce::File& file) { presets_test::writeText(file, "not xml at all"); }, true},
        {"its link leads nowhere now", [&](const juce::File&) { ASSERT_TRUE(linked.deleteFile()); }, false},
    };
    for (const auto& [what, change, wholeAfter] : cases)
    {
        SCOPED_TRACE(what);
        folder.deleteRecursively();
        presets_test::writeText(folder.getChildFile("Kept.xml"), presets_test::presetXml({{"wump", "1"}}));
        presets_test::writeText(linked, presets_test::presetXml({{"wump", "2"}}));
        const auto file = folder.getChildFile("Linked.xml");
        ASSERT_TRUE(linked.createSymbolicLink(file, true));
        PresetManager manager(processor.apvts);
        ASSERT_TRUE(presets_test::listTakenIn(manager));
        ASSERT_TRUE(manager.isListComplete());
        ASSERT_EQ(manager.getPresetNames(), juce::StringArray({"Kept", "Linked"}));
        ASSERT_TRUE(manager.loadPresetByName("Kept"));

        change(file);
        EXPECT_FALSE(manager.loadPresetByName("Linked"));

        EXPECT_EQ(manager.getPresetNames(), juce::StringArray({"Kept"}));
        EXPECT_EQ(manager.getCurrentPresetName(), "Kept");
        EXPECT_EQ(processor.value("wump"), 1.0f);
        EXPECT_EQ(manager.isListComplete(), wholeAfter);
        // The next reading of the folders finds the same.
        manager.refreshPresetList();
        EXPECT_EQ(manager.isListComplete(), wholeAfter);
    }
}

TEST_F(PresetLibraryTest, InstancesOfAProcessShareOneReadingOfTheLibrary)
{
    const auto library = preset_library::writeLibrary(folders.userPresets(), 300, 100, 100);
    const auto count = library.allPresets().size();
    const auto readSoFar = [] { return PresetLibraryCache::filesReadSoFar(); };

    auto before = readSoFar();
    PresetManager first(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(first));
    EXPECT_EQ(readSoFar() - before, count);
    ASSERT_EQ(first.getPresets().size(), (size_t)count);

    // A further instance, the list's re-read and a preset load read nothing the first one read.
    before = readSoFar();
    PresetManager second(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(second));
    second.refreshPresetList();
    first.refreshPresetList();
    ASSERT_TRUE(second.loadPresetByName(library.topLevelPresets[7]));
    EXPECT_EQ(readSoFar() - before, 0);
    EXPECT_EQ(second.getPresetNames(), first.getPresetNames());

    // Entries know their files and the folders they lie in.
    for (const auto& entry : second.getPresets())
    {
        const bool inSubfolder = library.subfolderPresets.contains(entry.name);
        EXPECT_EQ(entry.folder, inSubfolder ? "Collected" : "") << entry.name;
        EXPECT_EQ(entry.file, (inSubfolder ? folders.userPresets().getChildFile("Collected") : folders.userPresets())
                                  .getChildFile(entry.name + ".xml"));
    }

    // A save reads the one file it wrote; a changed file is read again, by the next instance to look.
    processor.moveParameter("buzz", 70.0f);
    before = readSoFar();
    ASSERT_TRUE(second.savePreset(library.topLevelPresets[3]));
    EXPECT_EQ(readSoFar() - before, 1);
    before = readSoFar();
    first.refreshPresetList();
    EXPECT_EQ(readSoFar() - before, 0);
    ASSERT_TRUE(first.loadPresetByName(library.topLevelPresets[3]));
    EXPECT_EQ(first.getPresetValue("buzz"), 70.0f);
}

TEST_F(PresetLibraryTest, AFolderRenamedAfterTheWalkListedItMakesTheListSaySo)
{
    const auto folder = folders.userPresets();
    for (const auto* pack : {"Pack A", "Pack B", "Pack C"})
        for (int i = 0; i < 40; ++i)
            presets_test::writeText(folder.getChildFile(pack).getChildFile(juce::String(pack) + " " + juce::String(i) + ".xml"),
                                    presets_test::presetXml({{"wump", "3"}}));

    auto& cache = PresetLibrary::getInstance().files();
    const auto table = cache.tableFor(processor.apvts);
    // The first subfolder the walk opened is renamed as it opens the second: the files it found there are gone by
    // the time they are read. (A folder renamed before the walk opens it: XmlFileSearchTest.)
    std::vector<juce::File> opened;
    XmlWalkOptions walk;
    walk.beforeOpeningFolder = [&](const juce::File& subfolder)
    {
        if (subfolder == folder)
            return;
        opened.push_back(subfolder);
        if (opened.size() == 2)
            ASSERT_TRUE(opened[0].moveFileTo(opened[0].getSiblingFile(opened[0].getFileName() + " moved")));
    };
    std::vector<PresetEntry> list;
    const bool whole = PresetScan(cache, *table).addFolder(list, folder, false, walk);
    // Files listed but gone when read: the list is not the whole. The two folders left alone are in it; the
    // renamed one may be too, if the walk met it under its new name.
    EXPECT_FALSE(whole) << list.size() << " of 120";
    EXPECT_EQ(opened.size(), 3u + (list.size() > 80 ? 1u : 0u));
    EXPECT_TRUE(list.size() == 80 || list.size() == 120) << list.size();
    for (const auto& entry : list)
        EXPECT_TRUE(entry.file.existsAsFile()) << entry.file.getFullPathName();
}

TEST_F(PresetLibraryTest, InstancesBuiltOnSeveralThreadsAtOnceReadTheLibraryOnce)
{
    const auto library = preset_library::writeLibrary(folders.userPresets(), 400, 100, 100);
    std::vector<std::unique_ptr<presets_test::PresetTestProcessor>> processors;
    for (int i = 0; i < 4; ++i)
        processors.push_back(std::make_unique<presets_test::PresetTestProcessor>());

    const auto before = PresetLibraryCache::filesReadSoFar();
    std::vector<std::unique_ptr<PresetManager>> managers(processors.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < processors.size(); ++i)
        threads.emplace_back([&, i] { managers[i] = std::make_unique<PresetManager>(processors[i]->apvts); });
    for (auto& thread : threads)
        thread.join();

    for (const auto& manager : managers)
        ASSERT_TRUE(presets_test::listTakenIn(*manager));
    EXPECT_EQ(PresetLibraryCache::filesReadSoFar() - before, library.allPresets().size());
    for (const auto& manager : managers)
        EXPECT_EQ(manager->getPresets().size(), (size_t)library.allPresets().size());
    managers.clear();
}

//==============================================================================
// The list read again on a thread beside the message thread, as the preset bar has it read while its menu shows.
namespace
{
class BackgroundReadingTest : public PresetLibraryTest
{
protected:
    void SetUp() override
    {
        library = preset_library::writeLibrary(folders.userPresets(), 600, 100, 100);
        presets_test::writeText(folders.userPresets().getChildFile("Drums").getChildFile("Kick.xml"),
                                presets_test::presetXml({{"wump", "7"}}));
        presets_test::writeText(folders.userPresets().getChildFile("Old").getChildFile("Kick.xml"),
                                presets_test::presetXml({{"wump", "8"}}));
    }

    preset_library::Library library;
};
} // namespace

TEST_F(BackgroundReadingTest, TheListReadBesideIsTakenInOnTheMessageThreadKeepingTheCurrentPresetByItsFile)
{
    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    const auto kick = folders.userPresets().getChildFile("Old").getChildFile("Kick.xml");
    ASSERT_TRUE(manager.loadPresetFile(kick));
    const auto before = manager.getPresetNames();

    // A preset that sorts first appears, and one goes.
    presets_test::writeText(folders.userPresets().getChildFile("Aaa.xml"), presets_test::presetXml({{"wump", "1"}}));
    ASSERT_TRUE(folders.userPresets().getChildFile(library.topLevelPresets[5] + ".xml").deleteFile());
    manager.refreshPresetListInBackground();

    // Nothing changes on the message thread until the reading has come back there.
    EXPECT_EQ(manager.getPresetNames(), before);
    EXPECT_EQ(manager.getCurrentFile(), kick);
    ASSERT_TRUE(readingArrived(manager));

    EXPECT_EQ(manager.getPresetNames()[0], "Aaa");
    EXPECT_FALSE(manager.getPresetNames().contains(library.topLevelPresets[5]));
    EXPECT_EQ(manager.getPresetNames().size(), before.size());
    EXPECT_EQ(manager.getCurrentFile(), kick);
    EXPECT_EQ(manager.getPresets()[static_cast<size_t>(manager.getCurrentIndex())].file, kick);
    EXPECT_EQ(manager.getPresetValue("wump"), 8.0f);
    EXPECT_TRUE(manager.isListComplete());
}

TEST_F(BackgroundReadingTest, AReadingOvertakenOnTheMessageThreadAnswersWithWhatChangedThere)
{
    // What changes the list on the message thread while the reading beside is under way: a reading there (asked
    // for after it, so it waits for it and then reads the folders again), or a save, made while the reading beside
    // stands in the middle of its files, after a file it walked past has gone. The ask is answered by a list read
    // after it, never by the list from before it: the file gone is not listed, and what was saved is.
    using Pause = PresetLibraryCache::ScopedPauseForTesting;
    const std::vector<std::pair<const char*, std::function<void(PresetManager&, Pause&)>>> overtakers{
        {"the list read again",
         [](PresetManager& manager, Pause& pause)
         {
             pause.release();
             manager.refreshPresetList();
         }},
        {"a save",
         [](PresetManager& manager, Pause& pause)
         {
             ASSERT_TRUE(manager.savePreset("Saved"));
             EXPECT_TRUE(pause.isHolding()) << "the reading went on by itself before the save was made";
             pause.release();
         }},
    };
    for (const auto& [what, overtake] : overtakers)
    {
        SCOPED_TRACE(what);
        PresetManager manager(processor.apvts);
        ASSERT_TRUE(presets_test::listTakenIn(manager));
        const auto gone = folders.userPresets().getChildFile("Drums").getChildFile("Kick.xml");
        Pause pause(100);
        manager.refreshPresetListInBackground();
        ASSERT_TRUE(pause.waitUntilPaused());
        ASSERT_TRUE(gone.deleteFile());
        overtake(manager, pause);
        juce::StringArray expected;
        for (const auto& entry : manager.getPresets())
            if (entry.file != gone)
                expected.add(entry.name);

        ASSERT_TRUE(readingArrived(manager));
        EXPECT_EQ(manager.getPresetNames(), expected);
        EXPECT_EQ(manager.getList()->indexOfFile(gone), -1);
        presets_test::writeText(gone, presets_test::presetXml({{"wump", "7"}}));
    }
}

TEST_F(BackgroundReadingTest, InstancesLetGoOrBuiltOnOtherThreadsWhileReadingsRunStaySafe)
{
    // Readings under way while instances are built on other threads (sharing the library's reading), while one
    // instance is let go on the message thread and another on another thread, and with files changing.
    std::vector<std::unique_ptr<presets_test::PresetTestProcessor>> processors;
    for (int i = 0; i < 6; ++i)
        processors.push_back(std::make_unique<presets_test::PresetTestProcessor>());
    std::vector<std::unique_ptr<PresetManager>> managers;
    for (int i = 0; i < 3; ++i)
    {
        managers.push_back(std::make_unique<PresetManager>(processors[static_cast<size_t>(i)]->apvts));
        managers.back()->refreshPresetListInBackground();
    }

    std::vector<std::unique_ptr<PresetManager>> builtElsewhere(3);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < builtElsewhere.size(); ++i)
        threads.emplace_back([&, i] { builtElsewhere[i] = std::make_unique<PresetManager>(processors[3 + i]->apvts); });
    auto letGoElsewhere = std::move(managers[1]);
    threads.emplace_back([&] { letGoElsewhere.reset(); });
    for (int i = 0; i < 20; ++i)
        presets_test::writeText(folders.userPresets().getChildFile("Added " + juce::String(i) + ".xml"),
                                presets_test::presetXml({{"wump", "2"}}));
    managers[0].reset();
    for (auto& thread : threads)
        thread.join();

    ASSERT_TRUE(readingArrived(*managers[2]));
    EXPECT_GE(managers[2]->getPresets().size(), library.allPresets().size() + 2);
    for (const auto& manager : builtElsewhere)
        ASSERT_TRUE(presets_test::listTakenIn(*manager));
    for (const auto& manager : builtElsewhere)
        EXPECT_GE(manager->getPresets().size(), library.allPresets().size() + 2);

    // What is still on its way to the message thread reaches no instance that is gone.
    messages::flushPosted(3);
    managers.clear();
    builtElsewhere.clear();
}

// What is shaped from the list (the preset menu) is kept while its generation stands: a reading that finds the
// folders as they were leaves it, one that finds a preset added, gone or renamed moves it on.
TEST_F(BackgroundReadingTest, AListReadAgainAsItWasKeepsItsGenerationAndAChangedOneMovesIt)
{
    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    manager.refreshPresetListInBackground();
    ASSERT_TRUE(readingArrived(manager));

    const auto generationAfter = [&](const char* what, const std::function<void()>& change)
    {
        SCOPED_TRACE(what);
        const auto before = manager.getListGeneration();
        change();
        manager.refreshPresetListInBackground();
        EXPECT_TRUE(readingArrived(manager));
        return manager.getListGeneration() - before;
    };
    const auto user = folders.userPresets();
    EXPECT_EQ(generationAfter("nothing changed", [] {}), 0u);
    EXPECT_NE(generationAfter("a preset added",
                              [&] { presets_test::writeText(user.getChildFile("Aaa.xml"), presets_test::presetXml({})); }),
              0u);
    EXPECT_NE(generationAfter("a preset renamed",
                              [&] { ASSERT_TRUE(user.getChildFile("Aaa.xml").moveFileTo(user.getChildFile("Aab.xml"))); }),
              0u);
    EXPECT_NE(generationAfter("a preset gone", [&] { ASSERT_TRUE(user.getChildFile("Aab.xml").deleteFile()); }), 0u);
    EXPECT_EQ(generationAfter("nothing changed again", [] {}), 0u);
}

// A save lists the file it wrote in its place in the list and reads nothing else: what else changed on disk (here
// a preset another instance added, and one it removed) comes with the next reading of the folders.
TEST_F(BackgroundReadingTest, ASaveListsOnlyItsOwnFileAndTheNextReadingBringsTheRest)
{
    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    const auto listedBefore = manager.getPresets().size();
    const auto gone = folders.userPresets().getChildFile(library.topLevelPresets[7] + ".xml");
    ASSERT_TRUE(gone.deleteFile());
    presets_test::writeText(folders.userPresets().getChildFile("Added.xml"), presets_test::presetXml({{"wump", "1"}}));

    processor.moveParameter("wump", 33.0f);
    ASSERT_TRUE(manager.savePreset("Middle Save"));
    const auto saved = folders.userPresets().getChildFile("Middle Save.xml");
    const auto& presets = manager.getPresets();
    EXPECT_EQ(presets.size(), listedBefore + 1);
    EXPECT_FALSE(manager.getPresetNames().contains("Added"));
    EXPECT_TRUE(manager.getPresetNames().contains(library.topLevelPresets[7]));
    EXPECT_TRUE(std::is_sorted(presets.begin(), presets.end(), &PresetListOrder::comesBefore));
    EXPECT_EQ(manager.getCurrentFile(), saved);
    ASSERT_GE(manager.getCurrentIndex(), 0);
    EXPECT_EQ(presets[static_cast<size_t>(manager.getCurrentIndex())].file, saved);
    EXPECT_EQ(manager.getPresetValue("wump"), 33.0f);
    EXPECT_FALSE(manager.isModified());

    // Saved again: the one entry of its file takes the new values.
    processor.moveParameter("wump", 34.0f);
    ASSERT_TRUE(manager.savePreset("Middle Save"));
    EXPECT_EQ(manager.getPresets().size(), listedBefore + 1);
    EXPECT_EQ(manager.getPresetValue("wump"), 34.0f);

    manager.refreshPresetListInBackground();
    ASSERT_TRUE(readingArrived(manager));
    EXPECT_TRUE(manager.getPresetNames().contains("Added"));
    EXPECT_FALSE(manager.getPresetNames().contains(library.topLevelPresets[7]));
    EXPECT_EQ(manager.getCurrentFile(), saved);
    EXPECT_EQ(manager.getPresetValue("wump"), 34.0f);
}

//==============================================================================
// A synced or unpacked library: 10,000 presets as the program writes them, every file's times changed since it was
// read, so that a reading of the folders reads every file again. The reading is held at a known file (10 %, 30 %
// and 60 % of the way), and what the user does meanwhile must not wait for it.
namespace
{
class ReadingUnderWayTest : public PresetLibraryTest
{
protected:
    static constexpr int presetCount = 10000;

    void SetUp() override
    {
        juce::MemoryOutputStream written;
        {
            GainAudioProcessor source;
            source.apvts.copyState().createXml()->writeTo(written);
        }
        const auto preset = written.toString().toStdString();
        for (int i = 0; i < presetCount; ++i)
        {
            const auto folder = folders.userPresets().getChildFile("Pack " + juce::String(i % 20).paddedLeft('0', 2));
            if (i < 20)
                ASSERT_TRUE(folder.createDirectory());
            const auto file = folder.getChildFile("Preset " + juce::String(i).paddedLeft('0', 5) + ".xml");
            ASSERT_TRUE(preset_library::writeFile(file, preset));
            files.push_back(file);
        }
    }

    // As a sync does: every file's times change, and the next reading reads each of them again.
    void changeEveryFile()
    {
        ++changes;
        const auto time = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1) + juce::RelativeTime::seconds(changes);
        for (const auto& file : files)
            ASSERT_TRUE(file.setLastModificationTime(time));
    }

    static size_t fileAt(double fraction) { return static_cast<size_t>(fraction * presetCount); }

    static constexpr double pointsOfTheReading[] = {0.1, 0.3, 0.6};
    std::vector<juce::File> files;
    int changes = 0;
};
} // namespace

TEST_F(ReadingUnderWayTest, AnInstanceGoesWithoutWaitingForTheReading)
{
    // One instance for each place, built while the library was as read; then every file changes.
    std::vector<std::unique_ptr<PresetManager>> managers;
    for (size_t i = 0; i < std::size(pointsOfTheReading); ++i)
    {
        managers.push_back(std::make_unique<PresetManager>(processor.apvts));
        ASSERT_TRUE(presets_test::listTakenIn(*managers.back()));
        ASSERT_EQ(managers.back()->getPresets().size(), static_cast<size_t>(presetCount));
    }
    changeEveryFile();

    for (size_t i = 0; i < managers.size(); ++i)
    {
        const auto into = pointsOfTheReading[i];
        SCOPED_TRACE(juce::String(into * 100) + " % into the reading");
        PresetLibraryCache::ScopedPauseForTesting pause(fileAt(into));
        managers[i]->refreshPresetListInBackground();
        ASSERT_TRUE(pause.waitUntilPaused());
        managers[i].reset();
        // Gone while the reading still stands where it was held: nothing waited for the rest of it.
        EXPECT_TRUE(pause.isHolding());
        pause.release();
    }
    // Nothing of the readings reaches an instance that is gone.
    EXPECT_TRUE(messages::flushPosted(3));
}

TEST_F(ReadingUnderWayTest, AClickLoadsItsPresetWithoutWaitingForTheReading)
{
    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    changeEveryFile();
    PresetLibraryCache::ScopedPauseForTesting pause(fileAt(pointsOfTheReading[0]));
    manager.refreshPresetListInBackground();
    for (size_t i = 0; i < std::size(pointsOfTheReading); ++i)
    {
        const auto into = pointsOfTheReading[i];
        SCOPED_TRACE(juce::String(into * 100) + " % into the reading");
        ASSERT_TRUE(pause.waitUntilPaused());

        // Two presets far apart in the list, each changed since it was read, clicked as the menu's item does it.
        for (const auto place : {fileAt(into) / 2 + i, (fileAt(into) + presetCount) / 2 + i})
        {
            const auto file = manager.getPresets()[place].file;
            ASSERT_TRUE(manager.loadPresetFile(file));
            EXPECT_EQ(manager.getCurrentFile(), file);
        }
        EXPECT_TRUE(pause.isHolding());
        if (i + 1 < std::size(pointsOfTheReading))
            pause.moveOnTo(fileAt(pointsOfTheReading[i + 1]));
        else
            pause.release();
    }

    // The reading comes back whole, the preset clicked last still current.
    const auto current = manager.getCurrentFile();
    ASSERT_TRUE(readingArrived(manager));
    EXPECT_EQ(manager.getPresets().size(), static_cast<size_t>(presetCount));
    EXPECT_EQ(manager.getCurrentFile(), current);
    EXPECT_TRUE(manager.isListComplete());
}

//==============================================================================
// The two ways the list is read again: on the message thread, and beside it as the preset bar has it read.
namespace
{
struct Reading
{
    const char* what;
    std::function<bool(PresetManager&)> read; // false when a reading beside never came back
};

const Reading readings[] = {
    {"read again", [](PresetManager& manager) { manager.refreshPresetList(); return true; }},
    {"read beside",
     [](PresetManager& manager)
     {
         manager.refreshPresetListInBackground();
         return readingArrived(manager);
     }},
};
} // namespace

// The library a producer may have: 50,000 presets in 20 folders with a sound or a picture beside each, some
// 100,000 entries in all, is listed whole, and a preset saved into it joins the whole list. Scaled down tenfold
// with the walk's bounds, in the same proportions, so that a sanitized run reads it in seconds (the walk of the
// whole figure: XmlFileSearchTest; the instance's reading of it: the preset library benchmarks).
TEST_F(PresetLibraryTest, FiftyThousandPresetsInTwentyFoldersWithAFileBesideEachAreListedWhole)
{
    constexpr int scale = 10, presets = 50000 / scale, packs = 20;
    const ScopedFolderEntryLimitForTesting limit(maxFolderEntries / scale, maxPresetFiles / scale, entriesPerPresetFile);
    const auto folder = folders.userPresets();
    for (int p = 0; p < packs; ++p)
        ASSERT_TRUE(folder.getChildFile("Pack " + juce::String(p)).createDirectory());
    const std::string tiny = "<Parameters/>";
    for (int i = 0; i < presets; ++i)
    {
        const auto pack = folder.getChildFile("Pack " + juce::String(i % packs));
        ASSERT_TRUE(preset_library::writeFile(pack.getChildFile("Preset " + juce::String(i) + ".xml"), tiny));
        ASSERT_TRUE(
            preset_library::writeFile(pack.getChildFile("Preset " + juce::String(i) + (i % 2 == 0 ? ".wav" : ".png")),
                                      "data"));
    }

    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    EXPECT_EQ(manager.getPresets().size(), static_cast<size_t>(presets));
    EXPECT_TRUE(manager.isListComplete());

    for (const auto& [what, read] : readings)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(preset_library::writeFile(folder.getChildFile("Pack 3").getChildFile(juce::String(what) + ".xml"), tiny));
        ASSERT_TRUE(read(manager));
        EXPECT_TRUE(manager.isListComplete());
        EXPECT_TRUE(manager.getPresetNames().contains(what));
    }
    EXPECT_EQ(manager.getPresets().size(), static_cast<size_t>(presets + 2));
}

// The current preset's folder renamed, or moved out of the preset folders, after it was loaded: the next reading
// lists it no more (or elsewhere), and nothing is ticked; the sound loaded is still the one a double-click resets
// to, and "next" and "previous" step from where it stood in the order.
TEST_F(PresetLibraryTest, TheCurrentPresetMovedOnDiskKeepsItsResetValuesAndItsPlaceForNextAndPrevious)
{
    const auto folder = folders.userPresets();
    const auto write = [&](const char* path, const char* wump)
    { presets_test::writeText(folder.getChildFile(path), presets_test::presetXml({{"wump", wump}})); };
    write("Bass.xml", "5");
    write("Ambient/Pad.xml", "20");
    write("Keys/Pad.xml", "10");
    write("Zed.xml", "30");
    const auto keys = folder.getChildFile("Keys");

    // Where the folder goes: renamed so that it sorts before its old place, or out of the preset folders.
    const std::pair<const char*, juce::File> moves[] = {
        {"renamed", folder.getChildFile("Alpha")},
        {"moved out", folders.user().getChildFile("Elsewhere")},
    };
    // The list after the move holds no preset of Keys: "next" goes to Zed and "previous" to Ambient/Pad, the
    // neighbours of its place.
    const std::tuple<const char*, std::function<void(PresetManager&)>, juce::File, float> steps[] = {
        {"next", [](PresetManager& manager) { manager.loadNextPreset(); }, folder.getChildFile("Zed.xml"), 30.0f},
        {"previous", [](PresetManager& manager) { manager.loadPreviousPreset(); },
         folder.getChildFile("Ambient/Pad.xml"), 20.0f},
    };

    for (const auto& [what, read] : readings)
        for (const auto& [how, movedTo] : moves)
            for (const auto& [step, stepOnce, expectedFile, expectedWump] : steps)
            {
                SCOPED_TRACE(juce::String(what) + ", " + how + ", " + step);
                PresetManager manager(processor.apvts);
                ASSERT_TRUE(presets_test::listTakenIn(manager));
                ASSERT_TRUE(manager.loadPresetFile(keys.getChildFile("Pad.xml")));
                processor.moveParameter("wump", 99.0f);

                ASSERT_TRUE(keys.moveFileTo(movedTo));
                ASSERT_TRUE(read(manager));
                EXPECT_EQ(manager.getCurrentIndex(), -1);
                EXPECT_EQ(manager.getPresetValue("wump"), std::optional<float>(10.0f));
                EXPECT_FLOAT_EQ(processor.value("wump"), 99.0f);

                stepOnce(manager);
                EXPECT_EQ(manager.getCurrentFile().getFullPathName(), expectedFile.getFullPathName());
                EXPECT_FLOAT_EQ(processor.value("wump"), expectedWump);
                EXPECT_EQ(manager.getPresetValue("wump"), std::optional<float>(expectedWump));

                ASSERT_TRUE(movedTo.moveFileTo(keys));
            }
}

// The current preset's folder renamed and renamed back before a later reading: the sound loaded is current again,
// ticked where its file is listed.
TEST_F(PresetLibraryTest, TheCurrentPresetWhoseFileIsListedAgainIsCurrentAgain)
{
    const auto folder = folders.userPresets();
    presets_test::writeText(folder.getChildFile("Keys/Pad.xml"), presets_test::presetXml({{"wump", "10"}}));
    presets_test::writeText(folder.getChildFile("Zed.xml"), presets_test::presetXml({{"wump", "30"}}));
    const auto keys = folder.getChildFile("Keys"), away = folder.getChildFile("Away");

    for (const auto& [what, read] : readings)
    {
        SCOPED_TRACE(what);
        PresetManager manager(processor.apvts);
        ASSERT_TRUE(presets_test::listTakenIn(manager));
        ASSERT_TRUE(manager.loadPresetFile(keys.getChildFile("Pad.xml")));
        ASSERT_TRUE(keys.moveFileTo(away));
        ASSERT_TRUE(read(manager));
        ASSERT_EQ(manager.getCurrentIndex(), -1);

        ASSERT_TRUE(away.moveFileTo(keys));
        ASSERT_TRUE(read(manager));
        ASSERT_GE(manager.getCurrentIndex(), 0);
        EXPECT_EQ(manager.getCurrentFile(), keys.getChildFile("Pad.xml"));
        EXPECT_EQ(manager.getPresetValue("wump"), std::optional<float>(10.0f));
    }
}

// A reading cut short by the walk's bound leaves out the current preset: it stays listed and current, where it
// was read or beside.
TEST_F(PresetLibraryTest, TheCurrentPresetStaysListedWhereAWalkCutShortLeftItOut)
{
    const auto folder = folders.userPresets();
    const auto current = folder.getChildFile("Deep").getChildFile("Current.xml");
    presets_test::writeText(current, presets_test::presetXml({{"wump", "12"}}));
    presets_test::writeText(folder.getChildFile("Other.xml"), presets_test::presetXml({{"wump", "3"}}));

    for (const auto& [what, read] : readings)
    {
        SCOPED_TRACE(what);
        PresetManager manager(processor.apvts);
        ASSERT_TRUE(presets_test::listTakenIn(manager));
        ASSERT_TRUE(manager.isListComplete());
        ASSERT_TRUE(manager.loadPresetFile(current));

        // A walk of one entry: the folder "Deep" is one, so the preset in it is never reached.
        const ScopedFolderEntryLimitForTesting limit(1);
        ASSERT_TRUE(read(manager));
        ASSERT_FALSE(manager.isListComplete());
        ASSERT_GE(manager.getCurrentIndex(), 0);
        EXPECT_EQ(manager.getPresets()[static_cast<size_t>(manager.getCurrentIndex())].file, current);
        EXPECT_EQ(manager.getCurrentFile(), current);
        EXPECT_EQ(manager.getCurrentPresetName(), "Current");
        EXPECT_EQ(manager.getPresetValue("wump"), std::optional<float>(12.0f));
    }
}
