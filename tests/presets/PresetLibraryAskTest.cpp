// What the process's preset library answers and keeps: an ask for a reading is answered by a list read after it,
// even where instances saved while the reading was under way and a sync changed the folders; a save is told to the
// other instances; the last instance going stops the walk and the reading under way, and the library lets go of
// what it kept.
#include "presets/PresetLibrary.h"
#include "presets/PresetLibraryCache.h"
#include "presets/PresetManager.h"
#include "support/MessageWaits.h"
#include "support/PresetLibrary.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace
{
using presets_test::readingLimitMs;

class PresetLibraryAskTest : public ::testing::Test
{
protected:
    std::unique_ptr<PresetManager> makeInstance()
    {
        auto made = std::make_unique<PresetManager>(processor.apvts);
        EXPECT_TRUE(presets_test::listTakenIn(*made));
        return made;
    }

    // The names of the presets the user folder holds now, as a reading of it lists them.
    std::set<juce::String> namesOnDisk() const
    {
        std::set<juce::String> names;
        for (const auto& file : folders.userPresets().findChildFiles(juce::File::findFiles, true, "*.xml"))
            names.insert(file.getFileNameWithoutExtension());
        return names;
    }

    static std::set<juce::String> namesListed(const PresetManager& manager)
    {
        std::set<juce::String> names;
        for (const auto& entry : manager.getPresets())
            names.insert(entry.name);
        return names;
    }

    juce::File presetFile(int i) const
    {
        return folders.userPresets()
            .getChildFile("Pack " + juce::String(i % 10))
            .getChildFile("Preset " + juce::String(i).paddedLeft('0', 5) + ".xml");
    }

    void writePresets(int from, int to) const
    {
        for (int i = from; i < to; ++i)
        {
            presetFile(i).getParentDirectory().createDirectory();
            ASSERT_TRUE(preset_library::writeFile(presetFile(i), preset_library::presetText(i % 128)));
        }
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
    presets_test::PresetTestProcessor processor;
};
} // namespace

// A sync tool changes the library while two instances read and save: an instance asks for a reading after the sync
// removed 50 presets and added 50, and while the reading stands in the middle of the files both instances save.
// The ask is answered by that reading, with what was saved in it: never by the lists the saves made from the list
// before the ask (which hold the removed presets and lack the added ones). And once the sync ends, the next ask
// leaves both instances with the disk's list.
TEST_F(PresetLibraryAskTest, AnAskIsAnsweredByAListReadAfterItWhileInstancesSaveDuringTheReading)
{
    constexpr int presets = 600;
    writePresets(0, presets);
    auto first = makeInstance();
    auto second = makeInstance();
    ASSERT_EQ(first->getPresets().size(), static_cast<size_t>(presets));

    // The sync: 50 presets gone, 50 new ones.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(presetFile(i * 7).deleteFile());
    writePresets(presets, presets + 50);

    {
        PresetLibraryCache::ScopedPauseForTesting pause(200);
        first->refreshPresetListInBackground();
        ASSERT_TRUE(pause.waitUntilPaused());
        processor.moveParameter("buzz", 11.0f);
        ASSERT_TRUE(first->savePreset("Saved By The First"));
        processor.moveParameter("buzz", 22.0f);
        ASSERT_TRUE(second->savePreset("Saved By The Second"));
        EXPECT_TRUE(pause.isHolding());
        pause.release();
    }
    for (auto* instance : {first.get(), second.get()})
    {
        ASSERT_TRUE(messages::runUntil([&] { return !first->isRefreshingInBackground(); }, readingLimitMs));
        ASSERT_TRUE(messages::flushPosted(2));
        instance->takePublishedList();
        EXPECT_EQ(namesListed(*instance), namesOnDisk());
        EXPECT_TRUE(instance->isListComplete());
    }
    EXPECT_EQ(namesOnDisk().size(), static_cast<size_t>(presets + 2));

    // The sync goes on while the next reading walks, and ends: the ask after it lists the disk as it is.
    {
        PresetLibraryCache::ScopedPauseForTesting pause(100);
        second->refreshPresetListInBackground();
        ASSERT_TRUE(pause.waitUntilPaused());
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(presetFile(i * 7 + 1).deleteFile());
        writePresets(presets + 50, presets + 70);
        ASSERT_TRUE(first->savePreset("Saved During The Sync"));
        pause.release();
    }
    for (auto* instance : {first.get(), second.get()})
    {
        instance->refreshPresetList();
        ASSERT_TRUE(messages::flushPosted(2));
        EXPECT_EQ(namesListed(*instance), namesOnDisk());
    }
}

// A save is told to every other instance of its folders at once: they show it without a reading of their own.
TEST_F(PresetLibraryAskTest, ASaveIsToldToTheOtherInstances)
{
    writePresets(0, 30);
    auto saving = makeInstance();
    auto other = makeInstance();
    ASSERT_TRUE(saving->savePreset("Told To Others"));
    ASSERT_TRUE(messages::flushPosted(2));
    EXPECT_FALSE(other->isRefreshingInBackground());
    EXPECT_TRUE(other->getPresetNames().contains("Told To Others"));
    EXPECT_EQ(other->getPresets().size(), saving->getPresets().size());
}

// The last instance goes while the reading walks the folders: the walk stops where it is and opens no further
// folder (a large tree is not walked for nobody).
TEST_F(PresetLibraryAskTest, TheLastInstanceGoingStopsTheWalk)
{
    constexpr int packs = 60;
    for (int p = 0; p < packs; ++p)
    {
        const auto pack = folders.userPresets().getChildFile("Pack " + juce::String(p));
        ASSERT_TRUE(pack.createDirectory());
        ASSERT_TRUE(preset_library::writeFile(pack.getChildFile("A.xml"), preset_library::presetText(p)));
    }

    struct Watch
    {
        std::mutex lock;
        std::condition_variable changed;
        int packsOpened = 0;
        bool held = false, released = false, newReadingBegun = false;
        int openedAfterRelease = 0;
    };
    auto watch = std::make_shared<Watch>();
    const auto root = folders.userPresets();
    PresetLibrary::ScopedWalkWatchForTesting watching(
        [watch, root](const juce::File& folder)
        {
            std::unique_lock<std::mutex> guard(watch->lock);
            // The preset folders themselves (the factory folder's first) begin a walk; only the packs count.
            if (!folder.isAChildOf(root))
            {
                if (watch->released)
                    watch->newReadingBegun = true;
                return;
            }
            if (watch->released)
            {
                if (!watch->newReadingBegun)
                    ++watch->openedAfterRelease;
                return;
            }
            if (++watch->packsOpened == 10)
            {
                // Held here until the instance has gone (a generous limit: a fault fails, never hangs).
                watch->held = true;
                watch->changed.notify_all();
                watch->changed.wait_for(guard, std::chrono::minutes(5), [&] { return watch->released; });
            }
        });

    auto instance = std::make_unique<PresetManager>(processor.apvts);
    {
        std::unique_lock<std::mutex> guard(watch->lock);
        ASSERT_TRUE(watch->changed.wait_for(guard, std::chrono::minutes(5), [&] { return watch->held; }));
    }
    instance.reset();
    {
        const std::lock_guard<std::mutex> guard(watch->lock);
        watch->released = true;
        watch->changed.notify_all();
    }

    // A new instance's reading begins once the stopped one has ended.
    auto later = makeInstance();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->getPresets().size(), static_cast<size_t>(packs));
    const std::lock_guard<std::mutex> guard(watch->lock);
    EXPECT_TRUE(watch->newReadingBegun);
    EXPECT_EQ(watch->openedAfterRelease, 0) << "the walk went on after the last instance had gone";
}

// The last instance goes while a reading reads the files (every file changed since it was read, as after a sync):
// the reading stops between files, and the library lets go of its list and of what it kept of the files.
TEST_F(PresetLibraryAskTest, TheLastInstanceGoingStopsTheReadingAndTheLibraryLetsGoOfWhatItKept)
{
    constexpr int presets = 3000;
    writePresets(0, presets);
    auto instance = makeInstance();
    ASSERT_EQ(instance->getPresets().size(), static_cast<size_t>(presets));
    auto& cache = PresetLibrary::getInstance().files();
    ASSERT_GE(cache.filesKept(), static_cast<size_t>(presets));
    const std::weak_ptr<const PresetList> list = instance->getList();

    const auto time = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1);
    for (int i = 0; i < presets; ++i)
        ASSERT_TRUE(presetFile(i).setLastModificationTime(time));

    const auto readBefore = PresetLibraryCache::filesReadSoFar();
    {
        PresetLibraryCache::ScopedPauseForTesting pause(300);
        instance->refreshPresetListInBackground();
        ASSERT_TRUE(pause.waitUntilPaused());
        instance.reset();
        pause.release();
    }

    // The library lets go of what it kept once the reading has ended (on its own thread, after the reading).
    ASSERT_TRUE(messages::runUntil([&] { return cache.filesKept() == 0 && list.expired(); }, readingLimitMs))
        << cache.filesKept() << " files kept, the list " << (list.expired() ? "freed" : "still held");
    // Files a few reader threads had taken before the stop may have been read; not the rest.
    EXPECT_LT(PresetLibraryCache::filesReadSoFar() - readBefore, presets / 2);
}
