// What a new instance takes from the preferences and which preset it opens.
#include "plugin/ProcessorFixture.h"
#include "presets/FolderLock.h"
#include "presets/PresetManager.h"
#include "presets/XmlFileSearch.h"
#include "presets/Scheme.h"
#include "support/PresetLibrary.h"
#include "tests/presets/PresetTestSupport.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

using ProcessorStartup = ProcessorFixture;

TEST_F(ProcessorStartup, DefaultsWithoutPreferences)
{
    // With no preferences and no presets the scheme is MOSS, or index 0 should that name not be
    // found, since jmax lifts a negative result to 0.
    GainAudioProcessor p;
    ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
    EXPECT_EQ(p.colourSchemeIndex, juce::jmax(0, findSchemeIndex("MOSS")));
    EXPECT_TRUE(p.vfxEnabled);
    EXPECT_EQ(p.vfxFrameHz, 0);
    EXPECT_FALSE(p.shiftSyncActive);
    EXPECT_FALSE(p.isLoadingState);
}

TEST_F(ProcessorStartup, PreferencesMapOntoTheInterfaceSettings)
{
    // Each stored frame rate and the rate the processor uses: zero or below reads as 0 (3 becomes
    // 5, 61 becomes 60, 30 stays).
    const struct
    {
        int stored;
        int used;
    } rates[] = {{3, 5}, {0, 0}, {-4, 0}, {61, 60}, {30, 30}};

    for (const auto& r : rates)
    {
        // The preferences are written before each new processor is built, so every iteration reads
        // its own values.
        withPreferences(
            [&](juce::PropertySet& props)
            {
                props.setValue(WumpPrefs::vfxHzKey, r.stored);
                props.setValue(WumpPrefs::vfxEnabledKey, false);
            });
        GainAudioProcessor p;
        ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
        EXPECT_EQ(p.vfxFrameHz, r.used) << r.stored;
        EXPECT_FALSE(p.vfxEnabled);
    }
}

TEST_F(ProcessorStartup, SchemeFromNameOrLegacyNumber)
{
    // Only the legacy numeric key is set, so the scheme comes from resolveSchemeIndex with an
    // empty name.
    withPreferences([](juce::PropertySet& props) { props.setValue(WumpPrefs::legacyThemeKey, 2); });
    {
        GainAudioProcessor p;
        ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
        EXPECT_EQ(p.colourSchemeIndex, resolveSchemeIndex({}, 2));
    }
    withPreferences(
        [](juce::PropertySet& props)
        {
            // The legacy number is removed so that only the name decides; it is stored in lower
            // case and still finds scheme 1.
            props.removeValue(WumpPrefs::legacyThemeKey);
            props.setValue(WumpPrefs::themeNameKey, getScheme(1).name.toLowerCase());
        });
    GainAudioProcessor p;
    ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
    EXPECT_EQ(p.colourSchemeIndex, 1);
}

TEST_F(ProcessorStartup, NonFinitePreferenceNumbersReadAsAbsent)
{
    withPreferences(
        [](juce::PropertySet& props)
        {
            // Text that reads as a non-finite number counts as no value, so both settings keep
            // their defaults.
            props.setValue(WumpPrefs::vfxHzKey, "nan");
            props.setValue(WumpPrefs::legacyThemeKey, "inf");
        });
    GainAudioProcessor p;
    ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
    EXPECT_EQ(p.vfxFrameHz, 0);
    EXPECT_EQ(p.colourSchemeIndex, juce::jmax(0, findSchemeIndex("MOSS")));
}

TEST_F(ProcessorStartup, ThePresetParametersAreTheSavedStateParametersButAutoGain)
{
    GainAudioProcessor p;
    ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
    const auto& manager = *p.presetManager;
    // Preset parameter ids match by exact case: "softClip" is one, "softclip" is not; "auto_gain"
    // and the empty id never are.
    EXPECT_TRUE(manager.isPresetParameter("wump"));
    EXPECT_TRUE(manager.isPresetParameter("dry_lp_shelf"));
    EXPECT_TRUE(manager.isPresetParameter("softClip"));
    EXPECT_FALSE(manager.isPresetParameter("softclip"));
    EXPECT_FALSE(manager.isPresetParameter("auto_gain"));
    EXPECT_FALSE(manager.isPresetParameter(""));
}

TEST_F(ProcessorStartup, OpensTheDefaultPresetElseTheFirst)
{
    writePreset(true, "INIT", {{"wump", 10.0f}});
    writePreset(true, "Big", {{"wump", 100.0f}});

    {
        // With no default stored, the first preset in the list, INIT at index 0 with wump 10, is
        // opened.
        GainAudioProcessor p; // no default named: the first preset
        ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
        EXPECT_EQ(value(p, "wump"), 10.0f);
        EXPECT_EQ(p.presetManager->getCurrentIndex(), 0);
    }
    withPreferences([](juce::PropertySet& props) { props.setValue(WumpPrefs::defaultPresetKey, "Big"); });
    {
        GainAudioProcessor p;
        ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
        EXPECT_EQ(value(p, "wump"), 100.0f);
        EXPECT_FALSE(p.isLoadingState);
    }
    // A default that names no preset falls back to the first preset, INIT.
    withPreferences([](juce::PropertySet& props) { props.setValue(WumpPrefs::defaultPresetKey, "Missing"); });
    GainAudioProcessor p;
    ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
    EXPECT_EQ(value(p, "wump"), 10.0f);
}

TEST_F(ProcessorStartup, OpensTheDefaultPresetsFileAndGoesByItsNameOnlyWhereThatFileIsNoPresetOfTheFolders)
{
    writePreset(true, "INIT", {{"wump", 10.0f}});
    writePreset(true, "Kick", {{"wump", 11.0f}}); // hidden behind the user's Kicks
    writePreset(false, "Drums/Kick", {{"wump", 5.0f}});
    writePreset(false, "Old/Kick", {{"wump", 6.0f}});
    writePreset(false, "Lead", {{"wump", 7.0f}});
    const auto users = presetFolder(false);
    // A file named like a preset in the user folder whose text is no preset at all.
    const auto broken = users.getChildFile("Broken/Kick.xml");
    ASSERT_TRUE(broken.getParentDirectory().createDirectory());
    ASSERT_TRUE(broken.replaceWithText("no preset"));

    // Presets named Kick outside the preset folders, which a stored path must never open.
    const auto writeOutside = [](const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText("<Parameters><PARAM id=\"wump\" value=\"99\"/></Parameters>");
        return file.getFullPathName();
    };
    const auto beside = writeOutside(users.getParentDirectory().getChildFile("Kick.xml"));
    const auto elsewhere = writeOutside(common().getParentDirectory().getChildFile("Elsewhere/Kick.xml"));
    const auto separator = juce::File::getSeparatorString();

    // The stored name and file (none: the key is absent), and the wump value of the preset opened.
    struct Case
    {
        const char* what;
        juce::String name;
        juce::String file;
        float wump;
    };
    // Only a stored file that is itself a listed user preset under the stored name opens directly
    // (Old/Kick, wump 6); every other file, including paths that climb out and back in or are
    // relative, falls back to the name, where the user's Drums/Kick (wump 5) is found ahead of the
    // factory Kick; with no name stored, the file is ignored and INIT (wump 10) opens.
    const Case cases[] = {
        {"its file", "Kick", users.getChildFile("Old/Kick.xml").getFullPathName(), 6.0f},
        {"the other of its name", "Kick", users.getChildFile("Drums/Kick.xml").getFullPathName(), 5.0f},
        {"no file stored (written before files were)", "Kick", {}, 5.0f},
        {"its file gone", "Kick", users.getChildFile("Gone/Kick.xml").getFullPathName(), 5.0f},
        {"a file that holds no preset", "Kick", broken.getFullPathName(), 5.0f},
        {"another preset's file (a name stored since by itself)", "Kick", users.getChildFile("Lead.xml").getFullPathName(),
         5.0f},
        {"a factory preset hidden behind the user's", "Kick",
         presetFolder(true).getChildFile("Kick.xml").getFullPathName(), 5.0f},
        {"a preset beside the folder", "Kick", beside, 5.0f},
        {"a preset elsewhere", "Kick", elsewhere, 5.0f},
        {"a path that climbs out of the folder", "Kick", users.getFullPathName() + separator + ".." + separator + "Kick.xml",
         5.0f},
        {"a path that climbs out and back in", "Kick",
         users.getFullPathName() + separator + "Old" + separator + ".." + separator + "Old" + separator + "Kick.xml", 5.0f},
        {"a relative path", "Kick", "Old" + separator + "Kick.xml", 5.0f},
        {"no name", {}, users.getChildFile("Old/Kick.xml").getFullPathName(), 10.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        withPreferences(
            [&](juce::PropertySet& props)
            {
                props.setValue(WumpPrefs::defaultPresetKey, c.name);
                // An empty file removes the key, as preferences written before files were stored
                // have it.
                if (c.file.isEmpty())
                    props.removeValue(WumpPrefs::defaultPresetFileKey);
                else
                    props.setValue(WumpPrefs::defaultPresetFileKey, c.file);
            });
        GainAudioProcessor p;
        ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
        EXPECT_EQ(value(p, "wump"), c.wump);
    }
}

TEST_F(ProcessorStartup, OpensTheDefaultPresetWhereverItSitsInALargeLibrary)
{
    const auto library = preset_library::writeLibrary(presetFolder(false), 5000, 3000, 500);

    // The preset written last, one in the subfolder, and one the list lacks, should it lack any.
    juce::StringArray defaults{library.topLevelPresets[4999], library.subfolderPresets[200]};
    {
        GainAudioProcessor p;
        ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
        const auto listed = p.presetManager->getPresetNames();
        // At most one unlisted name is added, then the loop stops.
        for (const auto& name : library.allPresets())
        {
            if (!listed.contains(name))
            {
                defaults.add(name);
                break;
            }
        }
    }

    for (const auto& name : defaults)
    {
        withPreferences([&](juce::PropertySet& props) { props.setValue(WumpPrefs::defaultPresetKey, name); });
        GainAudioProcessor p;
        ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
        // Each default is opened by name wherever it sits, listed or not.
        EXPECT_EQ(p.presetManager->getCurrentPresetName(), name);
    }
}

TEST_F(ProcessorStartup, OpensADefaultPresetThatTheWalksBoundLeftOutOfTheList)
{
    // A subfolder that fills the bound by itself hides the presets beside it from the list.
    constexpr int cap = 200;
    // Bounds the folder walk to cap entries; "aaa" is filled with cap non-preset files so that the
    // walk stops before reaching the Beside presets.
    const ScopedFolderEntryLimitForTesting limit(cap);
    const auto folder = presetFolder(false);
    ASSERT_TRUE(folder.getChildFile("aaa").createDirectory());
    for (int i = 0; i < cap; ++i)
        preset_library::writeFile(folder.getChildFile("aaa").getChildFile("Sound " + juce::String(i) + ".wav"), "x");
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(preset_library::writeFile(folder.getChildFile("Beside " + juce::String(i) + ".xml"),
                                              preset_library::presetText(80 + i)));

    juce::String unlisted;
    {
        GainAudioProcessor p;
        ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
        ASSERT_FALSE(p.presetManager->isListComplete());
        // Searches from Beside 39 down for a Beside preset missing from the incomplete list.
        for (int i = 39; i >= 0 && unlisted.isEmpty(); --i)
            if (!p.presetManager->getPresetNames().contains("Beside " + juce::String(i)))
                unlisted = "Beside " + juce::String(i);
    }
    ASSERT_TRUE(unlisted.isNotEmpty());

    withPreferences([&](juce::PropertySet& props) { props.setValue(WumpPrefs::defaultPresetKey, unlisted); });
    GainAudioProcessor p;
    ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
    EXPECT_EQ(p.presetManager->getCurrentPresetName(), unlisted);
    // Beside i was written with presetText(80 + i), so the opened preset's wump is 80 plus its
    // trailing number.
    EXPECT_EQ(value(p, "wump"), 80.0f + (float)unlisted.getTrailingIntValue());
}

TEST_F(ProcessorStartup, NoPresetsKeepsTheLayoutDefaults)
{
    // With no preset files the parameter layout's defaults stay: wump 44, buzz 25.
    GainAudioProcessor p;
    ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
    EXPECT_EQ(value(p, "wump"), 44.0f);
    EXPECT_EQ(value(p, "buzz"), 25.0f);
}

TEST_F(ProcessorStartup, ALegacyDefaultBecomesOnePresetThatEveryInstanceBuiltAtOnceOpens)
{
    writePreset(true, "INIT", {{"wump", 10.0f}});
    // A library of the user's own, as a user of long standing has: every instance reads it while the others start.
    for (int i = 0; i < 150; ++i)
        writePreset(false, "Own " + juce::String(i), {{"wump", 20.0f}});
    withPreferences(
        [](juce::PropertySet& props) {
            // Legacy preferences hold the default as a state text rather than a preset name.
            props.setValue(WumpPrefs::legacyDefaultStateKey,
                           "<Parameters><PARAM id=\"wump\" value=\"77\"/></Parameters>");
        });

    // As a host restoring a session builds its instances, several at a time.
    constexpr int count = 16;
    std::vector<std::unique_ptr<GainAudioProcessor>> instances(count);
    std::atomic<int> waiting{count};
    std::vector<std::thread> threads;
    for (auto& instance : instances)
        threads.emplace_back(
            [&]
            {
                // Each thread counts itself in and spins until all 16 have, so the constructions
                // start as nearly together as possible.
                --waiting;
                while (waiting.load() > 0)
                    std::this_thread::yield();
                instance = std::make_unique<GainAudioProcessor>();
            });
    for (auto& thread : threads)
        thread.join();

    // However many instances started at once, the legacy state became exactly one "My Default"
    // file, which each of them opens with wump 77.
    const auto made = presetFolder(false).findChildFiles(juce::File::findFiles, true, "My Default*");
    ASSERT_EQ(made.size(), 1);
    const auto name = made[0].getFileNameWithoutExtension();
    for (auto& instance : instances)
    {
        EXPECT_EQ(instance->presetManager->getCurrentPresetName(), name);
        EXPECT_EQ(value(*instance, "wump"), 77.0f);
    }

    juce::SharedResourcePointer<WumpPrefs> prefs;
    // The preferences now name that preset, and the legacy state key is gone, so a later instance
    // does not convert it again.
    EXPECT_EQ(prefs->properties->getValue(WumpPrefs::defaultPresetKey), name);
    EXPECT_FALSE(prefs->properties->containsKey(WumpPrefs::legacyDefaultStateKey));
}

TEST_F(ProcessorStartup, ALegacyDefaultBecomesAPresetWhereTheFileSystemGrantsNoLock)
{
    writePreset(true, "INIT", {{"wump", 10.0f}});
    // ENOLCK and EBADF are the lock failures injected; in both the conversion must still happen
    // without the lock.
    for (const int error : {ENOLCK, EBADF})
    {
        SCOPED_TRACE(std::strerror(error));
        // Deletes the previous iteration's conversion so each error starts with no "My Default"
        // file.
        for (const auto& made : presetFolder(false).findChildFiles(juce::File::findFiles, true, "My Default*"))
            made.deleteFile();
        withPreferences(
            [](juce::PropertySet& props) {
                props.setValue(WumpPrefs::legacyDefaultStateKey,
                               "<Parameters><PARAM id=\"wump\" value=\"77\"/></Parameters>");
            });

        // For as long as this object lives, FolderLock fails with the given error.
        const FolderLock::ScopedFailureForTesting noLocks(error);
        {
            GainAudioProcessor p;
            ASSERT_TRUE(presets_test::listTakenIn(*p.presetManager));
            EXPECT_EQ(p.presetManager->getCurrentPresetName(), "My Default");
            EXPECT_EQ(value(p, "wump"), 77.0f);
        }
        // The preset file outlives the instance, and the preferences point to it by name.
        EXPECT_TRUE(presetFolder(false).getChildFile("My Default.xml").existsAsFile());
        juce::SharedResourcePointer<WumpPrefs> prefs;
        EXPECT_EQ(prefs->properties->getValue(WumpPrefs::defaultPresetKey), "My Default");
        EXPECT_FALSE(prefs->properties->containsKey(WumpPrefs::legacyDefaultStateKey));
    }
}
