#include "presets/WumpPrefs.h"

#include "presets/SafeXml.h"
#include "presets/ThemeFiles.h"
#include "support/ForeignFolderLock.h"
#include "support/MessageWaits.h"
#include "tests/controls/PresetBarRig.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

using presets_test::TemporaryAppData;
using presets_test::writeText;

namespace
{
class WumpPrefsTest : public ::testing::Test
{
protected:
    juce::File settingsFile() const
    {
        return folders.user().getChildFile("CopperMoss").getChildFile("WUMP").getChildFile("ui.settings");
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    TemporaryAppData folders;
};
} // namespace

TEST_F(WumpPrefsTest, WithoutAFileEveryKeyReadsItsDefault)
{
    juce::SharedResourcePointer<WumpPrefs> prefs;

    EXPECT_EQ(WumpPrefs::getPreferencesFile(), settingsFile());
    EXPECT_TRUE(settingsFile().getParentDirectory().isDirectory());
    EXPECT_FALSE(prefs->properties->containsKey(WumpPrefs::themeNameKey));
    EXPECT_FALSE(prefs->containsNumber(WumpPrefs::legacyThemeKey));
    EXPECT_TRUE(prefs->getBool(WumpPrefs::vfxEnabledKey, true));
    EXPECT_EQ(prefs->getInt(WumpPrefs::vfxHzKey, 0), 0);
    EXPECT_TRUE(prefs->getBool(WumpPrefs::tooltipsKey, true));
    EXPECT_DOUBLE_EQ(prefs->getDouble(WumpPrefs::editorScaleKey, 1.0), 1.0);
    EXPECT_TRUE(prefs->getBool(WumpPrefs::advancedOpenKey, true));
    EXPECT_EQ(prefs->properties->getValue(WumpPrefs::defaultPresetKey), "");
}

TEST_F(WumpPrefsTest, HoldersShareOneObjectAndTheLastOneSavesTheFile)
{
    const auto warmPad = settingsFile().getSiblingFile("Pads").getChildFile("Warm Pad.xml");
    {
        juce::SharedResourcePointer<WumpPrefs> first;
        juce::SharedResourcePointer<WumpPrefs> second;
        EXPECT_EQ(&*first, &*second);

        first->properties->setValue(WumpPrefs::themeNameKey, "HEAT");
        first->properties->setValue(WumpPrefs::vfxEnabledKey, false);
        first->properties->setValue(WumpPrefs::editorScaleKey, 1.75);
        storeDefaultPreset(*second, "Warm Pad", warmPad);
        EXPECT_EQ(second->properties->getValue(WumpPrefs::themeNameKey), "HEAT");
    }

    // On disk shortly after the last holder has gone: the writer takes it from there.
    ASSERT_TRUE(presets_test::preferencesWritten());
    // A key missing from the file reads empty here and fails its line, rather than the whole run.
    const auto onDisk = presets_test::storedPreferences(settingsFile());
    EXPECT_EQ(onDisk["themeName"], "HEAT");
    EXPECT_EQ(onDisk["vfxEnabled"], "0");
    EXPECT_EQ(onDisk["defaultPreset"], "Warm Pad");
    EXPECT_EQ(onDisk["defaultPresetFile"], warmPad.getFullPathName());

    // The next holder reads the file afresh.
    juce::SharedResourcePointer<WumpPrefs> later;
    EXPECT_EQ(later->properties->getValue(WumpPrefs::themeNameKey), "HEAT");
    EXPECT_FALSE(later->getBool(WumpPrefs::vfxEnabledKey, true));
    EXPECT_DOUBLE_EQ(later->getDouble(WumpPrefs::editorScaleKey, 1.0), 1.75);

    // A default stored by its name alone leaves no file of another default beside it.
    storeDefaultPreset(*later, "Dry", {});
    EXPECT_EQ(later->properties->getValue(WumpPrefs::defaultPresetKey), "Dry");
    EXPECT_FALSE(later->properties->containsKey(WumpPrefs::defaultPresetFileKey));
}

TEST_F(WumpPrefsTest, RemovedKeysAreGoneFromTheFile)
{
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::legacyDefaultStateKey, "<Parameters/>");
    }
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        ASSERT_TRUE(prefs->properties->containsKey(WumpPrefs::legacyDefaultStateKey));
        prefs->properties->removeValue(WumpPrefs::legacyDefaultStateKey);
    }
    ASSERT_TRUE(presets_test::preferencesWritten());
    // Gone for every reader, JUCE's among them, and its text with it; what is left of it is when it was removed,
    // in an entry no reader takes for a value, so that an older change of it kept somewhere cannot bring it back.
    EXPECT_FALSE(presets_test::storedPreferences(settingsFile()).containsKey(WumpPrefs::legacyDefaultStateKey));
    EXPECT_FALSE(settingsFile().loadFileAsString().contains("Parameters"));
    const PreferencesFile reader(settingsFile(), false);
    EXPECT_FALSE(reader.containsKey(WumpPrefs::legacyDefaultStateKey));
}

TEST_F(WumpPrefsTest, KeysAreCaseSensitive)
{
    juce::SharedResourcePointer<WumpPrefs> prefs;
    prefs->properties->setValue("tooltips", false);
    EXPECT_FALSE(prefs->properties->containsKey("Tooltips"));
    EXPECT_TRUE(prefs->getBool("Tooltips", true));
}

TEST_F(WumpPrefsTest, NumbersThatAreNotFiniteReadAsAbsent)
{
    struct Case
    {
        const char* text;
        bool present;
        int asInt;
        bool asBool;
        double asDouble;
    };
    // Defaults used below: int 7, bool true, double 1.0.
    const Case cases[] = {
        {"nan", false, 7, true, 1.0},    {" NaN ", false, 7, true, 1.0},     {"inf", false, 7, true, 1.0},
        {"-inf", false, 7, true, 1.0},   {"+Infinity", false, 7, true, 1.0}, {"1e999", false, 7, true, 1.0},
        {"-1e400", false, 7, true, 1.0}, {"3", true, 3, true, 3.0},          {"0", true, 0, false, 0.0},
        {"-2", true, -2, true, -2.0},    {"2.5", true, 2, true, 2.5},        {"abc", true, 0, false, 0.0},
    };

    juce::SharedResourcePointer<WumpPrefs> prefs;
    for (const auto& c : cases)
    {
        prefs->properties->setValue("number", c.text);
        EXPECT_EQ(prefs->containsNumber("number"), c.present) << c.text;
        EXPECT_EQ(prefs->getInt("number", 7), c.asInt) << c.text;
        EXPECT_EQ(prefs->getBool("number", true), c.asBool) << c.text;
        EXPECT_DOUBLE_EQ(prefs->getDouble("number", 1.0), c.asDouble) << c.text;
    }
}

TEST_F(WumpPrefsTest, UnavailableFolderKeepsPreferencesInMemoryOnly)
{
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    const auto before = workingFolder.findChildFiles(juce::File::findFilesAndDirectories, false).size();
    AppDataFolders::setOverridesForTesting(juce::File(), juce::File());

    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        EXPECT_EQ(WumpPrefs::getPreferencesFile(), juce::File());
        prefs->properties->setValue(WumpPrefs::vfxHzKey, 30);
        EXPECT_EQ(prefs->getInt(WumpPrefs::vfxHzKey, 0), 30);
    }

    EXPECT_EQ(workingFolder.findChildFiles(juce::File::findFilesAndDirectories, false).size(), before);
    juce::SharedResourcePointer<WumpPrefs> fresh;
    EXPECT_FALSE(fresh->properties->containsKey(WumpPrefs::vfxHzKey));
}

TEST_F(WumpPrefsTest, FolderThatCannotBeCreatedStillWorksInMemory)
{
    writeText(folders.user().getChildFile("CopperMoss"), "a file where the folder should be");

    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::tooltipsKey, false);
        EXPECT_FALSE(prefs->getBool(WumpPrefs::tooltipsKey, true));
    }

    EXPECT_FALSE(settingsFile().exists());
}

TEST_F(WumpPrefsTest, AnUnreadableFileReadsAsEmpty)
{
    writeText(settingsFile(), "<PROPERTIES><VALUE name=\"vfxHz\" val=");
    juce::SharedResourcePointer<WumpPrefs> prefs;
    EXPECT_EQ(prefs->getInt(WumpPrefs::vfxHzKey, 0), 0);
}

namespace
{
// Every key but the theme, as a user's earlier sessions left them.
void setOtherKeys(WumpPrefs& prefs)
{
    auto& p = *prefs.properties;
    p.setValue(WumpPrefs::editorScaleKey, 1.5);
    p.setValue(WumpPrefs::tooltipsKey, false);
    p.setValue(WumpPrefs::advancedOpenKey, false);
    p.setValue(WumpPrefs::vfxHzKey, 30);
    storeDefaultPreset(prefs, "Warm Pad", {});
}

void expectOtherKeys(const WumpPrefs& prefs)
{
    EXPECT_DOUBLE_EQ(prefs.getDouble(WumpPrefs::editorScaleKey, 1.0), 1.5);
    EXPECT_FALSE(prefs.getBool(WumpPrefs::tooltipsKey, true));
    EXPECT_FALSE(prefs.getBool(WumpPrefs::advancedOpenKey, true));
    EXPECT_EQ(prefs.getInt(WumpPrefs::vfxHzKey, 0), 30);
    EXPECT_EQ(prefs.properties->getValue(WumpPrefs::defaultPresetKey), "Warm Pad");
}

std::vector<std::filesystem::path> filesBeside(const juce::File& file)
{
    std::vector<std::filesystem::path> found;
    std::error_code error; // no folder yet: nothing beside
    const auto folder = std::filesystem::path(file.getParentDirectory().getFullPathName().toStdString());
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            found.push_back(entry.path());
    return found;
}
} // namespace

TEST_F(WumpPrefsTest, AThemeNamedInXmlIsChosenAndEveryOtherKeyIsThereAtTheNextStart)
{
    // Names a shared theme file can carry (escaped in its "name" attribute), each of which, stored as elements,
    // would make the preferences file deeper, or richer in names or elements, than its reader takes.
    const std::pair<const char*, std::string> names[] = {
        {"nested 63 deep", hostile::nested("n", 62)},
        {"as many distinct tags as the name cap", presets_test::distinctTags(maxXmlNames)},
        {"as many elements as the element cap", "<n>" + hostile::repeat("<a/>", maxXmlElements - 1) + "</n>"},
    };

    int round = 0;
    for (const auto& [what, text] : names)
    {
        SCOPED_TRACE(what);
        settingsFile().deleteFile();

        const auto shared = folders.root.getChildFile("shared").getChildFile(juce::String(++round));
        juce::XmlElement theme("scheme");
        theme.setAttribute("name", juce::String(text));
        ASSERT_TRUE(shared.createDirectory());
        ASSERT_TRUE(theme.writeTo(shared.getChildFile("theme.xml")));
        const auto themes = readThemeFiles(shared, Scheme{});
        ASSERT_EQ(themes.size(), 1u);
        ASSERT_EQ(themes[0].name, juce::String(text));

        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            setOtherKeys(*prefs);
        }
        {
            // What the settings menu stores when the theme is picked.
            juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue(WumpPrefs::themeNameKey, themes[0].name);
        }

        juce::SharedResourcePointer<WumpPrefs> nextStart;
        EXPECT_TRUE(nextStart->properties->isValidFile());
        EXPECT_EQ(nextStart->properties->getValue(WumpPrefs::themeNameKey), juce::String(text));
        expectOtherKeys(*nextStart);
    }
}

TEST_F(WumpPrefsTest, ASettingChangeKeepsARefusedFileAndLeavesAReadOnlyOneAsItIs)
{
    const std::string refused = "<!DOCTYPE PROPERTIES><PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/></PROPERTIES>";
    const std::string valid = "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/></PROPERTIES>";
    struct Case
    {
        const char* what;
        const std::string& content;
        bool readOnly;
    };
    const Case cases[] = {
        {"refused", refused, false},
        {"read-only", valid, true},
        {"refused and read-only", refused, true},
    };

    const auto path = settingsFile().getFullPathName().toStdString();
    const auto mode = [&path] { return std::filesystem::status(path).permissions(); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& file : filesBeside(settingsFile()))
            std::filesystem::remove(file);
        writeText(settingsFile(), juce::String(c.content));
        if (c.readOnly)
            ASSERT_TRUE(settingsFile().setReadOnly(true));
        const auto modeBefore = mode();

        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue(WumpPrefs::tooltipsKey, false);
        }
        {
            // Within the session the change holds either way.
            juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue(WumpPrefs::advancedOpenKey, false);
            EXPECT_FALSE(prefs->getBool(WumpPrefs::advancedOpenKey, true));
        }
        ASSERT_TRUE(presets_test::preferencesWritten());

        if (c.readOnly)
        {
            EXPECT_EQ(hostile::readRaw(path), c.content);
            EXPECT_EQ(mode(), modeBefore);
            EXPECT_EQ(filesBeside(settingsFile()).size(), 1u);
            settingsFile().setReadOnly(false);
            continue;
        }

        int keptCopies = 0;
        for (const auto& file : filesBeside(settingsFile()))
            if (file.filename().string().rfind("ui.settings.unreadable-", 0) == 0)
                keptCopies += hostile::readRaw(file.string()) == c.content ? 1 : 0;
        EXPECT_EQ(keptCopies, 1);

        juce::SharedResourcePointer<WumpPrefs> nextStart;
        EXPECT_TRUE(nextStart->properties->isValidFile());
        EXPECT_FALSE(nextStart->getBool(WumpPrefs::tooltipsKey, true));
        EXPECT_FALSE(nextStart->getBool(WumpPrefs::advancedOpenKey, true));
    }
}

namespace
{
// A user's preset bar over preferences holding every key but the ones the actions below change.
class WumpPrefsLockTest : public ::testing::Test, protected preset_bar_test::PresetBarRig
{
protected:
    static juce::File settingsFile() { return WumpPrefs::getPreferencesFile(); }

    static void writeOtherKeys()
    {
        settingsFile().deleteFile();
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            auto& p = *prefs->properties;
            p.setValue(WumpPrefs::themeNameKey, "MOSS");
            p.setValue(WumpPrefs::vfxHzKey, 30);
            p.setValue(WumpPrefs::tooltipsKey, false);
            p.setValue(WumpPrefs::editorScaleKey, 1.5);
            storeDefaultPreset(*prefs, "Old Default", {});
        }
        ASSERT_TRUE(presets_test::preferencesWritten());
    }

    // The value the file on disk holds for a key.
    static juce::String stored(const char* key) { return presets_test::storedPreferences(settingsFile())[key]; }
};

enum class Action
{
    settingsChange,  // the editor's way: take a holder, set, let go
    setAsDefault,    // "SET AS DEFAULT" with the field empty
    lastHolderExits, // a holder that waited for its change and found the lock held lets go, the last one
};

// The longest one action may take while another holds the lock. Our own wait is capped far below it (a quarter of
// a second for one action, whatever the other does); a wait that lasts until the other lets go would pass it.
constexpr auto actionBound = std::chrono::seconds(2);
} // namespace

TEST_F(WumpPrefsLockTest, AnotherHolderOfTheLockNeitherHoldsUpAnActionNorCostsItsChange)
{
    using Where = ForeignFolderLock::Where;
    const struct
    {
        const char* what;
        Where holder;
        Action action;
        const char* key;
        const char* value;
    } cases[] = {
        {"settings change, lock held by another process", Where::childProcess, Action::settingsChange,
         WumpPrefs::themeNameKey, "HEAT"},
        {"settings change, lock held by another open file", Where::thisProcess, Action::settingsChange,
         WumpPrefs::themeNameKey, "HEAT"},
        {"SET AS DEFAULT, lock held by another process", Where::childProcess, Action::setAsDefault,
         WumpPrefs::defaultPresetKey, "Warm Pad"},
        {"SET AS DEFAULT, lock held by another open file", Where::thisProcess, Action::setAsDefault,
         WumpPrefs::defaultPresetKey, "Warm Pad"},
        {"last holder exits, lock held by another process", Where::childProcess, Action::lastHolderExits,
         WumpPrefs::vfxHzKey, "60"},
        {"last holder exits, lock held by another open file", Where::thisProcess, Action::lastHolderExits,
         WumpPrefs::vfxHzKey, "60"},
    };

    user("Warm Pad.xml");
    open();
    manager->loadPreset(0);
    ASSERT_EQ(manager->getCurrentPresetName(), "Warm Pad");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeOtherKeys();
        ForeignFolderLock other(settingsFile().getParentDirectory(), c.holder);
        ASSERT_TRUE(other.isHeld());

        const auto started = std::chrono::steady_clock::now();
        switch (c.action)
        {
        case Action::settingsChange:
        {
            juce::SharedResourcePointer<WumpPrefs> prefs;
            prefs->properties->setValue(c.key, c.value);
            break;
        }
        case Action::setAsDefault:
        {
            // Not called stored, nor a failure: stored as soon as the other lets go. On a busy machine the writer
            // may not have met the lock yet within the dialog's wait, and says it is still storing: true as well.
            const auto said = bar().setDefaultPreset({});
            EXPECT_TRUE(said.contains("as soon as") || said.contains("still being stored")) << said;
            break;
        }
        case Action::lastHolderExits:
        {
            auto prefs = std::make_unique<juce::SharedResourcePointer<WumpPrefs>>();
            (*prefs)->properties->setValue(c.key, c.value);
            // Waits a moment for the change to be stored, and finds it still on its way.
            const auto outcome = (*prefs)->properties->waitUntilStored(FolderLock::momentMilliseconds);
            EXPECT_TRUE(outcome == PreferencesWriter::Outcome::waitingForLock ||
                        outcome == PreferencesWriter::Outcome::stillWriting);
            prefs.reset();
            break;
        }
        }
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(took, actionBound);
        std::printf("[ measure  ] %s: %.1f ms\n", c.what,
                    std::chrono::duration<double, std::milli>(took).count());

        // The other lets go; by then, or as soon as the message thread gets to it, the change is on disk.
        other.release();
        EXPECT_TRUE(messages::runUntil([&] { return stored(c.key) == c.value; })) << stored(c.key);
        EXPECT_EQ(stored(WumpPrefs::editorScaleKey), "1.5");
        EXPECT_EQ(stored(WumpPrefs::tooltipsKey), "0");
        if (c.action != Action::settingsChange)
            EXPECT_EQ(stored(WumpPrefs::themeNameKey), "MOSS");
        if (c.action != Action::setAsDefault)
            EXPECT_EQ(stored(WumpPrefs::defaultPresetKey), "Old Default");
    }
}
