#include "tests/controls/PresetBarRig.h"

#include "controls/PresetMenuLevels.h"
#include "presets/PresetMenuLayout.h"
#include "gui/WumpLnF.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/PresetLibrary.h"
#include "presets/XmlFileSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

using namespace preset_bar_test;

namespace
{
class PresetBrowserTest : public ::testing::Test, protected PresetBarRig
{
protected:
    // A click as JUCE delivers it: posted, then run from the message queue.
    static void click(juce::Button& button)
    {
        button.triggerClick();
        ASSERT_TRUE(messages::flushPosted());
    }

    struct MenuItem
    {
        int id;
        juce::String text;
        bool ticked;
        bool enabled;
    };

    static std::vector<MenuItem> items(const juce::PopupMenu& menu)
    {
        std::vector<MenuItem> result;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            result.push_back({item.itemID, item.text, item.isTicked, item.isEnabled});
        }
        return result;
    }

    static juce::StringArray texts(const std::vector<MenuItem>& list)
    {
        juce::StringArray result;
        for (const auto& item : list)
            result.add(item.text);
        return result;
    }
};
} // namespace

TEST_F(PresetBrowserTest, LaysOutFiveButtonsAcrossTheBar)
{
    open();
    const auto& children = bar().getChildren();
    ASSERT_EQ(children.size(), 5);

    // At the editor's size of 256 by 21.
    const std::tuple<const char*, int, int, const char*> expected[] = {
        {"Shuffle", 0, 21, "Shuffle preset"}, {"Prev", 23, 28, "Previous preset"}, {"Preset", 53, 150, ""},
        {"Next", 205, 28, "Next preset"},     {"Save", 235, 21, "Save preset"},
    };
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const auto& [name, x, width, tooltip] = expected[i];
        auto* button = dynamic_cast<juce::Button*>(children[static_cast<int>(i)]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getName(), name);
        EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(x, 0, width, 21)) << name;
        EXPECT_EQ(button->getTooltip(), tooltip) << name;
        EXPECT_EQ(button->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor)) << name;
    }

    // Squeezed, nothing overlaps or goes negative.
    bar().setSize(40, 21);
    for (auto* child : children)
        EXPECT_GE(child->getWidth(), 0);
    EXPECT_LE(bar().getPill().getRight(), bar().getNextButton().getX());
}

TEST_F(PresetBrowserTest, PreviousAndNextStepThroughTheListAndWrap)
{
    user("A.xml", "1");
    user("B.xml", "2");
    user("C.xml", "3");
    open();
    EXPECT_EQ(pillText(), "INIT");

    // With no current preset both buttons start at the first.
    click(bar().getPrevButton());
    EXPECT_EQ(pillText(), "A");

    const std::pair<juce::Button* (*)(PresetBrowser&), const char*> steps[] = {
        {[](PresetBrowser& b) -> juce::Button* { return &b.getNextButton(); }, "B"},
        {[](PresetBrowser& b) -> juce::Button* { return &b.getNextButton(); }, "C"},
        {[](PresetBrowser& b) -> juce::Button* { return &b.getNextButton(); }, "A"},
        {[](PresetBrowser& b) -> juce::Button* { return &b.getPrevButton(); }, "C"},
        {[](PresetBrowser& b) -> juce::Button* { return &b.getPrevButton(); }, "B"},
    };
    for (const auto& [button, name] : steps)
    {
        click(*button(bar()));
        EXPECT_EQ(pillText(), name);
        EXPECT_EQ(manager->getCurrentPresetName(), name);
    }
    EXPECT_FLOAT_EQ(processor.value("wump"), 2.0f);
}

TEST_F(PresetBrowserTest, NothingToStepThroughDoesNothing)
{
    open();
    int changes = 0;
    manager->onPresetChanged = [&] { ++changes; };

    for (auto* button : {&bar().getPrevButton(), &bar().getNextButton(), &bar().getShuffleButton()})
        click(*button);

    EXPECT_EQ(changes, 0);
    EXPECT_EQ(manager->getCurrentIndex(), -1);
    EXPECT_TRUE(items(bar().createPresetMenu()).empty());
}

TEST(PresetShuffle, NeverPicksTheCurrentPresetAndReachesEveryOther)
{
    juce::Random random(1234);

    for (const auto& [count, current] : {std::pair{5, 2}, {5, 0}, {5, 4}, {2, 1}, {3, -1}})
    {
        std::set<int> seen;
        for (int draw = 0; draw < 400; ++draw)
        {
            const auto index = PresetBrowser::pickShuffleIndex(count, current, random);
            ASSERT_NE(index, current);
            ASSERT_TRUE(juce::isPositiveAndBelow(index, count));
            seen.insert(index);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), current < 0 ? count : count - 1) << count << " " << current;
    }

    EXPECT_EQ(PresetBrowser::pickShuffleIndex(1, 0, random), -1);
    EXPECT_EQ(PresetBrowser::pickShuffleIndex(1, -1, random), -1);
    EXPECT_EQ(PresetBrowser::pickShuffleIndex(0, -1, random), -1);
}

TEST_F(PresetBrowserTest, ShuffleWithTwoPresetsAlternatesAndWithOneDoesNothing)
{
    user("One.xml");
    user("Two.xml");
    open();

    click(bar().getShuffleButton());
    auto previous = manager->getCurrentPresetName();
    ASSERT_TRUE(previous == "One" || previous == "Two");

    for (int i = 0; i < 6; ++i)
    {
        click(bar().getShuffleButton());
        EXPECT_NE(manager->getCurrentPresetName(), previous);
        previous = manager->getCurrentPresetName();
        EXPECT_EQ(pillText(), previous);
    }

    folders.userPresets().getChildFile("Two.xml").deleteFile();
    manager->refreshPresetList();
    manager->loadPreset(0);
    int loads = 0;
    manager->setOnBeforePresetLoad([&] { ++loads; });
    click(bar().getShuffleButton());
    EXPECT_EQ(loads, 0);
}

TEST_F(PresetBrowserTest, TheMenuListsWhatIsOnDiskWhenItOpens)
{
    factory("Warm.xml");
    user("Bass.xml");
    user("Lead.xml");
    open();
    manager->loadPresetByName("Lead");

    // Added and removed behind the program's back, by the user or another instance.
    user("sub/Added.xml");
    folders.userPresets().getChildFile("Bass.xml").deleteFile();

    auto list = items(bar().createPresetMenu());
    EXPECT_EQ(texts(list), juce::StringArray({"Warm", "Added", "Lead"}));
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(list[i].id, static_cast<int>(i) + 1);
        EXPECT_TRUE(list[i].enabled);
        EXPECT_EQ(list[i].ticked, list[i].text == "Lead");
    }

    // The current preset's file went: nothing is ticked, and the pill is told that no preset is current.
    folders.userPresets().getChildFile("Lead.xml").deleteFile();
    list = items(bar().createPresetMenu());
    EXPECT_EQ(texts(list), juce::StringArray({"Warm", "Added"}));
    for (const auto& item : list)
        EXPECT_FALSE(item.ticked);
    EXPECT_EQ(pillText(), "INIT");
}

TEST_F(PresetBrowserTest, AChosenMenuItemLoadsAndTheTickedOneReloadsDiscardingChanges)
{
    user("Bass.xml", "11");
    const auto lead = folders.userPresets().getChildFile("Lead.xml");
    writeText(lead, presetXml({{"wump", "22"}, {"buzz", "30"}}));
    open();
    auto& pill = bar().getPill();

    pill.setMenuOpen(true);
    PresetBrowser::presetMenuClosed(&bar());
    PresetBrowser::presetChosen(&bar(), lead);
    EXPECT_FALSE(pill.isMenuOpen());
    EXPECT_EQ(manager->getCurrentPresetName(), "Lead");

    processor.moveParameter("buzz", 99.0f);
    EXPECT_EQ(pillText(), "Lead*");
    PresetBrowser::presetChosen(&bar(), lead);
    EXPECT_EQ(pillText(), "Lead");
    EXPECT_FLOAT_EQ(processor.value("buzz"), 30.0f);

    // Dismissed (0), or an ID of no place in the list the menu was made from: only the arrow turns back.
    bar().buildPresetMenu();
    const auto madeFrom = bar().getPresetMenuList();
    ASSERT_NE(madeFrom, nullptr);
    for (const int result : {0, -1, madeFrom->size() + 1})
    {
        pill.setMenuOpen(true);
        PresetBrowser::presetMenuClosed(&bar());
        PresetBrowser::presetMenuResult(&bar(), madeFrom, result);
        EXPECT_FALSE(pill.isMenuOpen());
        EXPECT_EQ(manager->getCurrentPresetName(), "Lead") << result;
    }
    // A place in it loads that place's preset.
    PresetBrowser::presetMenuResult(&bar(), madeFrom, 1);
    EXPECT_EQ(manager->getCurrentPresetName(), "Bass");
}

TEST_F(PresetBrowserTest, AMenuThatClosesAfterTheBarWentAwayCallsNothing)
{
    user("Bass.xml");
    open();
    const juce::Component::SafePointer<PresetBrowser> browser(&bar());
    int loads = 0;
    manager->setOnBeforePresetLoad([&] { ++loads; });

    // The menu closes (with an item chosen) only after the editor and its bar are gone.
    editor.reset();
    ASSERT_EQ(browser, nullptr);
    PresetBrowser::presetMenuClosed(browser);
    PresetBrowser::presetChosen(browser, folders.userPresets().getChildFile("Bass.xml"));

    EXPECT_EQ(loads, 0);
    EXPECT_EQ(manager->getCurrentIndex(), -1);
}

namespace
{
// A bar whose presets are told apart by their files: presets of one name in several folders.
class PresetFilesTest : public PresetBrowserTest
{
protected:
    // A preset's file as the messages show it: its path below the temporary folders.
    std::string shown(const juce::File& file) const { return file.getRelativePathFrom(folders.root).toStdString(); }
    std::string factoryFile(const char* path) const { return shown(folders.factoryPresets().getChildFile(path)); }
    std::string userFile(const char* path) const { return shown(folders.userPresets().getChildFile(path)); }

    std::vector<std::string> listedFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : manager->getPresets())
            files.push_back(shown(entry.file));
        return files;
    }

    int indexOf(const std::string& file) const
    {
        const auto files = listedFiles();
        const auto found = std::find(files.begin(), files.end(), file);
        return found != files.end() ? static_cast<int>(found - files.begin()) : -1;
    }

    std::string currentFile() const
    {
        const auto index = manager->getCurrentIndex();
        return index >= 0 ? shown(manager->getPresets()[static_cast<size_t>(index)].file) : std::string();
    }

    // The files of the ticked presets of a menu built from the list as it stands.
    std::vector<std::string> tickedFiles(const juce::PopupMenu& menu) const
    {
        std::vector<std::string> ticked;
        for (const auto& item : items(menu))
            if (item.ticked && juce::isPositiveAndNotGreaterThan(item.id, static_cast<int>(manager->getPresets().size())))
                ticked.push_back(shown(manager->getPresets()[static_cast<size_t>(item.id - 1)].file));
        return ticked;
    }

    // What a click on the item of that text does once the menu has closed: JUCE ends the menu's modal state and
    // calls the menu's callback with the item's ID, which the bar resolves through the list the menu was made from.
    void choose(const juce::PopupMenu& menu, const PresetLibrary::List& madeFrom, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.text != text || item.subMenu != nullptr)
                continue;
            EXPECT_EQ(item.action, nullptr) << "an item of its own action: " << text;
            PresetBrowser::presetMenuClosed(&bar());
            PresetBrowser::presetMenuResult(&bar(), madeFrom, item.itemID);
            return;
        }
        ADD_FAILURE() << "no item " << text;
    }
};
} // namespace

TEST_F(PresetFilesTest, TheTickTheResetValueAndNextFollowTheFileLoadedAmongPresetsOfOneName)
{
    factory("Keys/Pad.xml", "10");
    factory("Ambient/Pad.xml", "20");
    factory("Zed.xml", "30");
    user("Drums/Kick.xml", "40");
    user("Old/Kick.xml", "50");
    open();

    // The list's order, which every reading keeps: factory before user, then the name, then the folder.
    const std::pair<std::string, float> order[] = {
        {factoryFile("Ambient/Pad.xml"), 20.0f}, {factoryFile("Keys/Pad.xml"), 10.0f}, {factoryFile("Zed.xml"), 30.0f},
        {userFile("Drums/Kick.xml"), 40.0f},     {userFile("Old/Kick.xml"), 50.0f},
    };
    std::vector<std::string> expectedOrder;
    for (const auto& [file, wump] : order)
        expectedOrder.push_back(file);
    EXPECT_EQ(listedFiles(), expectedOrder);

    for (size_t i = 0; i < std::size(order); ++i)
    {
        const auto& [file, wump] = order[i];
        SCOPED_TRACE(file);
        manager->loadPreset(indexOf(file));
        ASSERT_EQ(currentFile(), file);

        // Each reading of the folders (createPresetMenu reads them again; the pill's menu has them read beside it)
        // finds the current preset again by its file.
        for (int read = 0; read < 5; ++read)
        {
            EXPECT_EQ(tickedFiles(bar().createPresetMenu()), std::vector<std::string>{file}) << "reading " << read;
            EXPECT_EQ(listedFiles(), expectedOrder) << "reading " << read;
            EXPECT_EQ(manager->getPresetValue("wump"), std::optional<float>(wump)) << "reading " << read;
        }

        click(bar().getNextButton());
        const auto& [nextFile, nextWump] = order[(i + 1) % std::size(order)];
        EXPECT_EQ(currentFile(), nextFile);
        EXPECT_FLOAT_EQ(processor.value("wump"), nextWump);
    }
}

// Items that would read the same (the menu draws them in capitals) show their folders, in a menu that lists the
// presets on one level as in one whose levels are folders; a preset at the top of its folder shows its name alone.
TEST_F(PresetFilesTest, PresetsOfOneNameShowTheirFoldersInTheMenu)
{
    factory("Keys/Pad.xml", "10");
    factory("Ambient/Pad.xml", "20");
    factory("Zed.xml", "30");
    user("Drums/Kick.xml", "40");
    user("Old/kick.xml", "50");
    user("Lead.xml", "60");
    user("Bass.xml", "70");
    user("Mine/Bass.xml", "80");
    open();

    const auto menu = bar().createPresetMenu();
    const auto madeFrom = bar().getPresetMenuList();
    ASSERT_EQ(texts(items(menu)), juce::StringArray({"Ambient/Pad", "Keys/Pad", "Zed", "Bass", "Mine/Bass",
                                                     "Drums/Kick", "Old/kick", "Lead"}));
    std::set<juce::String> drawn;
    for (const auto& item : items(menu))
        EXPECT_TRUE(drawn.insert(item.text.toUpperCase()).second) << item.text;

    for (const auto& [text, file, wump] : {std::tuple{"Keys/Pad", "Keys/Pad.xml", 10.0f}, {"Ambient/Pad", "Ambient/Pad.xml", 20.0f}})
    {
        choose(menu, madeFrom, text);
        EXPECT_EQ(currentFile(), factoryFile(file)) << text;
        EXPECT_FLOAT_EQ(processor.value("wump"), wump) << text;
    }
    for (const auto& [text, file, wump] : {std::tuple{"Bass", "Bass.xml", 70.0f}, {"Mine/Bass", "Mine/Bass.xml", 80.0f},
                                           {"Old/kick", "Old/kick.xml", 50.0f}})
    {
        choose(menu, madeFrom, text);
        EXPECT_EQ(currentFile(), userFile(file)) << text;
        EXPECT_FLOAT_EQ(processor.value("wump"), wump) << text;
    }

    // The menu the pill shows, from the list as last read, and the one kept for the next opening, read the same.
    for (int opening = 0; opening < 2; ++opening)
        EXPECT_EQ(texts(items(bar().buildPresetMenu())), texts(items(menu))) << opening;
}

TEST_F(PresetFilesTest, AClickLoadsThePresetClickedThoughTheListWasReadAgainWhileTheMenuWasOpen)
{
    user("Bass.xml", "1");
    user("Lead.xml", "2");
    user("Drums/Pad.xml", "3");
    open();
    const auto menu = bar().createPresetMenu();
    const auto madeFrom = bar().getPresetMenuList();

    // While the menu is open another instance saves a preset whose name sorts first, and the list is read again.
    presets_test::PresetTestProcessor otherProcessor;
    PresetManager other(otherProcessor.apvts);
    ASSERT_TRUE(presets_test::listTakenIn(other));
    ASSERT_TRUE(other.savePreset("Aaa"));
    manager->refreshPresetList();
    ASSERT_EQ(manager->getPresetNames(), juce::StringArray({"Aaa", "Bass", "Lead", "Pad"}));

    for (const auto& [text, file, wump] : {std::tuple{"Lead", "Lead.xml", 2.0f}, {"Bass", "Bass.xml", 1.0f},
                                           {"Pad", "Drums/Pad.xml", 3.0f}})
    {
        choose(menu, madeFrom, text);
        EXPECT_EQ(currentFile(), userFile(file)) << text;
        EXPECT_FLOAT_EQ(processor.value("wump"), wump) << text;
    }

    // A preset whose file went while the menu was open loads nothing, and leaves the list.
    ASSERT_TRUE(folders.userPresets().getChildFile("Lead.xml").deleteFile());
    choose(menu, madeFrom, "Lead");
    EXPECT_EQ(currentFile(), userFile("Drums/Pad.xml"));
    EXPECT_FLOAT_EQ(processor.value("wump"), 3.0f);
    EXPECT_FALSE(manager->getPresetNames().contains("Lead"));
}

TEST_F(PresetBrowserTest, ThePillMarksAnEditedPresetAndNothingElse)
{
    user("bass.xml");
    open();

    // No preset yet: "INIT", and "INIT*" once a listed parameter moved.
    processor.moveParameter("mix", 50.0f);
    EXPECT_EQ(pillText(), "INIT*");

    manager->loadPresetByName("bass");
    EXPECT_EQ(pillText(), "bass");

    // Neither the WUMP macro nor AUTO GAIN mark a preset as edited.
    processor.moveParameter("wump", 100.0f);
    processor.moveParameter("auto_gain", 1.0f);
    EXPECT_EQ(pillText(), "bass");

    processor.moveParameter("in_gain", -6.0f);
    EXPECT_EQ(pillText(), "bass*");
    EXPECT_EQ(bar().getPill().getName(), "Preset");

    ASSERT_TRUE(manager->savePreset("bass"));
    EXPECT_EQ(pillText(), "bass");
}

TEST_F(PresetBrowserTest, ThePillArrowTurnsBackFromWhereItStands)
{
    ManualAnimationClock clock;
    open();
    auto& pill = bar().getPill();
    juce::Image image(juce::Image::ARGB, 150, 21, true);
    juce::Graphics g(image);
    EXPECT_FALSE(pill.isAnimating());

    pill.setMenuOpen(true);
    EXPECT_TRUE(pill.isAnimating());
    EXPECT_TRUE(pill.isRepainting());
    clock.advance(110);
    pill.paintEntireComponent(g, false);
    const auto halfOpen = pill.getOpenAmount();
    EXPECT_NEAR(halfOpen, std::sin(juce::MathConstants<float>::pi * 0.25f), 0.01f);

    // Closed again at once: the way back starts from the half-turned arrow and takes half the time.
    pill.setMenuOpen(false);
    clock.advance(55);
    pill.paintEntireComponent(g, false);
    EXPECT_GT(pill.getOpenAmount(), 0.0f);
    EXPECT_LT(pill.getOpenAmount(), halfOpen);
    clock.advance(60);
    pill.paintEntireComponent(g, false);
    EXPECT_EQ(pill.getOpenAmount(), 0.0f);
    EXPECT_FALSE(pill.isAnimating());
}

TEST_F(PresetBrowserTest, AListCutShortSaysSoAboveThePresets)
{
    user("Bass.xml");
    user("Lead.xml");
    open();
    EXPECT_EQ(texts(items(bar().createPresetMenu())), juce::StringArray({"Bass", "Lead"}));

    // More files than a walk reads: the menu says the list is not whole.
    const ScopedFolderEntryLimitForTesting limit(1);
    const auto list = items(bar().createPresetMenu());
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().text, PresetBrowser::listCutShortText);
    EXPECT_EQ(list.front().id, 0); // a heading: choosing it loads nothing
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_NE(list[i].text, PresetBrowser::listCutShortText);
}

namespace
{
// A library far longer than a screen, as the editor shows it: the bar under the editor's look-and-feel.
class LargePresetMenuTest : public PresetBrowserTest
{
protected:
    void TearDown() override
    {
        if (editor != nullptr)
            editor->setLookAndFeel(nullptr);
    }

    // `count` presets in `subfolders` subfolders of the user folder (directly in it when 0), written as
    // quickly as the file system takes them.
    void writeLibrary(int count, int subfolders)
    {
        const auto root = folders.userPresets();
        for (int i = 0; i < count; ++i)
        {
            auto folder = root;
            if (subfolders > 0)
                folder = root.getChildFile("Group " + juce::String(i % subfolders).paddedLeft('0', 2));
            if (i < subfolders || (subfolders == 0 && i == 0))
                ASSERT_TRUE(folder.createDirectory());
            ASSERT_TRUE(preset_library::writeFile(
                folder.getChildFile("Preset " + juce::String(i).paddedLeft('0', 5) + ".xml"),
                preset_library::presetText(i % 128)));
        }
    }

    void openWithEditorLook()
    {
        open();
        editor->setLookAndFeel(&lookAndFeel);
    }

    // The menu an opening shows once the list's menu is shaped beside the message thread for the rows that fit.
    juce::PopupMenu shapedMenu()
    {
        EXPECT_TRUE(messages::runUntil([&] { return bar().isPresetMenuShaped(); })) << "the menu was never shaped";
        return bar().buildPresetMenu();
    }

    // The scale the bar's menus are drawn at: the editor's scale (the bar's transform) times whatever the window
    // above it adds.
    float menuScale() { return juce::Component::getApproximateScaleFactorForComponent(&bar().getPill()); }

    // How tall a menu level is drawn at the scale the bar is at, with the window's border and the margin the
    // menu keeps from the screen's edges, measured as the menu measures its items.
    int levelHeightOnScreen(const juce::PopupMenu& level)
    {
        const juce::PopupMenu::Options options;
        int height = 2 * lookAndFeel.getPopupMenuBorderSizeWithOptions(options) + 24;
        for (juce::PopupMenu::MenuItemIterator it(level); it.next();)
        {
            const auto& item = it.getItem();
            int w = 0, h = 0;
            if (item.isSectionHeader)
            {
                lookAndFeel.getIdealPopupMenuItemSizeWithOptions(item.text, false, -1, w, h, options);
                h += h / 2;
            }
            else
            {
                lookAndFeel.getIdealPopupMenuItemSizeWithOptions(item.text, item.isSeparator,
                                                                 options.getStandardItemHeight(), w, h, options);
            }
            height += h;
        }
        return juce::roundToInt(static_cast<float>(height) * menuScale());
    }

    // How tall a level of `rows` presets is drawn at the scale the bar is at.
    int heightOfRows(int rows)
    {
        juce::PopupMenu level;
        for (int i = 0; i < rows; ++i)
            level.addItem(i + 1, "Preset " + juce::String(i).paddedLeft('0', 5));
        return levelHeightOnScreen(level);
    }

    // The screen the menu would open on; a full-HD one where no screen is known.
    static int screenHeight()
    {
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            if (display->userArea.getHeight() > 0)
                return display->userArea.getHeight();
        return 1080;
    }

    struct Walk
    {
        std::map<int, int> timesReached; // item id -> how often an item gave it
        std::vector<juce::String> tickedPath; // the ticked items, from the top down
        int largestLevel = 0;
        int tallestLevel = 0;
        int levels = 0;
    };

    void walk(const juce::PopupMenu& level, Walk& into)
    {
        ++into.levels;
        into.largestLevel = std::max(into.largestLevel, level.getNumItems());
        into.tallestLevel = std::max(into.tallestLevel, levelHeightOnScreen(level));
        for (juce::PopupMenu::MenuItemIterator it(level); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isTicked)
                into.tickedPath.push_back(item.text);
            if (item.subMenu != nullptr)
                walk(PresetMenuLevels::levelOpenedBy(item), into);
            else if (item.itemID != 0)
                ++into.timesReached[item.itemID];
        }
    }

    WumpLnF lookAndFeel;
};

struct LibraryShape
{
    const char* name;
    int subfolders;
};

void PrintTo(const LibraryShape& shape, std::ostream* os)
{
    *os << shape.name;
}

class LargePresetMenu : public LargePresetMenuTest, public ::testing::WithParamInterface<LibraryShape>
{
};

const LibraryShape libraryShapes[] = {{"OneFolder", 0}, {"TwentySubfolders", 20}};
} // namespace

TEST_P(LargePresetMenu, ReachesEveryPresetThroughLevelsThatFitTheScreenWithTheCurrentOneTicked)
{
    constexpr int count = 10000;
    ASSERT_NO_FATAL_FAILURE(writeLibrary(count, GetParam().subfolders));
    openWithEditorLook();
    const auto& presets = manager->getPresets();
    ASSERT_EQ(presets.size(), static_cast<size_t>(count));
    constexpr int deep = 7777;
    manager->loadPreset(deep);

    Walk menu;
    walk(shapedMenu(), menu);

    // Each preset reached by exactly one item, whose text is the preset's name.
    ASSERT_EQ(menu.timesReached.size(), presets.size()) << "presets that no menu item reaches";
    for (const auto& [id, times] : menu.timesReached)
    {
        ASSERT_TRUE(id >= 1 && id <= count) << "an item loads nothing: " << id;
        EXPECT_EQ(times, 1) << presets[static_cast<size_t>(id - 1)].name;
    }

    EXPECT_LE(menu.tallestLevel, screenHeight())
        << "a level of " << menu.largestLevel << " items runs off the screen";

    // The current preset ticked inside its submenu, and the submenus on the way to it ticked too.
    ASSERT_FALSE(menu.tickedPath.empty());
    EXPECT_EQ(menu.tickedPath.back(), presets[deep].name);
    EXPECT_GT(menu.tickedPath.size(), 1u) << "no submenu leads to the current preset";
}

INSTANTIATE_TEST_SUITE_P(Libraries, LargePresetMenu, ::testing::ValuesIn(libraryShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LargePresetMenuTest, ALibraryThatFitsKeepsOneFlatListInListOrderWhateverItsFolders)
{
    factory("Keys/Warm.xml");
    user("INIT.xml");
    for (int i = 0; i < 12; ++i)
        user("Folder " + juce::String(i % 3) + "/Bass " + juce::String(i).paddedLeft('0', 2) + ".xml");
    openWithEditorLook();
    manager->loadPresetByName("Bass 05");

    const auto menu = bar().createPresetMenu();
    const auto list = items(menu);
    const auto& presets = manager->getPresets();
    ASSERT_EQ(list.size(), presets.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(list[i].id, static_cast<int>(i) + 1);
        EXPECT_EQ(list[i].text, presets[i].name);
        EXPECT_TRUE(list[i].enabled);
        EXPECT_EQ(list[i].ticked, presets[i].name == "Bass 05");
    }
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        EXPECT_EQ(it.getItem().subMenu, nullptr);
    EXPECT_EQ(texts(list)[0], "INIT");
    EXPECT_EQ(texts(list)[1], "Warm");
}

// A level holds as many rows as fit on the screen at the scale the editor is at (the bar's transform, as the
// editor sets it), not at its largest: at scale 1 about 2.5 times as many as at 2.5.
TEST_F(LargePresetMenuTest, ALevelHoldsTheRowsThatFitAtTheScaleTheEditorIsAt)
{
    openWithEditorLook();
    std::map<float, int> rowsAt;
    for (const float scale : {1.0f, 1.5f, 2.5f})
    {
        SCOPED_TRACE(scale);
        bar().setTransform(juce::AffineTransform::scale(scale));
        ASSERT_FLOAT_EQ(menuScale(), scale);
        const auto rows = bar().presetMenuRowsThatFit(0);
        rowsAt[scale] = rows;
        EXPECT_LE(heightOfRows(rows), screenHeight()) << rows << " rows run off the screen";
        EXPECT_GE(heightOfRows(rows + 1), screenHeight()) << "room for more than " << rows;
    }
    const auto ratio = static_cast<float>(rowsAt[1.0f]) / static_cast<float>(juce::jmax(1, rowsAt[2.5f]));
    EXPECT_GT(ratio, 2.2f) << rowsAt[1.0f] << " rows at scale 1, " << rowsAt[2.5f] << " at 2.5";
    EXPECT_LT(ratio, 2.9f) << rowsAt[1.0f] << " rows at scale 1, " << rowsAt[2.5f] << " at 2.5";
}

// 10,000 presets in 20 folders open on the 20 folders at scale 1 on a full-HD screen; the next opening after a
// change of scale is shaped for the new one.
TEST_F(LargePresetMenuTest, TwentyFoldersOpenOnTheirFoldersAndTheNextOpeningFollowsTheScale)
{
    ASSERT_NO_FATAL_FAILURE(writeLibrary(10000, 20));
    openWithEditorLook();
    ASSERT_EQ(manager->getPresets().size(), 10000u);
    ASSERT_LE(heightOfRows(20), screenHeight()) << "a screen too small to hold 20 rows at scale 1";

    juce::StringArray folderNames;
    for (int f = 0; f < 20; ++f)
        folderNames.add("Group " + juce::String(f).paddedLeft('0', 2));
    const auto topLevel = [&]
    {
        juce::StringArray names;
        const auto menu = bar().createPresetMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            names.add(it.getItem().text);
        return names;
    };

    EXPECT_EQ(topLevel().joinIntoString(", "), folderNames.joinIntoString(", "));

    bar().setTransform(juce::AffineTransform::scale(2.5f));
    const auto atLargest = topLevel();
    EXPECT_LE(atLargest.size(), bar().presetMenuRowsThatFit(0));
    EXPECT_LT(atLargest.size(), 20) << atLargest.joinIntoString(", ");

    bar().setTransform({});
    EXPECT_EQ(topLevel().joinIntoString(", "), folderNames.joinIntoString(", "));
}

// A large library's menu is shaped once for its list, beside the message thread: each opening ticks the way to the
// preset loaded meanwhile, exactly as the layout shapes it for that preset, and a later list is shaped anew.
TEST_F(LargePresetMenuTest, AMenuShapedOnceTicksTheNewCurrentPresetAndALaterListIsShapedAgain)
{
    ASSERT_NO_FATAL_FAILURE(writeLibrary(3000, 20));
    openWithEditorLook();
    const auto& presets = manager->getPresets();
    ASSERT_EQ(presets.size(), 3000u);

    // The texts of the items that lead to the current preset, as the layout shapes them now.
    const auto wayAsShaped = [&]
    {
        std::vector<juce::String> way;
        const std::vector<PresetMenuLayout::Node>* level = nullptr;
        const auto top = PresetMenuLayout::arrange(presets, manager->currentIndex, bar().presetMenuRowsThatFit(0),
                                                   bar().presetMenuRowsThatFit(0));
        level = &top;
        while (level != nullptr)
        {
            const auto* next = static_cast<const std::vector<PresetMenuLayout::Node>*>(nullptr);
            for (const auto& node : *level)
                if (node.holdsCurrent)
                {
                    way.push_back(node.text);
                    next = node.isSubmenu() ? &node.children : nullptr;
                }
            level = next;
        }
        return way;
    };

    shapedMenu();
    const auto shaped = manager->getList()->latestMenuShape();
    ASSERT_NE(shaped, nullptr);
    for (const int current : {2222, 17, 2999, 1500})
    {
        SCOPED_TRACE(current);
        manager->loadPreset(current);
        Walk menu;
        walk(bar().buildPresetMenu(), menu);
        EXPECT_EQ(menu.tickedPath, wayAsShaped());
        ASSERT_GT(menu.tickedPath.size(), 1u);
        EXPECT_EQ(menu.tickedPath.back(), presets[static_cast<size_t>(current)].name);
    }
    EXPECT_EQ(manager->getList()->latestMenuShape(), shaped) << "the list's menu was shaped again";

    ASSERT_TRUE(preset_library::writeFile(folders.userPresets().getChildFile("Group 03/Added Later.xml"),
                                          preset_library::presetText(3)));
    manager->refreshPresetList();
    Walk menu;
    walk(shapedMenu(), menu);
    EXPECT_NE(manager->getList()->latestMenuShape(), shaped);
    EXPECT_EQ(menu.timesReached.size(), 3001u) << "the preset added is not in the menu";
}

// The opening right after a change shows what is so now, not the menu made before it: after a change of scale
// its levels fit the screen at the new scale, and after a save the menu holds the preset saved, ticked, though no
// message was handled in between (the library's thread has not shaped the new list's menu yet).
TEST_F(LargePresetMenuTest, TheOpeningRightAfterAScaleChangeOrASaveShowsWhatIsSoNow)
{
    constexpr int count = 10000;
    ASSERT_NO_FATAL_FAILURE(writeLibrary(count, 0));
    openWithEditorLook();
    ASSERT_EQ(manager->getPresets().size(), static_cast<size_t>(count));
    shapedMenu();

    bar().setTransform(juce::AffineTransform::scale(2.5f));
    {
        Walk menu;
        walk(bar().buildPresetMenu(), menu);
        EXPECT_LE(menu.tallestLevel, screenHeight()) << "a level of the scale before runs off the screen";
        EXPECT_EQ(menu.timesReached.size(), static_cast<size_t>(count));
    }

    ASSERT_TRUE(manager->savePreset("Saved Just Now"));
    {
        Walk menu;
        walk(bar().buildPresetMenu(), menu);
        EXPECT_EQ(menu.timesReached.size(), static_cast<size_t>(count) + 1) << "the preset saved is not in the menu";
        ASSERT_FALSE(menu.tickedPath.empty()) << "nothing is ticked";
        EXPECT_EQ(menu.tickedPath.back(), "Saved Just Now");
        EXPECT_LE(menu.tallestLevel, screenHeight());
        // Its item loads it: the menu's IDs are places in the list it was made from.
        const auto list = bar().getPresetMenuList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->indexOfFile(manager->getCurrentFile()), manager->getCurrentIndex());
    }
}
