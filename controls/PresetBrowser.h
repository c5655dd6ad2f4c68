#pragma once

#include "controls/IconButton.h"
#include "controls/PresetMenuLevels.h"
#include "controls/PresetPill.h"
#include "presets/PresetManager.h"
#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The preset bar at the top of the editor: shuffle, previous, the pill with the current name (it opens the
// list of presets), next and save, side by side. It drives the instance's PresetManager, which must outlive
// it, and opens the save dialog over the editor. Message thread only.
//
// The editor calls refreshName from the manager's onPresetChanged hook.
class PresetBrowser : public juce::Component, private juce::ComponentListener
{
public:
    explicit PresetBrowser(PresetManager& manager);
    ~PresetBrowser() override;

    // The pill shows the current preset's name ("INIT" when none), with "*" once the parameters changed.
    void refreshName();

    // Hands the scheme to the bar and its five buttons and repaints them.
    void setScheme(const Scheme* newScheme);

    // Loads a random preset other than the current one; nothing with fewer than two presets.
    void shufflePreset();

    // The index shufflePreset loads: any but `current` (any at all when current is -1); -1 when count < 2.
    static int pickShuffleIndex(int count, int current, juce::Random& random);

    // Shows the list as last published below the pill at once, however large the library, and reads the folders
    // again beside it (PresetManager::refreshPresetListInBackground): what changed on disk shows at the next
    // opening. Before the first list, the menu says the library is still being read.
    void showPresetMenu();

    // The menu of the folders read again now, once its shape is made (for callers that may wait: tests, tools).
    juce::PopupMenu createPresetMenu();
    // The menu of the list as last published, as showPresetMenu shows it: only its top level is made here; each
    // level below is made as the window of the level above shows the row that opens it (PresetMenuLevels). A list
    // that fits one level lists each preset in list order; a longer one is shown as shaped beside the message
    // thread for the rows that fit (PresetMenuShape), with the submenus that lead to the current preset ticked; where
    // that shape is not made yet (the list or the scale changed a moment ago), it is made here from the list held.
    // Each preset's item ID is its place + 1 in the list the menu was made from (getPresetMenuList), which the
    // menu's callback resolves to its file (presetMenuResult). When the list may lack presets, a line above the
    // presets says so. Before the first list, what it shows then.
    juce::PopupMenu buildPresetMenu();
    // The list the IDs of the menu built last are places in; none before the first list.
    PresetLibrary::List getPresetMenuList() const;
    // Whether the next opening finds the list's menu made for the rows that fit now; asks for it where not.
    bool isPresetMenuShaped();
    static const juce::String listCutShortText;
    // Heads the menu opened before the library's first reading has published its list.
    static const juce::String stillReadingText;

    // The most items a level of the preset menu holds: as many as fit one above another on the screen the bar is
    // on (its user area), drawn as this bar's menus are drawn and at the scale they are drawn at now (the editor's
    // scale times the host window's), below `reservedHeight` (in menu units) taken by what stands above them.
    int presetMenuRowsThatFit(int reservedHeight);
    // The screen height taken where no screen is known.
    static constexpr int assumedScreenHeight = 1080;

    // What becomes of a closed menu: the pill's arrow turns back. A menu that closed because the bar went away
    // finds it gone and does nothing.
    static void presetMenuClosed(juce::Component::SafePointer<PresetBrowser> browser);
    // What the menu's callback does with the item ID chosen in a menu made from `list`: the preset of that place's
    // file loads (presetChosen); 0 (dismissed) and IDs of no place load nothing.
    static void presetMenuResult(juce::Component::SafePointer<PresetBrowser> browser, const PresetLibrary::List& list,
                                 int result);
    // What a click on a preset's item does: the preset of that file loads, if the bar is still there and the file
    // still holds a preset.
    static void presetChosen(juce::Component::SafePointer<PresetBrowser> browser, const juce::File& file);

    // Opens the save dialog over the enclosing editor; nothing when the bar is not inside an editor.
    void openSaveDialog();

    // The save dialog's actions. Each returns an empty string when it did what was asked, else the sentence
    // the dialog shows while it stays open.
    juce::String savePresetAs(const juce::String& name);
    juce::String setDefaultPreset(const juce::String& name);
    PresetManager::NameClash checkNameClash(const juce::String& name) const;

    PresetPill& getPill() noexcept { return pill; }
    IconButton& getShuffleButton() noexcept { return shuffleButton; }
    IconButton& getPrevButton() noexcept { return prevButton; }
    IconButton& getNextButton() noexcept { return nextButton; }
    IconButton& getSaveButton() noexcept { return saveButton; }

    void paint(juce::Graphics&) override;
    void resized() override;

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void mouseEnter(const juce::MouseEvent&) override;

private:
    juce::PopupMenu::Options presetMenuOptions();
    // The rows a level holds where the bar is now, told to the manager, which has each list's menu shaped for them.
    PresetManager::MenuRows tellMenuRows();
    void tellMenuRowsSoon();
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;
    bool menuRowsToTell = false;
    // What the menu shows before the first list: the preset loaded, under a line saying the rest is being read.
    juce::PopupMenu stillReadingMenu();

    // The list the IDs of the menu built last are places in; none where it showed no list.
    PresetLibrary::List menuList;
    // The shape the last opening showed, and the generation of its list: a list read again that came out as it was
    // takes it over.
    std::shared_ptr<const PresetMenuShape> lastShape;
    unsigned long lastShapeGeneration = 0;

    PresetManager& presetManager;
    IconButton shuffleButton{IconButton::shuffle, "Shuffle"};
    IconButton prevButton{IconButton::previous, "Prev"};
    PresetPill pill;
    IconButton nextButton{IconButton::next, "Next"};
    IconButton saveButton{IconButton::save, "Save"};
    const Scheme* scheme = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowser)
};
