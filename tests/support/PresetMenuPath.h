#pragma once

#include "controls/PresetMenuLevels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace test_support
{
// The places, level by level, of the items that lead to the preset at `index` of the list: the path a user takes
// through the preset menu, each level opened as the menu opens it.
inline bool presetMenuPath(const juce::PopupMenu& level, int index, std::vector<int>& path)
{
    int place = 0;
    for (juce::PopupMenu::MenuItemIterator it(level); it.next(); ++place)
    {
        const auto& item = it.getItem();
        path.push_back(place);
        if (item.subMenu != nullptr ? presetMenuPath(PresetMenuLevels::levelOpenedBy(item), index, path)
                                    : item.itemID == index + 1)
            return true;
        path.pop_back();
    }
    return false;
}

// The menu's windows on the screen, the top level first: each level opened is a window of its own.
inline std::vector<juce::Component*> menuWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isShowing())
            windows.push_back(c);
    return windows;
}
} // namespace test_support
