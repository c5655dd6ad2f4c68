// A save's name check and target, and next and previous, before the first list and where the list is cut short by
// the walk's bound: no folder is walked on the message thread before the first list, what a save writes then is in
// the first list, next and previous work with whatever list the library has, and a cut list's name checks do not
// walk the folders at every keystroke. The folders' openings are counted by the system (inotify), whoever opens them.
#include "presets/PresetLibraryCache.h"
#include "presets/PresetManager.h"
#include "presets/XmlFileSearch.h"
#include "support/MessageWaits.h"
#include "support/PresetLibrary.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Counts the openings of folders (a walk opens each folder it lists) below the folders watched.
class FolderOpenings
{
public:
    explicit FolderOpenings(const juce::Array<juce::File>& folders) : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const auto& folder : folders)
            ::inotify_add_watch(fd, folder.getFullPathName().toRawUTF8(), IN_OPEN | IN_ONLYDIR);
    }
    ~FolderOpenings() { ::close(fd); }

    bool isWatching() const { return fd >= 0; }

    // The folders opened since the last call.
    int count()
    {
        int opened = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;)
        {
            const auto got = ::read(fd, buffer, sizeof(buffer));
            if (got <= 0)
                return opened;
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_ISDIR) != 0)
                    ++opened;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd;
};

class PresetNameCheckTest : public ::testing::Test
{
protected:
    juce::File pack(int p) const { return folders.userPresets().getChildFile("Pack " + juce::String(p)); }

    // `count` presets in ten packs, "Preset n" each.
    void writePacks(int count) const
    {
        for (int p = 0; p < 10; ++p)
            ASSERT_TRUE(pack(p).createDirectory());
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(preset_library::writeFile(pack(i % 10).getChildFile("Preset " + juce::String(i) + ".xml"),
                                                  preset_library::presetText(i % 128)));
    }

    juce::Array<juce::File> subfolders() const
    {
        return folders.userPresets().findChildFiles(juce::File::findDirectories, false);
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
    presets_test::PresetTestProcessor processor;
};
} // namespace

// While the first reading stands in the middle of the files: the name checks and a save walk no folder (the
// message thread never waits for a walk of a large library), a name directly in the user folder is still told to
// be taken, and the first list holds what was saved, current.
TEST_F(PresetNameCheckTest, BeforeTheFirstListASaveWalksNoFolderAndTheFirstListHoldsIt)
{
    writePacks(2000);
    ASSERT_TRUE(preset_library::writeFile(folders.userPresets().getChildFile("Top Name.xml"),
                                          preset_library::presetText(5)));

    PresetLibraryCache::ScopedPauseForTesting pause(100);
    PresetManager manager(processor.apvts);
    // The walk is done once the reading reads the files: from here on only the message thread could open a folder.
    ASSERT_TRUE(pause.waitUntilPaused());
    FolderOpenings openings(subfolders());
    ASSERT_TRUE(openings.isWatching());
    ASSERT_FALSE(manager.hasList());

    EXPECT_EQ(manager.nameClashOf("Top Name"), PresetManager::NameClash::userPreset);
    EXPECT_EQ(manager.nameClashOf("Saved Before The List"), PresetManager::NameClash::none);
    processor.moveParameter("buzz", 77.0f);
    ASSERT_TRUE(manager.savePreset("Saved Before The List"));
    EXPECT_EQ(manager.getCurrentPresetName(), "Saved Before The List");
    EXPECT_EQ(manager.nameClashOf("Saved Before The List"), PresetManager::NameClash::userPreset);
    EXPECT_EQ(openings.count(), 0) << "a folder was walked on the message thread before the first list";
    EXPECT_TRUE(pause.isHolding());
    pause.release();

    // The first list published holds the preset saved, current.
    ASSERT_TRUE(messages::runUntil(
        [&]
        {
            manager.takePublishedList();
            return manager.hasList();
        },
        presets_test::readingLimitMs));
    EXPECT_TRUE(manager.getPresetNames().contains("Saved Before The List"));
    EXPECT_EQ(manager.getPresets().size(), 2002u);
    EXPECT_EQ(manager.getCurrentPresetName(), "Saved Before The List");
    EXPECT_EQ(manager.getPresetValue("buzz"), std::optional<float>(77.0f));
}

// The list is published and its message not yet delivered: next and previous take it and step in it.
TEST_F(PresetNameCheckTest, NextAndPreviousWorkWithTheListTheLibraryHas)
{
    writePacks(30);
    for (const bool next : {true, false})
    {
        SCOPED_TRACE(next ? "next" : "previous");
        PresetManager manager(processor.apvts);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(presets_test::readingLimitMs);
        while (manager.isRefreshingInBackground() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(manager.isRefreshingInBackground());

        if (next)
            manager.loadNextPreset();
        else
            manager.loadPreviousPreset();
        ASSERT_TRUE(manager.hasList());
        EXPECT_EQ(manager.getCurrentIndex(), 0);
        EXPECT_EQ(manager.getCurrentPresetName(), manager.getPresets().front().name);
        ASSERT_TRUE(messages::flushPosted(2));
    }
}

// A list cut short by the walk's bound on the files it lists: the name typed a letter at a time, a preset's name beyond the bound at the
// end, walks the folders once at most, not at every letter; the name is told to be taken, and a save under it goes
// into its file.
TEST_F(PresetNameCheckTest, ACutListsNameChecksDoNotWalkTheFoldersAtEveryKeystroke)
{
    // The walk's bounds scaled down five hundredfold: 200 files listed at most.
    const ScopedFolderEntryLimitForTesting limit(maxFolderEntries / 500, maxPresetFiles / 500, entriesPerPresetFile);
    writePacks(300);
    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    ASSERT_FALSE(manager.isListComplete());
    juce::String beyond;
    for (int i = 0; i < 300 && beyond.isEmpty(); ++i)
        if (!manager.getPresetNames().contains("Preset " + juce::String(i)))
            beyond = "Preset " + juce::String(i);
    ASSERT_TRUE(beyond.isNotEmpty());

    FolderOpenings openings(subfolders());
    ASSERT_TRUE(openings.isWatching());
    for (int typed = 1; typed <= beyond.length(); ++typed)
        manager.nameClashOf(beyond.substring(0, typed));
    EXPECT_EQ(manager.nameClashOf(beyond), PresetManager::NameClash::userPreset);
    EXPECT_EQ(manager.nameClashOf(beyond.toUpperCase()), PresetManager::NameClash::userPreset);
    EXPECT_LE(openings.count(), subfolders().size()) << "the folders were walked more than once";

    const auto file = pack(beyond.getTrailingIntValue() % 10).getChildFile(beyond + ".xml");
    processor.moveParameter("buzz", 88.0f);
    ASSERT_TRUE(manager.savePreset(beyond));
    EXPECT_EQ(manager.getCurrentFile(), file);
    EXPECT_FALSE(folders.userPresets().getChildFile(beyond + ".xml").exists());
    EXPECT_EQ(manager.getPresetValue("buzz"), std::optional<float>(88.0f));
}
