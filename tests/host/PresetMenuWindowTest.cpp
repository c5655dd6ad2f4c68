// The preset menu of a library far longer than a screen, in a real window on an X server, worked with the server's
// pointer as a user works it: a click on the preset name opens the menu, resting the pointer on an item opens its
// submenu, and a click on a preset deep in the list loads it, though the list was read again meanwhile. Every level
// shows all of its items without scrolling. Each step is waited for as it happens, however long the machine takes.
#include "EditorWindowTest.h"
#include "PeerMouse.h"
#include "controls/PresetBrowser.h"
#include "controls/PresetMenuLevels.h"
#include "presets/PresetManager.h"
#include "support/MessageWaits.h"
#include "support/PictureMeasure.h"
#include "support/PresetLibrary.h"
#include "support/PresetMenuPath.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Last: Xlib defines names such as None and Status as macros.
#include "ServerInput.h"

namespace
{
// The whole editor in a real window, worked with the server's pointer.
class PresetMenuWindowBase : public EditorWindowTest
{
protected:
    // False, and the test skipped (or failed where a screen is required), without a screen or the server's test
    // extension for input.
    bool makeEditorAndInput()
    {
        if (!makeProcessorAndEditor())
            return false;
        input = std::make_unique<ServerInput>(display());
        if (!input->available())
            skipWithoutInput();
        // The instance starts without its list, which the library publishes when it has read the (still empty)
        // folders: taken in before a test writes its presets, so that nothing of them is loaded at the start.
        auto& manager = *processor->presetManager;
        EXPECT_TRUE(messages::runUntil(
            [&]
            {
                if (manager.isRefreshingInBackground())
                    return false;
                manager.takePublishedList();
                return manager.hasList();
            }));
        return !IsSkipped();
    }

    // Shows the editor at (40, 40) and waits until the server shows it, with the preset name on it.
    void showUntilOnScreen()
    {
        show(*editor, {40, 40});
        ASSERT_TRUE(messages::runUntil(
            [this]
            {
                return editor->getPeer() != nullptr &&
                       input->isViewable((::Window)editor->getPeer()->getNativeHandle()) && pill().isShowing();
            }))
            << "the window never appeared";
        messages::flushPosted(3);
    }

    void TearDown() override
    {
        input.reset();
        juce::PopupMenu::dismissAllActiveMenus();
        messages::flushPosted(3);
        releaseProcessorAndEditor();
        messages::flushPosted(3);
    }

public:
    PresetPill& pill() const { return editor->getPresetBrowser()->getPill(); }

    std::unique_ptr<ServerInput> input;

private:
    void skipWithoutInput()
    {
        WUMP_SKIP_WITHOUT_SCREEN("the X server " << display() << " has no test extension for input");
    }
};

class PresetMenuWindow : public PresetMenuWindowBase
{
public:
    static constexpr int presetCount = 10000;
    static constexpr int subfolders = 20;

    void SetUp() override
    {
        if (!makeEditorAndInput())
            return;

        // Small presets: the menu's cost is in how many there are, not in what they hold.
        const auto root = folders->userPresets();
        for (int i = 0; i < presetCount; ++i)
        {
            const auto folder = root.getChildFile("Group " + juce::String(i % subfolders).paddedLeft('0', 2));
            if (i < subfolders)
                ASSERT_TRUE(folder.createDirectory());
            ASSERT_TRUE(preset_library::writeFile(
                folder.getChildFile("Preset " + juce::String(i).paddedLeft('0', 5) + ".xml"),
                preset_library::presetText(i % 128)));
        }
        // The list as the library reads it now: a click reads nothing on the message thread.
        processor->presetManager->refreshPresetList();

        showUntilOnScreen();
        // The menu of the list as read is shaped beside the message thread for the rows that fit where the editor
        // is; the opening shows it once made.
        ASSERT_TRUE(messages::runUntil([&] { return editor->getPresetBrowser()->isPresetMenuShaped(); }))
            << "the menu was never shaped";
    }

    static std::vector<juce::Component*> menuWindows() { return test_support::menuWindows(); }
};

// A few presets in one level, the list read again while the menu is open.
class PresetMenuReadAgainWindow : public PresetMenuWindowBase
{
public:
    void SetUp() override
    {
        if (!makeEditorAndInput())
            return;

        for (const auto& [file, wump] : {std::pair{"Bass.xml", 1}, {"Lead.xml", 2}, {"Drums/Pad.xml", 3}})
        {
            const auto preset = folders->userPresets().getChildFile(file);
            ASSERT_TRUE(preset.getParentDirectory().createDirectory());
            ASSERT_TRUE(preset_library::writeFile(preset, preset_library::presetText(wump)));
        }
        processor->presetManager->refreshPresetList();

        showUntilOnScreen();
    }
};
} // namespace

TEST_F(PresetMenuWindow, OpensASubmenuAndLoadsAPresetDeepInTheList)
{
    auto& bar = *editor->getPresetBrowser();
    auto& manager = *processor->presetManager;

    // The click opens the menu of the library as read.
    input->click(pill().localPointToGlobal(pill().getLocalBounds().getCentre()));
    ASSERT_TRUE(messages::runUntil([] { return menuWindows().size() == 1; })) << "the menu did not open";

    // Where the menu holds the preset: the menu of the same list, built again.
    std::vector<int> path;
    ASSERT_EQ(manager.getPresets().size(), static_cast<size_t>(presetCount));
    const int target = 7777;
    const auto targetName = manager.getPresets()[target].name;
    ASSERT_TRUE(test_support::presetMenuPath(bar.buildPresetMenu(), target, path)) << "no item of the menu loads " << targetName;
    EXPECT_GT(path.size(), 1u) << "the preset is not inside a submenu";

    // While the menu is open another instance saves a preset whose name sorts first, and this one reads the list
    // again: every place after it moves on by one, and the click still loads what the menu showed.
    {
        GainAudioProcessor another;
        ASSERT_TRUE(another.presetManager->savePreset("Aaa"));
    }
    manager.refreshPresetList();
    ASSERT_EQ(manager.getPresets()[0].name, "Aaa");

    for (size_t depth = 0; depth < path.size(); ++depth)
    {
        SCOPED_TRACE("level " + std::to_string(depth));
        auto* window = menuWindows().back();
        const auto opened = juce::Time::getMillisecondCounter();

        // All of the level's items on the screen, none scrolled out of sight.
        ASSERT_GT(window->getNumChildComponents(), path[depth]);
        int hidden = 0;
        for (auto* item : window->getChildren())
            hidden += window->getLocalBounds().contains(item->getBounds()) ? 0 : 1;
        EXPECT_EQ(hidden, 0) << "items out of sight of " << window->getNumChildComponents();
        const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window->getScreenBounds());
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->totalArea.contains(window->getScreenBounds())) << "the window runs off the screen";

        auto* item = window->getChildComponent(path[depth]);
        ASSERT_TRUE(window->getLocalBounds().contains(item->getBounds()))
            << "the item that leads to " << targetName << " is out of sight";
        const auto centre = item->localPointToGlobal(item->getLocalBounds().getCentre());
        if (depth + 1 < path.size())
        {
            // Resting on an item that holds a submenu opens it.
            input->moveTo(centre);
            ASSERT_TRUE(messages::runUntil([&] { return menuWindows().size() == depth + 2; }))
                << "the submenu did not open";
        }
        else
        {
            // A menu takes no click in its first quarter second (it would be the click that opened it).
            messages::runUntil([&] { return juce::Time::getMillisecondCounter() > opened + 400; });
            input->click(centre);
            ASSERT_TRUE(messages::runUntil([&] { return manager.getCurrentIndex() >= 0; }))
                << "the click did not load " << targetName;
        }
    }

    ASSERT_TRUE(messages::runUntil([] { return menuWindows().empty(); })) << "the menu did not close";
    EXPECT_EQ(manager.getCurrentPresetName(), targetName);
}

namespace
{
// Counts the ticks of a timer of the menu windows' own rate, started now. A menu window notices a click on a window
// of it below the one open on top (which holds the modal state) only by asking at that rate whether a button is
// down: once this has ticked twice, every such window has asked since the count began (the message loop calls due
// timers in the order they fall due).
struct MenuPolls : juce::Timer
{
    MenuPolls() { startTimerHz(20); }
    ~MenuPolls() override { stopTimer(); }
    void timerCallback() override { ++ticks; }
    bool askedSinceStart() const { return ticks >= 2; }
    int ticks = 0;
};
} // namespace

// A click or Return on a row that opens a level (a folder's row on top, a range's row inside a folder) does what it
// does on a submenu's row of a menu made whole: the level opens, the menu stays, nothing loads; and the level opened
// works on: a click on a preset in it (deeper where it holds ranges) loads that preset.
TEST_F(PresetMenuWindow, AClickOrReturnOnAFolderOrRangeRowOpensItsLevelAndClosesNothing)
{
    auto& bar = *editor->getPresetBrowser();
    auto& manager = *processor->presetManager;
    const auto centreOf = [](juce::Component& c) { return c.localPointToGlobal(c.getLocalBounds().getCentre()); };
    const auto waitPastFirstQuarterSecond = []
    {
        // A menu window takes no click in its first quarter second (it would be the click that opened it).
        const auto from = juce::Time::getMillisecondCounter();
        messages::runUntil([from] { return juce::Time::getMillisecondCounter() > from + 400; });
    };

    struct Case
    {
        const char* what;
        bool rangeRow, byReturn;
    };
    int folder = 0;
    for (const auto& c : {Case{"click on a folder's row", false, false}, Case{"click on a range's row", true, false},
                          Case{"Return on a folder's row", false, true}, Case{"Return on a range's row", true, true}})
    {
        SCOPED_TRACE(c.what);
        // Each case goes down its own folder (the first preset of "Group 0n" is "Preset 0000n", in its first range),
        // so what it loads at the end is not what the case before it loaded.
        const auto targetName = "Preset " + juce::String(folder).paddedLeft('0', 5);
        const auto target = manager.getPresetNames().indexOf(targetName);
        ASSERT_GE(target, 0);
        std::vector<int> path;
        ASSERT_TRUE(test_support::presetMenuPath(bar.buildPresetMenu(), target, path)) << "no item of the menu loads " << targetName;
        ASSERT_EQ(path.front(), folder);
        ASSERT_GE(path.size(), 3u) << "the folder holds no ranges";
        ++folder;
        const size_t depth = c.rangeRow ? 1 : 0;
        const auto loadedBefore = manager.getCurrentIndex();

        // The window holds the server's input focus, as a window manager gives it to the window clicked into.
        input->focus((::Window)editor->getPeer()->getNativeHandle());
        ASSERT_TRUE(messages::runUntil([&] { return editor->getPeer()->isFocused(); })) << "the window took no focus";
        input->moveTo(centreOf(pill()));
        ASSERT_TRUE(messages::runUntil([&] { return pill().isMouseOver(); })) << "the pointer never arrived";
        messages::flushPosted(3);
        input->click(centreOf(pill()));
        ASSERT_TRUE(messages::runUntil([] { return menuWindows().size() == 1; })) << "the menu did not open";
        const auto rowOf = [&](size_t level) { return menuWindows()[level]->getChildComponent(path[level]); };

        if (!c.byReturn)
        {
            // To the row as a hand goes: resting on a row opens its level, as it does any submenu's.
            for (size_t level = 0; level <= depth; ++level)
            {
                input->moveTo(centreOf(*rowOf(level)));
                ASSERT_TRUE(messages::runUntil([&] { return menuWindows().size() == level + 2; }))
                    << "resting on the row did not open its level";
            }
            waitPastFirstQuarterSecond();

            // Held as a hand holds it: until the windows have seen it down, then until they have seen it up.
            input->moveTo(centreOf(*rowOf(depth)));
            input->press();
            ASSERT_TRUE(messages::runUntil([] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); }))
                << "the press never arrived";
            {
                MenuPolls polls;
                ASSERT_TRUE(messages::runUntil([&] { return polls.askedSinceStart(); }));
            }
            input->release();
            ASSERT_TRUE(messages::runUntil([] { return !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); }))
                << "the release never arrived";
            MenuPolls polls;
            ASSERT_TRUE(messages::runUntil([&] { return polls.askedSinceStart() || menuWindows().size() != depth + 2; }));
        }
        else
        {
            // The keys alone: down to the folder's row, right into its level (on its first row, a range's), Return.
            // Each key once the one before it has shown. They come in through the window's peer, as the X event loop
            // hands them on (the server's test extension delivers no key to the window while a menu is open on this
            // server), so JUCE's own routing to the menu that holds the modal state runs.
            const auto highlightedAt = [&](size_t level, int place)
            {
                auto* item = menuWindows()[level]->getChildComponent(place);
                const auto* cc = dynamic_cast<juce::PopupMenu::CustomComponent*>(item->getChildComponent(0));
                return cc != nullptr && cc->isItemHighlighted();
            };
            const auto highlighted = [&](size_t level) { return highlightedAt(level, path[level]); };
            for (int step = 0; step <= path[0]; ++step)
            {
                PeerMouse::key(*editor, juce::KeyPress::downKey);
                ASSERT_TRUE(messages::runUntil([&] { return highlightedAt(0, step); }))
                    << "the keys never reached the menu";
            }
            if (c.rangeRow)
            {
                PeerMouse::key(*editor, juce::KeyPress::rightKey);
                ASSERT_TRUE(messages::runUntil([&] { return menuWindows().size() == 2 && highlighted(1); }))
                    << "the folder did not open on its first row";
            }
            PeerMouse::key(*editor, juce::KeyPress::returnKey);
            ASSERT_TRUE(messages::runUntil([&] { return menuWindows().size() != depth + 1; }))
                << "Return neither opened the level nor closed the menu";
        }
        messages::flushPosted(3);

        EXPECT_EQ(manager.getCurrentIndex(), loadedBefore) << "something was loaded";
        EXPECT_EQ(menuWindows().size(), depth + 2) << "the menu closed, or the row's level is not open";
        EXPECT_TRUE(pill().isMenuOpen());
        if (menuWindows().size() != depth + 2)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            ASSERT_TRUE(messages::runUntil([&] { return menuWindows().empty() && !pill().isMenuOpen(); }));
            continue;
        }

        for (auto level = depth + 1; level < path.size(); ++level)
        {
            auto& row = *rowOf(level);
            if (level + 1 < path.size())
            {
                input->moveTo(centreOf(row));
                ASSERT_TRUE(messages::runUntil([&] { return menuWindows().size() == level + 2; }))
                    << "the range below did not open";
                continue;
            }
            waitPastFirstQuarterSecond();
            input->click(centreOf(row));
        }
        ASSERT_TRUE(messages::runUntil([&] { return manager.getCurrentIndex() == target; }))
            << "a click in the level opened did not load " << targetName;
        ASSERT_TRUE(messages::runUntil([&] { return menuWindows().empty() && !pill().isMenuOpen(); }))
            << "the menu did not close";
    }
}

TEST_F(PresetMenuReadAgainWindow, AClickLoadsThePresetClickedThoughTheListWasReorderedWhileTheMenuWasOpen)
{
    auto& manager = *processor->presetManager;
    input->click(pill().localPointToGlobal(pill().getLocalBounds().getCentre()));
    ASSERT_TRUE(messages::runUntil([] { return PresetMenuWindow::menuWindows().size() == 1; }))
        << "the menu did not open";
    const auto opened = juce::Time::getMillisecondCounter();
    auto* window = PresetMenuWindow::menuWindows().back();
    ASSERT_EQ(window->getNumChildComponents(), 3);

    // Another instance saves a preset whose name sorts first, and this one reads the list again.
    {
        GainAudioProcessor another;
        ASSERT_TRUE(another.presetManager->savePreset("Aaa"));
    }
    manager.refreshPresetList();
    ASSERT_EQ(manager.getPresetNames(), juce::StringArray({"Aaa", "Bass", "Lead", "Pad"}));

    // "Lead", the second item of the menu as it opened.
    auto* item = window->getChildComponent(1);
    messages::runUntil([&] { return juce::Time::getMillisecondCounter() > opened + 400; });
    input->click(item->localPointToGlobal(item->getLocalBounds().getCentre()));
    ASSERT_TRUE(messages::runUntil([&] { return manager.getCurrentIndex() >= 0; })) << "the click loaded nothing";
    messages::flushPosted(3);

    EXPECT_EQ(manager.getCurrentPresetName(), "Lead");
    EXPECT_EQ(manager.getPresets()[static_cast<size_t>(manager.getCurrentIndex())].file.getFullPathName(),
              folders->userPresets().getChildFile("Lead.xml").getFullPathName());
}

TEST_F(PresetMenuReadAgainWindow, TheMenuShowsTheListAsReadAtOnceAndWhatChangedOnDiskAtTheNextOpening)
{
    auto& manager = *processor->presetManager;
    const auto openTheMenu = [&]
    {
        input->click(pill().localPointToGlobal(pill().getLocalBounds().getCentre()));
        return messages::runUntil([] { return PresetMenuWindow::menuWindows().size() == 1; });
    };
    const auto closeTheMenu = [&]
    {
        juce::PopupMenu::dismissAllActiveMenus();
        return messages::runUntil([&] { return PresetMenuWindow::menuWindows().empty() && !pill().isMenuOpen(); });
    };

    // Another program adds a preset: this one's list, as read, does not hold it yet.
    ASSERT_TRUE(folders->userPresets().getChildFile("Aaa.xml").replaceWithText(
        "<Parameters>\n  <PARAM id=\"wump\" value=\"5\"/>\n</Parameters>\n"));
    ASSERT_EQ(manager.getPresetNames(), juce::StringArray({"Bass", "Lead", "Pad"}));

    // The menu opens on the list as read, which is read again beside it.
    ASSERT_TRUE(openTheMenu()) << "the menu did not open";
    EXPECT_EQ(PresetMenuWindow::menuWindows().back()->getNumChildComponents(), 3);
    ASSERT_TRUE(messages::runUntil([&] { return manager.getPresetNames().contains("Aaa"); }))
        << "the list was not read again";
    EXPECT_EQ(manager.getCurrentIndex(), -1);
    ASSERT_TRUE(closeTheMenu());

    // The next opening shows it.
    ASSERT_TRUE(openTheMenu()) << "the menu did not open again";
    EXPECT_EQ(PresetMenuWindow::menuWindows().back()->getNumChildComponents(), 4);
}

namespace
{
// A library longer than a level, so the menu opens on its folders, in the editor's window.
class PresetMenuLevelsWindow : public PresetMenuWindowBase
{
public:
    void SetUp() override
    {
        if (!makeEditorAndInput())
            return;
        for (const char* folder : {"Bass", "Keys", "Pads"})
            for (int i = 0; i < 30; ++i)
            {
                const auto preset = folders->userPresets().getChildFile(
                    juce::String(folder) + "/" + folder + " " + juce::String(i).paddedLeft('0', 2) + ".xml");
                ASSERT_TRUE(preset.getParentDirectory().createDirectory());
                ASSERT_TRUE(preset_library::writeFile(preset, preset_library::presetText(i)));
            }
        for (const char* loose : {"Lead.xml", "Zed.xml"})
            ASSERT_TRUE(preset_library::writeFile(folders->userPresets().getChildFile(loose),
                                                  preset_library::presetText(1)));
        processor->presetManager->refreshPresetList();
        showUntilOnScreen();
        ASSERT_TRUE(messages::runUntil([&] { return editor->getPresetBrowser()->isPresetMenuShaped(); }))
            << "the menu was never shaped";
    }

    // The menu shown inside a component of the editor's look-and-feel, its first row highlighted and, with
    // `openFirst`, the level that row leads to opened with the arrow key, as a user opens it; painted, then closed.
    juce::Image shown(juce::PopupMenu menu, bool openFirst)
    {
        juce::Component host;
        host.setLookAndFeel(&editor->getLookAndFeel());
        host.setBounds(0, 0, pictureWidth, pictureHeight);
        menu.showMenuAsync(juce::PopupMenu::Options()
                               .withParentComponent(&host)
                               .withTargetScreenArea({10, 10, 200, 21})
                               .withMinimumWidth(200));
        EXPECT_EQ(host.getNumChildComponents(), 1);
        if (auto* window = host.getChildComponent(0))
        {
            window->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
            if (openFirst)
                window->keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
        }
        EXPECT_EQ(host.getNumChildComponents(), openFirst ? 2 : 1) << "the level did not open";
        const auto picture = host.createComponentSnapshot(host.getLocalBounds(), true, 1.0f);
        juce::PopupMenu::dismissAllActiveMenus();
        messages::flushPosted(2);
        host.setLookAndFeel(nullptr);
        return picture;
    }

    static constexpr int pictureWidth = 640, pictureHeight = 480;
};

void writePicture(const juce::Image& image, const juce::String& name)
{
    const auto folder =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile("pictures");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}
} // namespace

// The menu of folders as the bar makes it, whose rows make the levels they open as they are shown, draws exactly as
// the same menu made whole with plain submenus: its top level with the first row highlighted, and that row's level
// opened beside it, with its own first row highlighted. Written to build/tests/pictures/preset-menu-levels.png (left
// as made, right made whole).
TEST_F(PresetMenuLevelsWindow, RowsThatMakeTheirLevelsDrawAsPlainSubmenus)
{
    auto& manager = *processor->presetManager;
    ASSERT_TRUE(manager.loadPresetFile(folders->userPresets().getChildFile("Bass/Bass 07.xml")));
    const auto menu = editor->getPresetBrowser()->buildPresetMenu();

    juce::PopupMenu whole;
    whole.setLookAndFeel(&editor->getPresetBrowser()->getLookAndFeel());
    const std::function<void(juce::PopupMenu&, const juce::PopupMenu&)> makeWhole =
        [&](juce::PopupMenu& into, const juce::PopupMenu& from)
    {
        for (juce::PopupMenu::MenuItemIterator it(from); it.next();)
        {
            const auto& item = it.getItem();
            if (item.subMenu == nullptr)
            {
                into.addItem(item);
                continue;
            }
            juce::PopupMenu level;
            makeWhole(level, PresetMenuLevels::levelOpenedBy(item));
            into.addSubMenu(item.text, std::move(level), item.isEnabled, nullptr, item.isTicked, 0);
        }
    };
    makeWhole(whole, menu);
    ASSERT_EQ(whole.getNumItems(), 5);

    juce::Image sheet(juce::Image::ARGB, pictureWidth * 2, pictureHeight * 2, true);
    {
        juce::Graphics g(sheet);
        int row = 0;
        for (const bool openFirst : {false, true})
        {
            SCOPED_TRACE(openFirst ? "level opened" : "top level");
            const auto made = shown(menu, openFirst);
            const auto plain = shown(whole, openFirst);
            EXPECT_EQ(picturemeasure::countDifferences(made, plain, {0, 0, pictureWidth, pictureHeight}), 0);
            g.drawImageAt(made, 0, row * pictureHeight);
            g.drawImageAt(plain, pictureWidth, row * pictureHeight);
            ++row;
        }
    }
    writePicture(sheet, "preset-menu-levels.png");
}
