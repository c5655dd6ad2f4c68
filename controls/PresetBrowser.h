#pragma once

#include "controls/IconButton.h"
#include "controls/PresetPill.h"
#include "presets/PresetManager.h"
#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The preset bar at the top of the editor: shuffle, previous, the pill with the current name (it opens the
// list of presets), next and save, side by side. It drives the instance's PresetManager, which must outlive
// it, and opens the save dialog over the editor. Message thread only.
//
// The editor calls refreshName from the manager's onPresetChanged hook.
class PresetBrowser : public juce::Component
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

    // The menu of the folders read again now: one item per preset (result index + 1), the current one ticked.
    // A list too long for one screen puts them in submenus (see PresetMenuLayout) and ticks the submenus that lead
    // to the current one as well. When the list may lack presets (a walk reached its bound, or something could not
    // be read), a line above the presets says so. Each item carries its preset's file, which a click on it loads
    // (presetChosen), whatever became of the list while the menu was open.
    juce::PopupMenu createPresetMenu();
    // The same menu of the list as last read, without reading the folders again: the one showPresetMenu shows.
    juce::PopupMenu buildPresetMenu();
    // How many times the menu was shaped from the list (PresetMenuLayout) rather than kept from the opening before.
    int getPresetMenuShapings() const noexcept { return presetMenuShapings; }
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

private:
    juce::PopupMenu::Options presetMenuOptions();
    // The menu of the list as last read, kept between openings (see keptMenu).
    juce::PopupMenu& presetMenu();

    // A large library's menu takes longer to shape and build than a menu may take to open, so it is kept while
    // what it was made from stands: the list (its generation), its completeness, the rows a level holds (the
    // scale and the screen) and the look. Only the ticks follow the current preset.
    struct KeptMenu
    {
        bool made = false;
        unsigned long listGeneration = 0;
        bool listComplete = true;
        int rowsPerLevel = 0, rowsAtTop = 0;
        const juce::LookAndFeel* lookAndFeel = nullptr;
        int currentIndex = -1;
        juce::PopupMenu menu;
    };
    KeptMenu keptMenu;
    int presetMenuShapings = 0;

    PresetManager& presetManager;
    IconButton shuffleButton{IconButton::shuffle, "Shuffle"};
    IconButton prevButton{IconButton::previous, "Prev"};
    PresetPill pill;
    IconButton nextButton{IconButton::next, "Next"};
    IconButton saveButton{IconButton::save, "Save"};
    const Scheme* scheme = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowser)
};
