// The process's preset library over its life: instances built on hosts' threads while a reading is under way, the
// reading below the host's threads, instances built and let go of on hosts' threads as their lists arrive, the
// menu before the first list, an instance going and the process ending in the middle of a reading, the bar told
// when a reading leaves no preset current, and a list taken in while the menu is open.
#include "controls/PresetBrowser.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/AppDataFolders.h"
#include "presets/PresetLibraryCache.h"
#include "presets/PresetManager.h"
#include "presets/WumpPrefs.h"
#include "support/AllocationCount.h"
#include "support/ChildTestProcess.h"
#include "support/ForkedExit.h"
#include "support/MessageWaits.h"
#include "support/PresetLibrary.h"
#include "tests/controls/PresetBarRig.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int packs = 20;

juce::File presetFileOf(const juce::File& folder, int i)
{
    return folder.getChildFile("Pack " + juce::String(i % packs).paddedLeft('0', 2))
        .getChildFile("Preset " + juce::String(i).paddedLeft('0', 5) + ".xml");
}

// `count` presets as the program writes them, in 20 folders; preset n gives WUMP n % 128.
void writePresets(const juce::File& folder, int count)
{
    for (int p = 0; p < packs; ++p)
        folder.getChildFile("Pack " + juce::String(p).paddedLeft('0', 2)).createDirectory();
    for (int i = 0; i < count; ++i)
        preset_library::writeFile(presetFileOf(folder, i), preset_library::presetText(i % 128));
}

class PresetLibraryLifeTest : public ::testing::Test
{
protected:
    // An instance of a library of `count` presets as the program writes them, once it lists them all; none if the
    // list never came.
    PresetManager* instanceListingAll(int count);

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
    presets_test::PresetTestProcessor listingProcessor;
    std::unique_ptr<PresetManager> listing;
};

// Milliseconds of a clock every process of the machine shares.
long long monotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

long long exitBegan = 0;

// The library's reading runs below every other thread of the process: on a machine busy with other work (the
// sanitizers' runs side by side, say) a whole reading of a large library may take minutes. What waits for one
// waits that long before it fails.
constexpr int wholeReadingLimitMs = 300000;

// Waits on the message thread until the instance lists `count` presets.
bool listsAll(PresetManager& manager, int count)
{
    return messages::runUntil([&] { return manager.getPresets().size() == static_cast<size_t>(count); },
                              wholeReadingLimitMs);
}

// Runs after every static object made after it was registered has gone (the preset library's among them): tells
// the parent how long the process's end took until then.
void reportHowLongTheEndTook()
{
    const auto text = std::to_string(monotonicMilliseconds() - exitBegan) + "\n";
    for (const auto c : text)
        ChildTestProcess::reportToParent(c);
}
} // namespace

PresetManager* PresetLibraryLifeTest::instanceListingAll(int count)
{
    writePresets(folders.userPresets(), count);
    listing = std::make_unique<PresetManager>(listingProcessor.apvts,
                                              presets_test::PresetTestProcessor::presetParameterIds());
    return listsAll(*listing, count) ? listing.get() : nullptr;
}

// Instances built at once on several host threads while the library's reading stands in the middle of the
// folders: none waits for it, and each ends, once the list is published, with the whole list and the default
// preset, which is stored by its name alone and lies in a subfolder, so that only the list can find it.
TEST_F(PresetLibraryLifeTest, InstancesBuiltOnHostThreadsWhileAReadingPublishesEndWithTheWholeListAndTheirDefault)
{
    constexpr int count = 2000, instances = 4, defaultPreset = 1234;
    writePresets(folders.userPresets(), count);
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::defaultPresetKey, "Preset 01234");
    }

    std::vector<std::unique_ptr<GainAudioProcessor>> processors(instances);
    {
        PresetLibraryCache::ScopedPauseForTesting pause(count / 3);
        std::vector<std::thread> hosts;
        for (auto& processor : processors)
            hosts.emplace_back([&processor] { processor = std::make_unique<GainAudioProcessor>(); });
        for (auto& host : hosts)
            host.join();
        // Every instance was built before the reading stood a third of the way through the files.
        EXPECT_TRUE(pause.waitUntilPaused());
        EXPECT_TRUE(pause.isHolding());
        pause.release();
    }

    for (auto& processor : processors)
    {
        auto& manager = *processor->presetManager;
        ASSERT_TRUE(listsAll(manager, count));
        // The default is loaded on the instance's own start thread once the list is there: waited for, not assumed
        // done with the messages posted (on a busy machine that thread may come later).
        const auto defaultLoaded = [&]
        {
            return manager.getCurrentFile() == presetFileOf(folders.userPresets(), defaultPreset) &&
                   processor->apvts.getRawParameterValue("wump")->load() == static_cast<float>(defaultPreset % 128);
        };
        EXPECT_TRUE(messages::runUntil(defaultLoaded, presets_test::readingLimitMs));
        EXPECT_EQ(manager.getCurrentFile(), presetFileOf(folders.userPresets(), defaultPreset));
        EXPECT_EQ(processor->apvts.getRawParameterValue("wump")->load(), static_cast<float>(defaultPreset % 128));
    }
    processors.clear();
}

// A host opening a project builds its instances while the library reads. Reading and parsing many files runs below
// the thread that built them, so on cores they share the host's threads go first; the walk that looks at files
// already known runs at the host's priority, so that a host busy on every core does not starve a short walk.
int threadsBelow(int priority)
{
    int below = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        if (getpriority(PRIO_PROCESS, static_cast<id_t>(std::stol(task.path().filename().string()))) > priority)
            ++below;
    return below;
}

TEST_F(PresetLibraryLifeTest, ParsingRunsBelowTheThreadThatBuiltTheInstanceAndTheWalkAtItsPriority)
{
    constexpr int count = 2000;
    writePresets(folders.userPresets(), count);
    const auto host = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (host >= 19)
        GTEST_SKIP() << "this process runs at the lowest priority already";

    presets_test::PresetTestProcessor processor;
    {
        PresetLibraryCache::ScopedPauseForTesting pause(count / 2, true);
        PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
        ASSERT_TRUE(pause.waitUntilPaused());
        const auto below = threadsBelow(host);
        pause.release();
        EXPECT_GE(below, 1) << "no thread reading the files runs below the host's";
        EXPECT_TRUE(listsAll(manager, count));
    }
    {
        // Every file known and unchanged: the reading only looks.
        PresetLibraryCache::ScopedPauseForTesting pause(count / 2);
        PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
        ASSERT_TRUE(pause.waitUntilPaused());
        const auto below = threadsBelow(host);
        pause.release();
        EXPECT_EQ(below, 0) << "the walk of known files runs below the host's";
        EXPECT_TRUE(listsAll(manager, count));
    }
}

// Hosts build instances and let them go on threads of their own while the lists they asked for arrive on the
// message thread; a reading of a small library is published at once, maybe before its instance is even built: the
// list taken in there still finds the instance whole, and none arrives after it went.
TEST_F(PresetLibraryLifeTest, InstancesBuiltAndLetGoOfOnHostThreadsAsTheirListsArriveOnTheMessageThread)
{
    constexpr int hostThreads = 4, instancesEach = 200;
    std::atomic<int> hostsDone{0};
    std::vector<std::thread> hosts;
    for (int h = 0; h < hostThreads; ++h)
        hosts.emplace_back(
            [&]
            {
                // Each host's instances have a processor of that host's own.
                presets_test::PresetTestProcessor processor;
                for (int i = 0; i < instancesEach; ++i)
                {
                    auto manager = std::make_unique<PresetManager>(
                        processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
                    // Until a reading has published, which tells every instance on the message thread, and the
                    // instance goes as its list arrives there. Blocked, not spinning: the reading runs below the
                    // host's threads and would wait for a spinning one on a busy machine.
                    manager->refreshPresetList();
                    manager.reset();
                }
                ++hostsDone;
            });
    const auto hostsEnded = messages::runUntil([&] { return hostsDone.load() == hostThreads; }, wholeReadingLimitMs);
    for (auto& host : hosts)
        host.join();
    EXPECT_TRUE(hostsEnded);
    EXPECT_TRUE(messages::flushPosted(2));
}

// The menu opened while the library is still being read shows the preset loaded and says the rest is on its way;
// that item clicked just as the list arrives loads it, and it is the current preset of the whole list.
TEST_F(PresetLibraryLifeTest, TheMenuOpenedBeforeTheFirstListSaysSoAndItsItemClickedAsTheListArrivesLoads)
{
    constexpr int count = 2000, loaded = 777;
    writePresets(folders.userPresets(), count);
    const auto file = presetFileOf(folders.userPresets(), loaded);
    presets_test::PresetTestProcessor processor;

    PresetLibraryCache::ScopedPauseForTesting pause(count / 3);
    PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
    ASSERT_TRUE(manager.loadPresetFile(file)); // as the default preset's stored file is opened
    PresetBrowser bar(manager);
    bar.setSize(400, 30);
    const auto menu = bar.buildPresetMenu();
    EXPECT_TRUE(pause.waitUntilPaused());
    EXPECT_TRUE(pause.isHolding());

    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back(it.getItem());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].isSectionHeader);
    EXPECT_TRUE(items[0].text.contains("still being read")) << items[0].text;
    EXPECT_EQ(items[1].text, "Preset 00777");
    EXPECT_TRUE(items[1].isTicked);
    ASSERT_NE(items[1].action, nullptr);

    // Something else loaded meanwhile; the reading goes on, and the item is clicked the moment the list is there.
    ASSERT_TRUE(manager.loadPresetFile(presetFileOf(folders.userPresets(), 5)));
    pause.release();
    ASSERT_TRUE(messages::runUntil(
        [&]
        {
            if (manager.getPresets().size() < static_cast<size_t>(count))
                return false;
            items[1].action();
            return true;
        },
        wholeReadingLimitMs));
    EXPECT_EQ(manager.getPresets().size(), static_cast<size_t>(count));
    EXPECT_EQ(manager.getCurrentFile(), file);
    ASSERT_GE(manager.getCurrentIndex(), 0);
    EXPECT_EQ(manager.getPresets()[static_cast<size_t>(manager.getCurrentIndex())].file, file);
    EXPECT_EQ(processor.value("wump"), static_cast<float>(loaded % 128));
}

// The child's side: a host process whose instance has a reading of the library under way when the process ends.
TEST(DISABLED_PresetLibraryLifeChild, EndsWhileAReadingWalksTheLibrary)
{
    std::atexit(reportHowLongTheEndTook); // before the library is made, so it runs after the library has gone
    const juce::ScopedJuceInitialiser_GUI juceInit;
    AppDataFolders::setOverridesForTesting(juce::File(ChildTestProcess::variable("WUMP_CHILD_USER")),
                                           juce::File(ChildTestProcess::variable("WUMP_CHILD_COMMON")));
    presets_test::PresetTestProcessor processor;
    PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
    manager.refreshPresetListInBackground();
    if (!manager.isRefreshingInBackground())
        std::_Exit(3); // no reading under way: nothing to show
    exitBegan = monotonicMilliseconds();
    std::exit(0);
}

// The same, where the process ends while the reading is in the middle of reading the files, past its walk.
TEST(DISABLED_PresetLibraryLifeChild, EndsWhileAReadingReadsTheFiles)
{
    std::atexit(reportHowLongTheEndTook);
    const juce::ScopedJuceInitialiser_GUI juceInit;
    AppDataFolders::setOverridesForTesting(juce::File(ChildTestProcess::variable("WUMP_CHILD_USER")),
                                           juce::File(ChildTestProcess::variable("WUMP_CHILD_COMMON")));
    presets_test::PresetTestProcessor processor;
    PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (PresetLibraryCache::filesReadSoFar() < 1000)
    {
        if (!manager.isRefreshingInBackground() || std::chrono::steady_clock::now() > limit)
            std::_Exit(3); // the reading ended, or never reached the files: nothing to show
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    exitBegan = monotonicMilliseconds();
    std::exit(0);
}

// A library of 50,000 presets being read when the instance goes, and when the host process ends (in the walk, or
// while the files are read): neither waits for the reading, and the process ends well.
TEST_F(PresetLibraryLifeTest, TheInstanceGoingAndTheProcessEndingWhileAReadingWalksFiftyThousandFilesReturnAtOnce)
{
    constexpr int count = 50000;
    // A quiet machine shows well under 0.2 s; a reading of this library takes seconds, so a bound of one second
    // still tells a wait for it from a busy machine's slow start or end under the sanitizers.
    constexpr long long bound = 1000;
    writePresets(folders.userPresets(), count);

    {
        SCOPED_TRACE("the instance going");
        presets_test::PresetTestProcessor processor;
        const auto start = std::chrono::steady_clock::now();
        auto manager =
            std::make_unique<PresetManager>(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
        manager->refreshPresetListInBackground();
        EXPECT_TRUE(manager->isRefreshingInBackground());
        manager.reset();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LE(took.count(), bound) << "the instance's life waited for the reading";
    }

    // The process ends in the walk, and again while the files are read: it ends well, at once.
    for (const auto* child : {"EndsWhileAReadingWalksTheLibrary", "EndsWhileAReadingReadsTheFiles"})
    {
        SCOPED_TRACE(std::string("the process ending: ") + child);
        ChildTestProcess host(std::string("DISABLED_PresetLibraryLifeChild.") + child,
                              {{"WUMP_CHILD_USER", folders.user().getFullPathName().toStdString()},
                               {"WUMP_CHILD_COMMON", folders.common().getFullPathName().toStdString()}});
        ASSERT_TRUE(host.isRunning());
        std::string said;
        for (auto c = host.nextReport(); c.has_value() && *c != '\n'; c = host.nextReport())
            said += *c;
        EXPECT_TRUE(host.wait());
        ASSERT_FALSE(said.empty()) << "the child never reached the end of its process";
        EXPECT_LE(std::stoll(said), bound) << "the process's end waited for the reading";
    }
}

// The current preset's folder is renamed: the reading that finds it gone leaves no preset current, and the bar
// shows so at once rather than the name of a preset it no longer has.
TEST(PresetLibraryLifeBarTest, TheBarIsToldWhenAReadingLeavesNoPresetCurrent)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    preset_bar_test::PresetBarRig rig;
    rig.user("Drums/Kick.xml", "5");
    rig.user("Lead.xml", "6");
    rig.open();
    ASSERT_TRUE(rig.manager->loadPresetByName("Kick"));
    ASSERT_EQ(rig.pillText(), "Kick");

    const auto drums = rig.folders.userPresets().getChildFile("Drums");
    ASSERT_TRUE(drums.moveFileTo(drums.getSiblingFile("Percussion")));
    rig.manager->refreshPresetListInBackground();
    ASSERT_TRUE(messages::runUntil([&] { return !rig.manager->isRefreshingInBackground(); }, wholeReadingLimitMs));
    ASSERT_TRUE(messages::flushPosted(2));

    EXPECT_EQ(rig.manager->getCurrentIndex(), -1);
    EXPECT_EQ(rig.pillText(), "INIT");
}

// A sync changed every file of a large library while the menu was open: the new list is taken in on the message
// thread with a handful of heap operations, the old one freed elsewhere.
TEST_F(PresetLibraryLifeTest, AListReplacedWhileTheMenuIsOpenCostsTheMessageThreadNextToNoHeapOperations)
{
    constexpr int count = 20000;
    auto* listed = instanceListingAll(count);
    ASSERT_NE(listed, nullptr);
    auto& manager = *listed;
    ASSERT_TRUE(manager.loadPresetFile(presetFileOf(folders.userPresets(), 42)));
    PresetBrowser bar(manager);
    bar.setSize(400, 30);
    const auto open = bar.buildPresetMenu(); // what an open menu's window holds

    const auto time = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1);
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(presetFileOf(folders.userPresets(), i).setLastModificationTime(time));
    const auto before = manager.getPresets().front().values;
    manager.refreshPresetListInBackground();
    // The reading is done beside (its list published, not yet taken in). The message thread only waits, without
    // dispatching, so that the list is taken in below; it sleeps as it waits, leaving the cores to the reading,
    // which on a busy machine may take minutes.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(wholeReadingLimitMs);
    while (manager.isRefreshingInBackground() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(manager.isRefreshingInBackground()) << "the reading did not end within the limit";

    long heapOperations = 0;
    {
        AllocationCount counted;
        ASSERT_TRUE(messages::flushPosted());
        heapOperations = counted();
    }
    EXPECT_NE(manager.getPresets().front().values, before) << "the new list was not taken in";
    EXPECT_LT(heapOperations, count / 100);
    EXPECT_EQ(manager.getCurrentFile(), presetFileOf(folders.userPresets(), 42));
}

// A host may fork (to start a helper program, say) and its child end with exit(): the library is destroyed in the
// child too, whose copy of it has none of the parent's threads. The child ends, whether the library's thread was
// waiting for work at the fork or in the middle of a reading.
TEST_F(PresetLibraryLifeTest, AForkedChildThatEndsWithExitEnds)
{
    constexpr int count = 20000;
    writePresets(folders.userPresets(), count);
    presets_test::PresetTestProcessor processor;
    PresetManager manager(processor.apvts, presets_test::PresetTestProcessor::presetParameterIds());
    const auto readingAtTheFork = manager.isRefreshingInBackground();
    const auto mid = test_support::forkAndExit();
    EXPECT_TRUE(mid.ended) << (readingAtTheFork ? "forked in the middle of a reading" : "forked after the reading");
    std::printf("[ measure  ] a forked child ending with exit(), %s: %.0f ms\n",
                readingAtTheFork ? "forked mid-reading" : "forked after the reading", mid.milliseconds);

    ASSERT_TRUE(listsAll(manager, count));
    const auto waiting = test_support::forkAndExit();
    EXPECT_TRUE(waiting.ended) << "forked while the library's thread waited for work";
}

// A save in a large library: the list it makes carries the old list's indexes over, so the message thread makes a
// handful of heap operations for the list, not several per preset listed.
TEST_F(PresetLibraryLifeTest, ASaveInALargeLibraryCostsTheMessageThreadNextToNoHeapOperationsPerPreset)
{
    constexpr int count = 20000;
    auto* listed = instanceListingAll(count);
    ASSERT_NE(listed, nullptr);
    auto& manager = *listed;

    for (const auto* what : {"a save under a new name", "the same saved over"})
    {
        SCOPED_TRACE(what);
        long heapOperations = 0;
        {
            AllocationCount counted;
            ASSERT_TRUE(manager.savePreset("Saved Here"));
            heapOperations = counted();
        }
        EXPECT_EQ(manager.getPresets().size(), static_cast<size_t>(count + 1));
        EXPECT_EQ(manager.getCurrentPresetName(), "Saved Here");
        // The file written and read back costs a few hundred at any size; a list made afresh, several per preset.
        EXPECT_LT(heapOperations, count / 20);
    }
}
