/*
 * Tests the preset manager against real preset files in temporary folders: the order of the list
 * and which presets shadow which, loading and the hooks around it, the modified flag, saving and
 * name clashes, moving an old default state into a preset, and how a refused or failed write
 * leaves every file as it was. Each test writes factory and user presets through the fixture,
 * builds a manager with makeManager, and drives it through the processor's parameters. recordHooks
 * appends each hook's name to `calls`, so a test can compare the order and number of hook runs
 * with an expected list.
 */
#include "presets/PresetLibrary.h"
#include "presets/PresetScan.h"
#include "presets/PresetManager.h"
#include "presets/WumpPrefs.h"
#include "presets/XmlFileSearch.h"
#include "support/HostileInputs.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

using presets_test::PresetTestProcessor;
using presets_test::presetXml;
using presets_test::TemporaryAppData;
using presets_test::writeText;

namespace
{
// Each test gets fresh temporary folders and a fresh processor; factory() and user() write text at
// a path relative to the factory or user preset folder, subfolders included.
class PresetManagerTest : public ::testing::Test
{
protected:
    void factory(const juce::String& relativePath, const juce::String& xml)
    {
        writeText(folders.factoryPresets().getChildFile(relativePath), xml);
    }

    void user(const juce::String& relativePath, const juce::String& xml)
    {
        writeText(folders.userPresets().getChildFile(relativePath), xml);
    }

    // A preset that gives only wump, e.g. simple("4") loads wump as 4, so the live value shows
    // which file was loaded.
    static juce::String simple(const char* wump) { return presetXml({{"wump", wump}}); }

    // Built with the processor's own list of preset parameters, so only those mark an edit. A list
    // not taken in fails the test but still returns the manager.
    std::unique_ptr<PresetManager> makeManager()
    {
        auto manager = std::make_unique<PresetManager>(processor.apvts, PresetTestProcessor::presetParameterIds());
        EXPECT_TRUE(presets_test::listTakenIn(*manager));
        return manager;
    }

    // Records the hooks of a manager in the order they run.
    void recordHooks(PresetManager& manager)
    {
        // The hooks capture the fixture, and a test installs them only after the steps whose hook
        // runs it does not want counted.
        manager.setOnBeforePresetLoad([this] { calls.add("before"); });
        manager.setOnAfterPresetLoad([this] { calls.add("after"); });
        manager.onPresetChanged = [this] { calls.add("changed"); };
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    TemporaryAppData folders;
    PresetTestProcessor processor;
    juce::StringArray calls;
};

// Lets an expected list be compared directly with getPresetNames.
juce::StringArray names(std::initializer_list<const char*> list)
{
    juce::StringArray result;
    for (const auto* name : list)
        result.add(name);
    return result;
}
} // namespace

// Expected: the user init comes first although factory presets come before user ones, then factory
// presets by name ignoring case (Mid from its subfolder among them), then user presets.
TEST_F(PresetManagerTest, ListsInitFirstThenFactoryThenUserEachByNameIgnoringCase)
{
    factory("Zeta.xml", simple("1"));
    factory("alpha.xml", simple("2"));
    factory("sub/Mid.xml", simple("3"));
    user("beta.xml", simple("4"));
    user("Aardvark.xml", simple("5"));
    user("init.xml", simple("6"));

    auto manager = makeManager();

    EXPECT_EQ(manager->getPresetNames(), names({"init", "alpha", "Mid", "Zeta", "Aardvark", "beta"}));
    // Places 0 and 1 show the origin: init is the user file, alpha a factory one.
    EXPECT_FALSE(manager->getPresets()[0].isFactory);
    EXPECT_TRUE(manager->getPresets()[1].isFactory);
}

TEST_F(PresetManagerTest, ConstructionLoadsNothing)
{
    user("Loud.xml", simple("100"));
    auto manager = makeManager();

    EXPECT_EQ(manager->getCurrentIndex(), -1);
    EXPECT_EQ(manager->getCurrentPresetName(), "");
    EXPECT_FALSE(manager->isModified());
    // 44 is wump before any load, so constructing the manager did not apply Loud's 100.
    EXPECT_FLOAT_EQ(processor.value("wump"), 44.0f);
}

// Both factory files named bass, at the top and in a subfolder, go behind the user BASS whatever
// their letter case; Lead has no user twin and stays.
TEST_F(PresetManagerTest, UserPresetShadowsFactoryPresetsOfTheSameNameIgnoringCase)
{
    factory("Bass.xml", simple("1"));
    factory("deep/bass.xml", simple("2"));
    factory("Lead.xml", simple("3"));
    user("BASS.xml", simple("4"));

    auto manager = makeManager();

    ASSERT_EQ(manager->getPresetNames(), names({"Lead", "BASS"}));
    EXPECT_FALSE(manager->getPresets()[1].isFactory);
    manager->loadPresetByName("BASS");
    // The name loads the user file: wump 4, not 1 or 2.
    EXPECT_FLOAT_EQ(processor.value("wump"), 4.0f);
}

// Presets of one origin do not shadow each other; the order between the two pads is checked in
// PresetsOfOneNameGoByFolderThenFileName, so only their names are compared here.
TEST_F(PresetManagerTest, FactoryPresetsSharingANameAreAllListed)
{
    factory("one/Pad.xml", simple("1"));
    factory("two/pad.xml", simple("2"));
    factory("Zed.xml", simple("3"));

    auto manager = makeManager();
    const auto list = manager->getPresetNames();

    ASSERT_EQ(list.size(), 3);
    EXPECT_TRUE(list[0].equalsIgnoreCase("pad") && list[1].equalsIgnoreCase("pad"));
    EXPECT_EQ(list[2], "Zed");
}

// The folder is the path from the preset folder to the file's folder, empty at the top and with
// "/" between levels.
TEST_F(PresetManagerTest, AnEntryKnowsItsSubfolderBelowItsPresetFolder)
{
    factory("Bass/Deep.xml", simple("1"));
    user("Top.xml", simple("2"));
    user("Mine/Pads/Warm.xml", simple("3"));

    auto manager = makeManager();
    std::map<juce::String, juce::String> folderOf;
    for (const auto& entry : manager->getPresets())
        folderOf[entry.name] = entry.folder;
    EXPECT_EQ(folderOf, (std::map<juce::String, juce::String>{{"Deep", "Bass"}, {"Top", ""}, {"Warm", "Mine/Pads"}}));
}

TEST_F(PresetManagerTest, NameIsEverythingBeforeTheLastDot)
{
    user("My.Preset.v2.xml", simple("1"));
    auto manager = makeManager();
    EXPECT_EQ(manager->getPresetNames(), names({"My.Preset.v2"}));
}

// Only Good and Other Root are listed: a root tag other than Parameters is accepted, while broken,
// empty, non-.xml, DTD-bearing and over-cap files are skipped.
TEST_F(PresetManagerTest, SkipsFilesThatAreNotAcceptablePresets)
{
    user("Good.xml", simple("1"));
    user("Other Root.xml", presetXml({{"wump", "7"}}, "Anything"));
    user("Broken.xml", "this is not xml <");
    user("Empty.xml", "");
    user("Notes.txt", simple("2"));
    // A document with a DTD is refused: JUCE would try to expand this entity forever.
    user("Entity.xml",
         "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><Parameters><PARAM id=\"wump\" value=\"&a;\"/></Parameters>");
    // Refused for its DTD as well, though its entity would only pull in a sibling preset.
    user("External.xml", "<!DOCTYPE x [<!ENTITY e SYSTEM \"Good.xml\">]><Parameters>&e;</Parameters>");

    // Over the 1 MiB cap: a valid document padded with a long comment.
    auto big = presetXml({{"wump", "3"}});
    // The comment alone is 1 << 20 = 1,048,576 bytes, so the file is over 1 MiB whatever the
    // preset before it.
    big << "<!--" << juce::String::repeatedString("x", 1 << 20) << "-->";
    user("Huge.xml", big);

    auto manager = makeManager();
    EXPECT_EQ(manager->getPresetNames(), names({"Good", "Other Root"}));
}

// sub/loop points back at the user folder and sub/self at sub, so a scan that followed links
// blindly would never end; each preset must still be found once by the list, presetFileExists and
// getNameClash, letter case ignored.
TEST_F(PresetManagerTest, ScanSurvivesSymbolicLinkCycles)
{
    user("Top.xml", simple("1"));
    user("sub/Inner.xml", simple("2"));
    const auto sub = folders.userPresets().getChildFile("sub");
    // The link is made at sub/loop and points at the user folder.
    ASSERT_TRUE(folders.userPresets().createSymbolicLink(sub.getChildFile("loop"), true));
    ASSERT_TRUE(sub.createSymbolicLink(sub.getChildFile("self"), true));

    auto manager = makeManager();

    EXPECT_EQ(manager->getPresetNames(), names({"Inner", "Top"}));
    EXPECT_TRUE(PresetManager::presetFileExists("inner", folders.userPresets()));
    EXPECT_EQ(PresetManager::getNameClash("top"), PresetManager::NameClash::userPreset);
}

TEST_F(PresetManagerTest, FilesFarLargerThanAnyPresetAreSkippedAndLeftAlone)
{
    // A valid preset padded past the cap with a comment, and one just within it.
    const auto padded = [](size_t bytes)
    {
        std::string xml = "<Parameters><PARAM id=\"wump\" value=\"3\"/></Parameters><!--";
        // Exactly `bytes` long: the preset text, then bytes - its length - 3 x's, then the 3 bytes
        // of "-->"; so Big is one byte over maxPresetFileBytes and Fits exactly at it.
        return xml + std::string(bytes - xml.size() - 3, 'x') + "-->";
    };
    const auto big = padded((size_t)PresetValues::maxPresetFileBytes + 1);
    const auto bigPath = folders.userPresets().getChildFile("Big.xml").getFullPathName().toStdString();
    ASSERT_TRUE(folders.userPresets().createDirectory());
    ASSERT_TRUE(hostile::writeRaw(bigPath, big));
    ASSERT_TRUE(hostile::writeRaw(folders.userPresets().getChildFile("Fits.xml").getFullPathName().toStdString(),
                                  padded((size_t)PresetValues::maxPresetFileBytes)));

    auto manager = makeManager();

    EXPECT_EQ(manager->getPresetNames(), names({"Fits"}));
    // The skipped file is left byte for byte as written.
    EXPECT_EQ(hostile::readRaw(bigPath), big);
    // Saving under its name writes a new preset over the file that the list does not show.
    EXPECT_TRUE(manager->savePreset("Big"));
    // Once saved, Big is listed and sorts before Fits.
    EXPECT_EQ(manager->getPresetNames(), names({"Big", "Fits"}));
}

// Of the two PARAMs for wump only the first (7) is kept, with just id and value; root attributes,
// extra attributes, nested children, text, an unknown id and a PARAM without id are all dropped,
// while an Other element naming the known parameter buzz is kept under its own tag.
TEST_F(PresetManagerTest, EntriesKeepOnlyWhatLoadingReads)
{
    // Loading reads the first child that names each parameter, and its value; nothing else of a file is kept.
    user("Extra.xml",
         "<Parameters junk=\"" + juce::String::repeatedString("j", 1000) +
             "\"><PARAM id=\"wump\" value=\"7\" extra=\"e\"><deeper/></PARAM><PARAM id=\"wump\" value=\"8\"/>"
             "<Other id=\"buzz\" value=\"9\"/><PARAM id=\"unknown\" value=\"1\"/><PARAM value=\"2\"/>"
             "<Noise/>text</Parameters>");

    auto manager = makeManager();
    ASSERT_EQ(manager->getPresets().size(), 1u);
    // The tree the entry keeps, without the values a load adds for the parameters it does not give.
    const auto kept = manager->getPresets()[0].values->makeTree(*PresetLibrary::getInstance().tableFor(processor.apvts),
                                                                [](int) { return std::optional<double>(); });

    EXPECT_TRUE(kept.hasType("Parameters"));
    EXPECT_EQ(kept.getNumProperties(), 0);
    ASSERT_EQ(kept.getNumChildren(), 2);
    // In file order: the child's place, tag, id and value, each with exactly two properties and no
    // children.
    for (const auto& [index, type, id, value] :
         {std::tuple{0, "PARAM", "wump", 7.0}, std::tuple{1, "Other", "buzz", 9.0}})
    {
        const auto child = kept.getChild(index);
        EXPECT_TRUE(child.hasType(type)) << index;
        EXPECT_EQ(child.getNumProperties(), 2) << index;
        EXPECT_EQ(child.getProperty("id").toString(), id) << index;
        EXPECT_EQ((double)child.getProperty("value"), value) << index;
        EXPECT_EQ(child.getNumChildren(), 0) << index;
    }

    manager->loadPreset(0);
    // The stored value comes from the first wump PARAM, and buzz is applied from the Other
    // element.
    EXPECT_EQ(manager->getPresetValue("wump"), 7.0f);
    EXPECT_FLOAT_EQ(processor.value("wump"), 7.0f);
    EXPECT_FLOAT_EQ(processor.value("buzz"), 9.0f);
}

TEST(PresetNameSanitising, KeepsOnlyTheAllowedCharactersAndTrims)
{
    // Path separators, dots and marks such as "!" are dropped and spaces trimmed, so
    // "../../etc/passwd" can only become a plain name; a name of nothing but dropped characters or
    // spaces becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Bass/Lead", "BassLead"},
        {"  Warm Pad  ", "Warm Pad"},
        {"Caf\xc3\xa9 Noir", "Caf Noir"},
        {"../../etc/passwd", "etcpasswd"},
        {"A_b-(c)[d] 9", "A_b-(c)[d] 9"},
        {"name.xml", "namexml"},
        {"\xc3\xa9\xc3\xa8/", ""},
        {"    ", ""},
        {"", ""},
        {" . ! ", ""},
    };

    for (const auto& [input, expected] : cases)
        EXPECT_EQ(PresetManager::sanitizePresetName(juce::CharPointer_UTF8(input)), juce::String(expected)) << input;
}

// auto_gain is not in the manager's parameter list, yet the save writes the whole tree, one PARAM
// for each of the 8 parameters.
TEST_F(PresetManagerTest, SaveWritesTheWholeTreeAndMakesItCurrent)
{
    auto manager = makeManager();
    processor.moveParameter("buzz", 80.0f);
    processor.moveParameter("auto_gain", 1.0f);
    recordHooks(*manager);

    // Trimmed and stripped of its slash, the name becomes MySound, written at the top of the user
    // folder.
    ASSERT_TRUE(manager->savePreset("  My/Sound  "));

    const auto file = folders.userPresets().getChildFile("MySound.xml");
    ASSERT_TRUE(file.existsAsFile());
    const auto text = file.loadFileAsString();
    // The file opens with the XML declaration and a CRLF line end.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Parameters");
    EXPECT_EQ(xml->getNumChildElements(), 8);
    EXPECT_FLOAT_EQ(static_cast<float>(xml->getChildByAttribute("id", "buzz")->getDoubleAttribute("value")), 80.0f);

    EXPECT_EQ(manager->getCurrentPresetName(), "MySound");
    EXPECT_FALSE(manager->isModified());
    // The save runs the load hooks once each, then onPresetChanged twice; a change in that count
    // shows here.
    EXPECT_EQ(calls, names({"before", "after", "changed", "changed"}));
    // The stored value of the new current preset is what was live at the save.
    EXPECT_EQ(manager->getPresetValue("buzz"), std::optional<float>(80.0f));
}

// Both names sanitise to empty, so nothing is written and no hook runs.
TEST_F(PresetManagerTest, SaveWithoutAUsableNameWritesNothing)
{
    auto manager = makeManager();
    recordHooks(*manager);

    EXPECT_FALSE(manager->savePreset("///"));
    EXPECT_FALSE(manager->savePreset("   "));
    EXPECT_TRUE(folders.userPresets().findChildFiles(juce::File::findFiles, true).isEmpty());
    EXPECT_TRUE(calls.isEmpty());
}

// Saving "bass" finds sub/Bass.xml by name ignoring case and writes into that file rather than
// making a new one at the top.
TEST_F(PresetManagerTest, ReplaceWritesOverTheListedFileWhateverItsCaseOrFolder)
{
    user("sub/Bass.xml", simple("10"));
    user("Lead.xml", simple("20"));
    auto manager = makeManager();
    manager->loadPresetByName("Lead");
    processor.moveParameter("wump", 99.0f);
    processor.moveParameter("buzz", 1.0f);
    ASSERT_TRUE(manager->isModified());

    ASSERT_EQ(PresetManager::getNameClash("bass"), PresetManager::NameClash::userPreset);
    ASSERT_TRUE(manager->savePreset("bass"));

    // No second file: the old preset is replaced in its own file and listed once.
    EXPECT_FALSE(folders.userPresets().getChildFile("bass.xml").exists());
    // Only sub/Bass.xml and Lead.xml: the save added no file.
    EXPECT_EQ(folders.userPresets().findChildFiles(juce::File::findFiles, true).size(), 2);
    EXPECT_EQ(manager->getPresetNames(), names({"Bass", "Lead"}));

    // The listed entry keeps the file's letter case, and the file just saved is the current preset.
    EXPECT_EQ(manager->getCurrentPresetName(), "Bass");
    EXPECT_FALSE(manager->isModified());
    manager->loadPresetByName("Bass");
    // wump 99 comes back from the replaced file, the value live at the save.
    EXPECT_FLOAT_EQ(processor.value("wump"), 99.0f);
}

// getNameClash is asked without a manager and looks on disk: any depth below the user folder
// counts, the name is sanitised first (Ba/ss becomes Bass), a factory file alone gives
// factoryPreset, a name in both origins gives userPreset, and a name that sanitises to empty
// clashes with nothing.
TEST_F(PresetManagerTest, NameClashLooksAtTheFilesOnDisk)
{
    user("deep/er/Bass.xml", simple("1"));
    factory("Lead.xml", simple("2"));
    factory("Both.xml", simple("3"));
    user("both.xml", simple("4"));

    EXPECT_EQ(PresetManager::getNameClash("BASS"), PresetManager::NameClash::userPreset);
    EXPECT_EQ(PresetManager::getNameClash("Ba/ss"), PresetManager::NameClash::userPreset);
    EXPECT_EQ(PresetManager::getNameClash("lead"), PresetManager::NameClash::factoryPreset);
    EXPECT_EQ(PresetManager::getNameClash("Both"), PresetManager::NameClash::userPreset);
    EXPECT_EQ(PresetManager::getNameClash("Nothing"), PresetManager::NameClash::none);
    EXPECT_EQ(PresetManager::getNameClash("///"), PresetManager::NameClash::none);
}

// The before hook sees the old value (44) and the after hook the new one (60) while isLoading is
// still true; once the load returns isLoading is false.
TEST_F(PresetManagerTest, LoadCallsTheHooksOnceEachInOrder)
{
    user("A.xml", simple("60"));
    auto manager = makeManager();
    float wumpSeenBefore = -1.0f, wumpSeenAfter = -1.0f;
    bool loadingSeenAfter = false;
    manager->setOnBeforePresetLoad(
        [&]
        {
            calls.add("before");
            wumpSeenBefore = processor.value("wump");
        });
    manager->setOnAfterPresetLoad(
        [&]
        {
            calls.add("after");
            wumpSeenAfter = processor.value("wump");
            loadingSeenAfter = manager->isLoading();
        });
    manager->onPresetChanged = [&] { calls.add("changed"); };

    manager->loadPreset(0);

    EXPECT_EQ(calls, names({"before", "after", "changed"}));
    EXPECT_FLOAT_EQ(wumpSeenBefore, 44.0f);
    EXPECT_FLOAT_EQ(wumpSeenAfter, 60.0f);
    EXPECT_TRUE(loadingSeenAfter);
    EXPECT_FALSE(manager->isLoading());

    calls.clear();
    // Out of range in a one-preset list, so neither load runs a hook.
    manager->loadPreset(-1);
    manager->loadPreset(1);
    EXPECT_TRUE(calls.isEmpty());

    // Installing replaces, an empty function clears.
    manager->setOnBeforePresetLoad([&] { calls.add("other"); });
    // An empty function and nullptr each clear a hook, so only the new before hook runs.
    manager->setOnAfterPresetLoad({});
    manager->onPresetChanged = nullptr;
    manager->loadPreset(0);
    EXPECT_EQ(calls, names({"other"}));
}

// The preset at place i gives wump i + 1, so the live value confirms which one loaded. With no
// current preset both directions go to the first; next from the last wraps to the first and
// previous from the first to the last.
TEST_F(PresetManagerTest, PreviousAndNextWrapRound)
{
    user("A.xml", simple("1"));
    user("B.xml", simple("2"));
    user("C.xml", simple("3"));
    auto manager = makeManager();

    struct Step
    {
        int startIndex; // -1: no current preset
        bool next;
        int expected;
    };
    const Step steps[] = {{-1, true, 0}, {-1, false, 0}, {0, true, 1}, {2, true, 0}, {0, false, 2}, {1, false, 0}};

    for (const auto& step : steps)
    {
        // A new manager for each step, so the current preset of one step never starts the next.
        auto fresh = makeManager();
        if (step.startIndex >= 0)
            fresh->loadPreset(step.startIndex);
        step.next ? fresh->loadNextPreset() : fresh->loadPreviousPreset();
        EXPECT_EQ(fresh->getCurrentIndex(), step.expected) << step.startIndex << (step.next ? " next" : " previous");
        EXPECT_FLOAT_EQ(processor.value("wump"), static_cast<float>(step.expected + 1));
    }
}

// With no presets neither step loads anything, runs a hook or sets a current place.
TEST_F(PresetManagerTest, PreviousAndNextDoNothingWithAnEmptyList)
{
    auto manager = makeManager();
    recordHooks(*manager);
    manager->loadNextPreset();
    manager->loadPreviousPreset();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(manager->getCurrentIndex(), -1);
}

// wump and auto_gain (outside the given parameter list) leave the flag clear; buzz sets it and
// notifies once, and the later moves of mix and bypass notify no more while the flag stays set.
TEST_F(PresetManagerTest, OnlyListedParametersOtherThanWumpMarkThePresetModified)
{
    user("A.xml", presetXml({{"wump", "10"}, {"buzz", "20"}, {"mix", "50"}}));
    auto manager = makeManager();
    manager->loadPreset(0);
    recordHooks(*manager);

    processor.moveParameter("wump", 100.0f);
    processor.moveParameter("auto_gain", 1.0f);
    EXPECT_FALSE(manager->isModified());
    EXPECT_TRUE(calls.isEmpty());

    processor.moveParameter("buzz", 21.0f);
    EXPECT_TRUE(manager->isModified());
    processor.moveParameter("mix", 40.0f);
    processor.moveParameter("bypass", 1.0f);
    EXPECT_EQ(calls, names({"changed"}));

    // The next load clears the flag, and its own parameter writes do not set it.
    manager->loadPreset(0);
    EXPECT_FALSE(manager->isModified());
    calls.clear();
    // in_hp_slope is not in the file, yet it marks an edit: the manager's parameter list decides,
    // not what the preset holds.
    processor.moveParameter("in_hp_slope", 0.0f);
    EXPECT_TRUE(manager->isModified());
    EXPECT_EQ(calls, names({"changed"}));

    manager->clearModified();
    EXPECT_FALSE(manager->isModified());
}

// Before any load there is no stored value; after a load a live move leaves the stored 20.5; ids
// are matched exactly, and a parameter the file lacks (in_gain) or gives as nan has none.
TEST_F(PresetManagerTest, PresetValueComesFromTheStoredPresetNotTheLiveParameter)
{
    user("A.xml", presetXml({{"wump", "10"}, {"buzz", "20.5"}, {"mix", "nan"}}));
    auto manager = makeManager();
    EXPECT_FALSE(manager->getPresetValue("buzz").has_value());

    manager->loadPreset(0);
    processor.moveParameter("buzz", 90.0f);

    EXPECT_EQ(manager->getPresetValue("buzz"), std::optional<float>(20.5f));
    EXPECT_FALSE(manager->getPresetValue("BUZZ").has_value());
    EXPECT_FALSE(manager->getPresetValue("in_gain").has_value());
    EXPECT_FALSE(manager->getPresetValue("mix").has_value());
}

// Only the exact name loads: empty, another letter case and a trailing space all fail without
// running a hook.
TEST_F(PresetManagerTest, LoadByNameIsExactAndCaseSensitive)
{
    user("Warm.xml", simple("10"));
    auto manager = makeManager();
    recordHooks(*manager);

    EXPECT_FALSE(manager->loadPresetByName(""));
    EXPECT_FALSE(manager->loadPresetByName("warm"));
    EXPECT_FALSE(manager->loadPresetByName("Warm "));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(manager->loadPresetByName("Warm"));
    EXPECT_EQ(manager->getCurrentIndex(), 0);
}

// nan, inf, -1e999 (too large for a double, so infinite), abc and an empty value all leave the
// live value, while "0" is applied; in_hp_slope, absent from the file, and the unknown id change
// nothing. The live values are set before the manager exists.
TEST_F(PresetManagerTest, ParametersThePresetDoesNotGiveAsFiniteNumbersKeepTheirValues)
{
    user("Partial.xml", presetXml({{"wump", "nan"},
                                   {"buzz", "inf"},
                                   {"mix", "-1e999"},
                                   {"in_gain", "abc"},
                                   {"bypass", ""},
                                   {"softClip", "0"},
                                   {"unknown_id", "nan"}}));
    processor.moveParameter("wump", 12.0f);
    processor.moveParameter("buzz", 34.0f);
    processor.moveParameter("mix", 56.0f);
    processor.moveParameter("in_gain", -3.0f);
    processor.moveParameter("bypass", 1.0f);
    processor.moveParameter("in_hp_slope", 3.0f);

    auto manager = makeManager();
    manager->loadPreset(0);

    EXPECT_FLOAT_EQ(processor.value("wump"), 12.0f);
    EXPECT_FLOAT_EQ(processor.value("buzz"), 34.0f);
    EXPECT_FLOAT_EQ(processor.value("mix"), 56.0f);
    EXPECT_FLOAT_EQ(processor.value("in_gain"), -3.0f);
    EXPECT_FLOAT_EQ(processor.value("bypass"), 1.0f);
    EXPECT_FLOAT_EQ(processor.value("softClip"), 0.0f);
    EXPECT_FLOAT_EQ(processor.value("in_hp_slope"), 3.0f);

    // Saved again, every parameter is stored with a finite value.
    ASSERT_TRUE(manager->savePreset("Complete"));
    const auto xml = juce::parseXML(folders.userPresets().getChildFile("Complete.xml"));
    ASSERT_NE(xml, nullptr);
    // The ids cover the whole tree, auto_gain and the parameters the file never gave included.
    for (const auto* id : {"wump", "buzz", "mix", "in_gain", "bypass", "softClip", "auto_gain", "in_hp_slope"})
    {
        const auto* param = xml->getChildByAttribute("id", id);
        ASSERT_NE(param, nullptr) << id;
        // A missing or unreadable value falls back to nan and so fails the check.
        EXPECT_TRUE(std::isfinite(param->getDoubleAttribute("value", std::nan("")))) << id;
    }
}

// The root tag need not be Parameters: buzz is applied, and mix and wump keep their live values.
TEST_F(PresetManagerTest, AnyRootTagLoadsAndLeavesUnmentionedParametersAlone)
{
    user("Odd.xml", presetXml({{"buzz", "70"}}, "Something"));
    processor.moveParameter("mix", 30.0f);
    auto manager = makeManager();
    manager->loadPreset(0);

    EXPECT_FLOAT_EQ(processor.value("buzz"), 70.0f);
    EXPECT_FLOAT_EQ(processor.value("mix"), 30.0f);
    EXPECT_FLOAT_EQ(processor.value("wump"), 44.0f);
}

TEST_F(PresetManagerTest, RefreshKeepsTheModifiedFlagAndRefindsTheCurrentPreset)
{
    user("B.xml", simple("1"));
    auto manager = makeManager();
    manager->loadPreset(0);
    processor.moveParameter("buzz", 3.0f);
    recordHooks(*manager);

    user("A.xml", simple("2"));
    manager->refreshPresetList();
    EXPECT_EQ(manager->getCurrentPresetName(), "B");
    EXPECT_EQ(manager->getCurrentIndex(), 1);
    EXPECT_TRUE(manager->isModified());

    folders.userPresets().getChildFile("B.xml").deleteFile();
    manager->refreshPresetList();
    EXPECT_EQ(manager->getCurrentIndex(), -1);
    // Nothing loaded; the bar is told that no preset is current any more.
    EXPECT_EQ(calls, juce::StringArray("changed"));
}

//==============================================================================
TEST_F(PresetManagerTest, LegacyDefaultStateBecomesTheUserPresetMyDefault)
{
    // The pointer shares one prefs object with the manager while both exist, so the test sees what
    // migration changes.
    juce::SharedResourcePointer<WumpPrefs> prefs;
    prefs->properties->setValue("defaultState", presetXml({{"wump", "77"}}));
    auto manager = makeManager();

    // Migration writes the old state as a user preset, drops defaultState, and stores both the
    // name and the file's full path as the default.
    EXPECT_EQ(manager->migrateLegacyDefaultState(), "My Default");

    EXPECT_FALSE(prefs->properties->containsKey("defaultState"));
    EXPECT_EQ(prefs->properties->getValue("defaultPreset"), "My Default");
    EXPECT_TRUE(folders.userPresets().getChildFile("My Default.xml").existsAsFile());
    EXPECT_EQ(prefs->properties->getValue(WumpPrefs::defaultPresetFileKey),
              folders.userPresets().getChildFile("My Default.xml").getFullPathName());
    EXPECT_TRUE(manager->loadPresetByName("My Default"));
    EXPECT_FLOAT_EQ(processor.value("wump"), 77.0f);

    // Nothing left to migrate.
    EXPECT_EQ(manager->migrateLegacyDefaultState(), "");
}

// "my default" in a subfolder (any letter case) and "My Default 2" are taken, so the migrated
// preset gets "My Default 3"; neither existing file is changed.
TEST_F(PresetManagerTest, LegacyMigrationNeverOverwritesAnExistingMyDefault)
{
    user("sub/my default.xml", simple("1"));
    user("My Default 2.xml", simple("2"));
    juce::SharedResourcePointer<WumpPrefs> prefs;
    prefs->properties->setValue("defaultState", presetXml({{"wump", "3"}}));
    auto manager = makeManager();

    EXPECT_EQ(manager->migrateLegacyDefaultState(), "My Default 3");

    EXPECT_EQ(prefs->properties->getValue("defaultPreset"), "My Default 3");
    manager->loadPresetByName("my default");
    EXPECT_FLOAT_EQ(processor.value("wump"), 1.0f);
    manager->loadPresetByName("My Default 2");
    EXPECT_FLOAT_EQ(processor.value("wump"), 2.0f);
    manager->loadPresetByName("My Default 3");
    EXPECT_FLOAT_EQ(processor.value("wump"), 3.0f);
}

// Text that does not parse, or carries a DTD, is dropped with its key, and no preset or default
// name is made.
TEST_F(PresetManagerTest, LegacyTextThatIsNoTreeIsDroppedWithoutAPreset)
{
    for (const auto* text : {"not xml at all", "<!DOCTYPE x [<!ENTITY a \"b\">]><Parameters/>"})
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue("defaultState", text);
        auto manager = makeManager();

        EXPECT_EQ(manager->migrateLegacyDefaultState(), "");
        EXPECT_FALSE(prefs->properties->containsKey("defaultState"));
        EXPECT_FALSE(prefs->properties->containsKey("defaultPreset"));
        EXPECT_TRUE(manager->getPresetNames().isEmpty());
    }
}

// The parent folders are made, then a plain file is written at the user preset path, so no folder
// can be made there.
TEST_F(PresetManagerTest, LegacyKeyStaysWhenItsPresetCannotBeWritten)
{
    // A plain file where the user preset folder should be: the folder cannot be created.
    folders.user().getChildFile("Audio").getChildFile("Presets").getChildFile("CopperMoss").createDirectory();
    writeText(folders.userPresets(), "in the way");

    juce::SharedResourcePointer<WumpPrefs> prefs;
    prefs->properties->setValue("defaultState", presetXml({{"wump", "3"}}));
    auto manager = makeManager();

    // The write fails, so the old key is kept and no default name is set; a plain save fails the
    // same way.
    EXPECT_EQ(manager->migrateLegacyDefaultState(), "");
    EXPECT_TRUE(prefs->properties->containsKey("defaultState"));
    EXPECT_FALSE(prefs->properties->containsKey("defaultPreset"));
    EXPECT_FALSE(manager->savePreset("Anything"));
}

// With both folders set to empty Files nothing is listed and every write fails; the working folder
// is counted before and after to show nothing was made relative to it.
TEST_F(PresetManagerTest, UnavailableFoldersGiveAnEmptyListAndWriteNothingAnywhere)
{
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    const auto before = workingFolder.findChildFiles(juce::File::findFilesAndDirectories, false).size();
    AppDataFolders::setOverridesForTesting(juce::File(), juce::File());

    EXPECT_EQ(PresetManager::getUserPresetFolder(), juce::File());
    EXPECT_EQ(PresetManager::getFactoryPresetFolder(), juce::File());

    auto manager = makeManager();
    EXPECT_TRUE(manager->getPresetNames().isEmpty());
    EXPECT_FALSE(manager->savePreset("Lost"));
    EXPECT_FALSE(PresetManager::writePresetFile("Lost", processor.apvts.copyState()));
    EXPECT_EQ(PresetManager::getNameClash("Lost"), PresetManager::NameClash::none);

    EXPECT_EQ(workingFolder.findChildFiles(juce::File::findFilesAndDirectories, false).size(), before);
    EXPECT_FALSE(workingFolder.getChildFile("Audio").exists());
}

// An invalid tree is refused before any file is made.
TEST_F(PresetManagerTest, WritePresetFileRefusesAnInvalidTree)
{
    EXPECT_FALSE(PresetManager::writePresetFile("Nothing", juce::ValueTree()));
    EXPECT_FALSE(folders.userPresets().getChildFile("Nothing.xml").exists());
}

// Init comes before every other entry whatever its origin, then factory before user, then name
// ignoring case; the order is strict, so no entry comes before itself.
TEST(PresetListOrder, CompareFollowsInitThenOriginThenNameIgnoringCase)
{
    // Only name, values and origin are given; file and folder are left empty, so the order cannot
    // depend on them here.
    const PresetEntry initUser{"Init", {}, false}, aFactory{"a", {}, true}, bFactory{"B", {}, true},
        aUser{"A", {}, false}, zUser{"z", {}, false};

    EXPECT_TRUE(PresetManager::comparePresetEntries(initUser, aFactory));
    EXPECT_FALSE(PresetManager::comparePresetEntries(aFactory, initUser));
    EXPECT_TRUE(PresetManager::comparePresetEntries(bFactory, aUser));
    EXPECT_TRUE(PresetManager::comparePresetEntries(aFactory, bFactory));
    EXPECT_TRUE(PresetManager::comparePresetEntries(aUser, zUser));
    EXPECT_FALSE(PresetManager::comparePresetEntries(aFactory, aFactory));
}

// Given the processor's list, auto_gain does not count; without a list the whole tree does,
// auto_gain included. Ids are exact, so softclip does not match softClip, and ids outside the tree
// count for neither.
TEST_F(PresetManagerTest, TheParametersThatMarkAnEditAreTheOnesGivenElseTheWholeTree)
{
    const auto given = makeManager();
    PresetManager whole(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(whole));
    for (const auto* id : {"wump", "buzz", "softClip", "in_hp_slope"})
    {
        EXPECT_TRUE(given->isPresetParameter(id)) << id;
        EXPECT_TRUE(whole.isPresetParameter(id)) << id;
    }
    EXPECT_FALSE(given->isPresetParameter("auto_gain"));
    EXPECT_TRUE(whole.isPresetParameter("auto_gain"));
    for (const auto* id : {"softclip", "", "dry_lp_shelf"})
    {
        EXPECT_FALSE(given->isPresetParameter(id)) << id;
        EXPECT_FALSE(whole.isPresetParameter(id)) << id;
    }

    // AUTO GAIN marks an edit where it counts as one.
    user("A.xml", simple("10"));
    PresetManager manager(processor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(manager));
    // A manager built without a list, so moving auto_gain after the load marks an edit.
    manager.loadPreset(0);
    processor.moveParameter("auto_gain", 1.0f);
    EXPECT_TRUE(manager.isModified());
}

// With the user folder replaced by a plain file, saving over a user name and under a factory name
// both fail: no hook runs, the flag, the current preset and the list stay, and every file keeps
// its text.
TEST_F(PresetManagerTest, AFailedSaveChangesNothingAndKeepsEveryPreset)
{
    factory("Warm.xml", simple("12"));
    user("Mine.xml", simple("34"));
    auto manager = makeManager();
    manager->loadPresetByName("Mine");
    processor.moveParameter("buzz", 70.0f);
    ASSERT_TRUE(manager->isModified());

    // The user folder is swapped for a plain file, as when it was removed and something else took its place.
    const auto mine = folders.userPresets().getChildFile("Mine.xml").loadFileAsString();
    const auto warm = folders.factoryPresets().getChildFile("Warm.xml").loadFileAsString();
    // Mine.xml is moved away with its folder, so the test can check its text afterwards.
    const auto moved = folders.user().getChildFile("kept");
    ASSERT_TRUE(folders.userPresets().moveFileTo(moved));
    writeText(folders.userPresets(), "in the way");
    recordHooks(*manager);

    EXPECT_FALSE(manager->savePreset("Mine"));
    EXPECT_FALSE(manager->savePreset("Warm"));

    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(manager->isModified());
    EXPECT_EQ(manager->getCurrentPresetName(), "Mine");
    EXPECT_EQ(manager->getPresetNames(), names({"Warm", "Mine"}));
    EXPECT_EQ(moved.getChildFile("Mine.xml").loadFileAsString(), mine);
    EXPECT_EQ(folders.userPresets().loadFileAsString(), "in the way");
    EXPECT_EQ(folders.factoryPresets().getChildFile("Warm.xml").loadFileAsString(), warm);
}

// After a save over Mine the folder holds Mine.xml alone, with no temporary or second copy beside
// it.
TEST_F(PresetManagerTest, ASaveReplacesTheFileInOneStepAndLeavesNoTemporary)
{
    user("Mine.xml", simple("34"));
    auto manager = makeManager();
    processor.moveParameter("buzz", 90.0f);

    ASSERT_TRUE(manager->savePreset("Mine"));

    const auto files = folders.userPresets().findChildFiles(juce::File::findFiles, true);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].getFileName(), "Mine.xml");
    manager->loadPresetByName("Mine");
    EXPECT_EQ(manager->getPresetValue("buzz"), std::optional<float>(90.0f));
}

// Each name is sanitised first; one that becomes empty (such as "..") must be refused, any other
// must save as a plain file at the top of the user folder, e.g. "~/Home" as Home.xml.
TEST_F(PresetManagerTest, NamesNeverLeadOutOfTheUserFolder)
{
    auto manager = makeManager();
    const auto outside = folders.root.findChildFiles(juce::File::findFilesAndDirectories, false);

    for (const auto* name : {"../../../Escape", "/tmp/Absolute", "..\\..\\Back", "sub/./../Dots", "~/Home", ".."})
    {
        SCOPED_TRACE(name);
        const auto clean = PresetManager::sanitizePresetName(name);
        if (clean.isEmpty())
        {
            EXPECT_FALSE(manager->savePreset(name));
            continue;
        }

        ASSERT_TRUE(manager->savePreset(name));
        EXPECT_TRUE(folders.userPresets().getChildFile(clean + ".xml").existsAsFile());
    }

    // Only plain files directly in the user folder; nothing new anywhere above it.
    for (const auto& file : folders.userPresets().findChildFiles(juce::File::findFilesAndDirectories, true))
        EXPECT_EQ(file.getParentDirectory(), folders.userPresets()) << file.getFullPathName();
    // Nothing new above the user folder, and nothing at the absolute path the name pointed to.
    EXPECT_EQ(folders.root.findChildFiles(juce::File::findFilesAndDirectories, false), outside);
    EXPECT_FALSE(juce::File("/tmp/Absolute.xml").exists());
}

TEST_F(PresetManagerTest, LongNamesSaveAndLoad)
{
    for (const int length : {200, 230, 250})
    {
        // length - 3 n's and then the three digits of the length, so 200 gives 197 n's followed by
        // "200"; with ".xml" the longest file name is 254 bytes.
        const auto name = juce::String::repeatedString("n", length - 3) + juce::String(length);
        // buzz is set to 0, 30 and 50 in turn, so the value read back shows which save it came
        // from.
        processor.moveParameter("buzz", static_cast<float>(length % 100));

        auto manager = makeManager();
        ASSERT_TRUE(manager->savePreset(name)) << length;
        EXPECT_EQ(manager->getCurrentPresetName(), name) << length;
        EXPECT_TRUE(folders.userPresets().getChildFile(name + ".xml").existsAsFile()) << length;

        processor.moveParameter("buzz", 1.0f);
        // A second manager loads it, so the name is found by a fresh list and not only by the one
        // that saved it.
        auto reader = makeManager();
        ASSERT_TRUE(reader->loadPresetByName(name)) << length;
        EXPECT_FLOAT_EQ(processor.value("buzz"), static_cast<float>(length % 100)) << length;
    }
}

// Among names equal ignoring case, the folder decides, then the file name; as the table shows,
// Ambient comes before ambient, Keys before Keys/Soft, and PAD before Pad before pad.
TEST(PresetListOrder, PresetsOfOneNameGoByFolderThenFileName)
{
    const auto entry = [](const char* name, const char* folder, const char* path)
    { return PresetEntry{name, {}, true, juce::File(path), folder}; };
    // In the order the list keeps them: each before every one after it, never after.
    const PresetEntry ordered[] = {
        entry("Pad", "Ambient", "/f/Ambient/Pad.xml"), entry("pad", "ambient", "/f/ambient/pad.xml"),
        entry("PAD", "Keys", "/f/Keys/PAD.xml"),       entry("Pad", "Keys", "/f/Keys/Pad.xml"),
        entry("pad", "Keys", "/f/Keys/pad.xml"),       entry("Pad", "Keys/Soft", "/f/Keys/Soft/Pad.xml"),
    };
    for (size_t i = 0; i < std::size(ordered); ++i)
    {
        EXPECT_FALSE(PresetManager::comparePresetEntries(ordered[i], ordered[i])) << i;
        for (size_t j = i + 1; j < std::size(ordered); ++j)
        {
            EXPECT_TRUE(PresetManager::comparePresetEntries(ordered[i], ordered[j])) << i << " before " << j;
            EXPECT_FALSE(PresetManager::comparePresetEntries(ordered[j], ordered[i])) << j << " after " << i;
        }
    }
}

// Two user presets of one name in different folders are both listed, and together hide the factory
// Drums/Kick.
TEST_F(PresetManagerTest, UserPresetsOfOneNameInTwoFoldersAreBothListedAndShadowTheFactorysOne)
{
    factory("Drums/Kick.xml", simple("1"));
    user("Drums/Kick.xml", simple("2"));
    user("Old/kick.xml", simple("3"));

    auto manager = makeManager();

    std::vector<std::string> listed;
    for (const auto& entry : manager->getPresets())
        listed.push_back((entry.isFactory ? "factory " : "user ") +
                         entry.file.getRelativePathFrom(entry.isFactory ? folders.factoryPresets() : folders.userPresets())
                             .toStdString());
    EXPECT_EQ(listed, (std::vector<std::string>{"user Drums/Kick.xml", "user Old/kick.xml"}));
}

// Each pair is written in both orders so that across the pairs the file system's walk meets the
// first-listed Kick both first and last; in every case the list, a load by name and a save under
// the name must all take the first-listed file.
TEST_F(PresetManagerTest, ASaveUnderANameTwoPresetsShareGoesToTheOneListedFirstWhateverOrderTheFoldersWereWritten)
{
    // Two folders that each hold a "Kick", the first of each pair listed first, written in both orders. A file
    // system walks a folder in an order of its own (as written, the reverse, or by a hash of the names), which must
    // not decide: the pairs are many so that the walk meets both orders.
    const std::pair<const char*, const char*> pairs[] = {
        {"Drums", "Old"}, {"A", "B"},     {"Kicks", "Kit"},   {"808", "909"},   {"Alpha", "Zulu"}, {"Hits", "Loops"},
        {"x1", "x2"},     {"Mine", "Pack"}, {"best", "Rest"}, {"Live", "Studio"}, {"c", "D"},      {"Acid", "Techno"},
    };
    bool walkedListedFirstFirst = false, walkedListedFirstLast = false;
    for (const auto& [firstListed, secondListed] : pairs)
    {
        for (const bool firstWrittenFirst : {true, false})
        {
            SCOPED_TRACE(juce::String(firstListed) + " and " + secondListed +
                         (firstWrittenFirst ? ", written in that order" : ", written the other way round"));
            folders.userPresets().deleteRecursively();
            user("Lead.xml", simple("7"));

            // A list read before the Kicks were written, and short of a preset it could not open: it looks for the
            // name on disk.
            const auto lost = folders.userPresets().getChildFile("Lost.xml");
            ASSERT_TRUE(folders.userPresets().getChildFile("Nowhere").createSymbolicLink(lost, true));
            auto readBefore = makeManager();
            // The link points at a file that does not exist, so the list is read short of a preset
            // and not complete.
            ASSERT_FALSE(readBefore->isListComplete());
            ASSERT_TRUE(lost.deleteFile());

            const auto inFolder = [](const char* folder) { return juce::String(folder) + "/Kick.xml"; };
            user(inFolder(firstWrittenFirst ? firstListed : secondListed), simple("5"));
            user(inFolder(firstWrittenFirst ? secondListed : firstListed), simple("6"));
            const auto first = folders.userPresets().getChildFile(inFolder(firstListed));
            const auto second = folders.userPresets().getChildFile(inFolder(secondListed));
            const auto secondBefore = presets_test::fileBytes(second);

            // The walk order on disk, recorded to show at the end that both orders were met.
            const auto walked = findXmlFilesNamed(folders.userPresets(), "Kick");
            ASSERT_EQ(walked.size(), 2);
            (walked[0] == first ? walkedListedFirstFirst : walkedListedFirstLast) = true;

            // This list was read before the Kicks were written, yet loading the name takes the
            // first-listed file.
            ASSERT_TRUE(readBefore->loadPresetByName("Kick"));
            EXPECT_EQ(readBefore->getCurrentFile().getFullPathName(), first.getFullPathName());
            readBefore.reset();

            // The list shows it first, and loading the name takes it.
            auto manager = makeManager();
            ASSERT_EQ(manager->getPresets().size(), 3u);
            EXPECT_EQ(manager->getPresets()[0].file.getFullPathName(), first.getFullPathName());
            ASSERT_TRUE(manager->loadPresetByName("Kick"));
            EXPECT_EQ(manager->getCurrentFile().getFullPathName(), first.getFullPathName());

            // A save under its name from another preset goes there too.
            ASSERT_TRUE(manager->loadPresetByName("Lead"));
            processor.moveParameter("buzz", 77.0f);
            // The manager reports the clash with a user preset, and the save goes into the first
            // file while the second keeps its bytes.
            EXPECT_EQ(manager->nameClashOf("Kick"), PresetManager::NameClash::userPreset);
            ASSERT_TRUE(manager->savePreset("Kick"));

            EXPECT_EQ(manager->getCurrentFile().getFullPathName(), first.getFullPathName());
            const auto xml = juce::parseXML(first);
            ASSERT_NE(xml, nullptr);
            const auto* buzz = xml->getChildByAttribute("id", "buzz");
            EXPECT_TRUE(buzz != nullptr && buzz->getDoubleAttribute("value") == 77.0);
            EXPECT_EQ(presets_test::fileBytes(second), secondBefore);
        }
    }
    // Else the table showed nothing of the walk's order on this file system.
    EXPECT_TRUE(walkedListedFirstFirst);
    EXPECT_TRUE(walkedListedFirstLast);
}

// The Drums folder is renamed, moved or removed after the list was read; a save of Kick then
// writes where a Kick.xml lies now, or at the top of the user folder when none is left, and the
// list names that file.
TEST_F(PresetManagerTest, ASaveOverANameWhoseFolderIsGoneWritesWhereTheNameLivesNow)
{
    struct Case
    {
        const char* what;
        const char* loaded;  // the preset loaded before the folder changes
        const char* savedTo; // where "Kick" lies afterwards, below the user folder
    };
    const Case cases[] = {
        {"Drums renamed, Kick loaded", "Kick", "Drums old/Kick.xml"},
        {"Drums renamed, another preset loaded", "Lead", "Drums old/Kick.xml"},
        {"Drums moved into another folder", "Kick", "Archive/Drums/Kick.xml"},
        {"Drums removed", "Kick", "Kick.xml"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folders.userPresets().deleteRecursively();
        user("Drums/Kick.xml", simple("5"));
        user("Lead.xml", simple("6"));
        auto manager = makeManager();
        ASSERT_TRUE(manager->loadPresetByName(c.loaded));
        processor.moveParameter("buzz", 77.0f);

        // The user tidies the folders in a file manager while the host is open.
        const auto drums = folders.userPresets().getChildFile("Drums");
        const juce::String savedTo(c.savedTo);
        // "Kick.xml" marks the case where the Drums folder is removed; otherwise Drums is moved to
        // the case's folder, its parent made first.
        if (savedTo == "Kick.xml")
            ASSERT_TRUE(drums.deleteRecursively());
        else
        {
            const auto to = folders.userPresets().getChildFile(savedTo).getParentDirectory();
            ASSERT_TRUE(to.getParentDirectory().createDirectory());
            ASSERT_TRUE(drums.moveFileTo(to));
        }

        ASSERT_TRUE(manager->savePreset("Kick"));

        const auto saved = folders.userPresets().getChildFile(savedTo);
        EXPECT_EQ(manager->getPresetNames(), names({"Kick", "Lead"}));
        EXPECT_EQ(manager->getPresets()[0].file, saved);
        const auto xml = juce::parseXML(saved);
        ASSERT_NE(xml, nullptr);
        EXPECT_DOUBLE_EQ(xml->getChildByAttribute("id", "buzz")->getDoubleAttribute("value"), 77.0);
        EXPECT_EQ(manager->getCurrentPresetName(), "Kick");
        EXPECT_EQ(manager->getPresetValue("buzz"), std::optional<float>(77.0f));
        EXPECT_FALSE(manager->isModified());
    }
}

// The file is made read-only for everyone; saves under either letter case must fail, leave its
// bytes and permissions as they were, add no file, run no hook, and keep the flag and the current
// preset.
TEST_F(PresetManagerTest, AReadOnlyPresetIsNeverReplaced)
{
    // Where the read-only preset lies, and whether it is the one loaded when the save comes.
    const std::pair<const char*, bool> cases[] = {{"Kick.xml", true}, {"Drums/Kick.xml", true}, {"Kick.xml", false}};
    // Raised before each case, so every move is a new value and marks the preset modified.
    float buzz = 70.0f;
    for (const auto& [where, loaded] : cases)
    {
        SCOPED_TRACE(juce::String(where) + (loaded ? ", loaded" : ", not loaded"));
        folders.userPresets().deleteRecursively();
        user(where, simple("5"));
        user("Lead.xml", simple("6"));
        const auto file = folders.userPresets().getChildFile(where);
        const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                              std::filesystem::perms::others_read;
        std::filesystem::permissions(nativePathOf(file), readOnly);
        const auto before = presets_test::fileBytes(file);
        auto manager = makeManager();
        ASSERT_TRUE(manager->loadPresetByName(loaded ? "Kick" : "Lead"));
        processor.moveParameter("buzz", ++buzz);
        recordHooks(*manager);

        EXPECT_FALSE(manager->savePreset("Kick"));
        EXPECT_FALSE(manager->savePreset("kick"));

        EXPECT_EQ(presets_test::fileBytes(file), before);
        EXPECT_EQ(std::filesystem::status(nativePathOf(file)).permissions(), readOnly);
        EXPECT_EQ(folders.userPresets().findChildFiles(juce::File::findFiles, true).size(), 2);
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_TRUE(manager->isModified());
        EXPECT_EQ(manager->getCurrentPresetName(), loaded ? "Kick" : "Lead");
    }
}

// The list holds each file once, however often and from wherever its folder is scanned onto it: the same folder
// again, or a folder within it.
TEST_F(PresetManagerTest, AFolderScannedOntoAListThatHoldsItsFilesListsEachOnce)
{
    // The user ALPHA hides the factory alpha, and Twin lies in both A and B, so the list holds
    // four files.
    factory("alpha.xml", simple("1"));
    user("A/Twin.xml", simple("2"));
    user("B/Twin.xml", simple("3"));
    user("Beta.xml", simple("4"));
    user("ALPHA.xml", simple("5"));

    auto manager = makeManager();
    const auto listed = manager->getPresets();
    ASSERT_EQ(manager->getPresetNames(), names({"ALPHA", "Beta", "Twin", "Twin"}));

    const auto user = PresetManager::getUserPresetFolder();
    for (const auto& folder : {user, user.getChildFile("A"), user})
    {
        SCOPED_TRACE(folder.getFullPathName());
        std::vector<PresetEntry> scanned = manager->getPresets();
        // The scan adds the folder's files onto a copy of the manager's list, using the library's
        // file cache and parameter table: the whole user folder, its subfolder A, then the user
        // folder again.
        PresetScan(PresetLibrary::getInstance().files(), *PresetLibrary::getInstance().tableFor(processor.apvts))
            .addFolder(scanned, folder, false);
        std::map<juce::String, int> timesListed;
        for (const auto& entry : scanned)
            ++timesListed[entry.file.getFullPathName()];
        // As many distinct files as were listed, each of them once.
        EXPECT_EQ(timesListed.size(), listed.size());
        for (const auto& entry : listed)
            EXPECT_EQ(timesListed[entry.file.getFullPathName()], 1) << entry.file.getFullPathName();
    }

    // An entry scanned again keeps its place and the folder it lies in below its preset folder.
    for (size_t i = 0; i < listed.size(); ++i)
    {
        // The scans worked on copies, so the manager's own list keeps every entry in its place
        // with its folder.
        EXPECT_EQ(manager->getPresets()[i].file, listed[i].file);
        EXPECT_EQ(manager->getPresets()[i].folder, listed[i].folder);
    }
}
