#pragma once

#include "presets/PresetLibrary.h"
#include "presets/PresetMenuShape.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The preset menu's levels, each made when the window of the level above it shows the row that opens it: a menu
// window copies every item it holds, with its submenus, at each opening, so a large library's menu whole would cost
// its opening more than a user waits. What a level shows is shaped beside the message thread (PresetMenuShape);
// here only the rows of the levels on the screen are made.
//
// A preset's item carries its place in the list the menu was made from (item ID = place + 1), which the menu's one
// callback resolves through that list; a submenu's row is drawn as the look-and-feel draws any submenu row.
class PresetMenuLevels
{
public:
    // What one opening of the menu is made from: the shape, the list it was shaped from, the current preset's place
    // in it (-1 when none), and the options the menu is shown with (its rows are measured and drawn with them).
    struct Source
    {
        std::shared_ptr<const PresetMenuShape> shape;
        PresetLibrary::List list;
        int currentIndex = -1;
        juce::PopupMenu::Options options;
    };

    // Adds the items of one level: presets (ticked where current) and rows that open the levels below them (ticked
    // where they lead to the current preset).
    static void addLevel(juce::PopupMenu& menu, const std::shared_ptr<const Source>& source,
                         const std::vector<PresetMenuShape::Node>& level);

    // The level that an item opens, as its window would show it: made where the item is one of these rows, else the
    // item's own submenu; empty where it opens none.
    static juce::PopupMenu levelOpenedBy(const juce::PopupMenu::Item& item);
};
