#pragma once

#include "presets/PresetMenuLayout.h"

#include <memory>
#include <vector>

class PresetList;

// The preset menu of one list for one number of rows a level holds, made where the list is made (a large library's
// menu takes longer to shape than a menu may take to open) and kept with the list (PresetList::menuShape). It does
// not depend on the current preset: which items lead to it is asked of the shape at each opening, through the
// numbers each preset and each submenu carry. Never changed once made; read on any thread.
class PresetMenuShape
{
public:
    using Node = PresetMenuLayout::Node;

    PresetMenuShape(const PresetList& list, int rowsPerLevel, int rowsAtTop);

    const std::vector<Node>& topLevel() const noexcept { return top; }
    int getRowsPerLevel() const noexcept { return rows; }
    int getRowsAtTop() const noexcept { return rowsAtTop; }
    bool isFor(int rowsPerLevel, int rowsAtTopLevel) const noexcept
    {
        return rows == rowsPerLevel && rowsAtTop == rowsAtTopLevel;
    }

    // Whether the item shows the preset at `presetIndex` of the list, or is a submenu that leads to it.
    bool leadsTo(const Node& node, int presetIndex) const;

private:
    int number(std::vector<Node>& level, int next);

    int rows, rowsAtTop;
    std::vector<Node> top;
    // The number of each preset of the list, in the order the menu reaches it; -1 for none.
    std::vector<int> reachedAs;
};
