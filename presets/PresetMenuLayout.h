#pragma once

#include "presets/PresetEntry.h"
#include "presets/SharedChunks.h"

#include <vector>

// How the preset menu holds a list of presets: which items each level of the menu shows, so that no level holds
// more rows than fit on the screen, and every preset can still be reached. Pure logic: presets in, a tree of menu
// levels out.
//
// - A list that fits on one level is shown as it is: one item per preset, in list order.
// - Presets of a level whose names would read the same (the menu draws them in capitals) show their folders
//   ("Keys/Pad", "Ambient/Pad"), and a number where even those read the same.
// - Otherwise the subfolders become submenus, those of the factory and the user folder merged where their paths
//   match ignoring case. A level shows its presets named "INIT" first, then its subfolders by name, then its other
//   presets in list order.
// - A level that still holds too many rows is cut into ranges of names ("Ac – Ce", "Ch – Fl", ...): what the level
//   holds (but "INIT") is put in alphabetical order and cut into runs of nearly equal size, nested where one run is
//   still too long. Each range is named by the first letters of its first and last names, as many as tell them
//   from the names on the other side of its borders; an end that reaches into a number takes the whole number, so
//   each end is a plain start of a name ("Ac – Ce") or reads as the name it starts ("Preset 07769 – Preset 07779").
class PresetMenuLayout
{
public:
    // An item of a level: a preset (presetIndex, its place in the list) or a submenu (presetIndex -1).
    struct Node
    {
        juce::String text;
        int presetIndex = -1;
        // The current preset, or a submenu that leads to it.
        bool holdsCurrent = false;
        std::vector<Node> children;
        // A submenu's presets, as numbers in the order the menu reaches them (see PresetMenuShape).
        int firstReached = 0, endReached = 0;

        bool isSubmenu() const { return presetIndex < 0; }
    };

    // The top level of the menu for `presets` in list order. `rowsPerLevel` is the most items a level may hold,
    // `rowsAtTop` the most the top level may hold (less when something else stands above the presets); both are
    // taken as at least 2. `currentIndex` is the current preset's place in the list, -1 when none.
    static std::vector<Node> arrange(const std::vector<PresetEntry>& presets, int currentIndex, int rowsPerLevel,
                                     int rowsAtTop);
    // The same for a list's entries as the list shares them, read where they are: a large list is not copied first
    // (which cost a menu shaped on the message thread, right after a save, as much as the shaping itself).
    static std::vector<Node> arrangeShared(const SharedChunks<PresetEntry>& presets, int currentIndex, int rowsPerLevel,
                                           int rowsAtTop);

    // The text between the two ends of a range's name.
    static const juce::String rangeDash;
};
