/*
 * Builds the menu tree once with no current preset, then walks it depth first, giving each preset
 * item the next number and each submenu the span [firstReached, endReached) of the numbers beneath
 * it. leadsTo then tells whether a submenu holds a preset by checking that preset's number against
 * the span, without walking the tree.
 */
#include "presets/PresetMenuShape.h"

#include "presets/PresetList.h"

PresetMenuShape::PresetMenuShape(const PresetList& list, int rowsPerLevel, int rowsAtTopLevel)
    : rows(rowsPerLevel), rowsAtTop(rowsAtTopLevel),
      top(PresetMenuLayout::arrangeShared(list.entries(), -1, rowsPerLevel, rowsAtTopLevel)),
      reachedAs(static_cast<size_t>(list.size()), -1)
{
    number(top, 0);
}

int PresetMenuShape::number(std::vector<Node>& level, int next)
{
    for (auto& node : level)
    {
        if (node.isSubmenu())
        {
            node.firstReached = next;
            // The children are numbered before endReached is set, so the span covers every
            // descendant: a submenu starting at 5 with two presets gets 5 to 7.
            next = number(node.children, next);
            node.endReached = next;
            continue;
        }
        if (node.presetIndex < static_cast<int>(reachedAs.size()))
            reachedAs[static_cast<size_t>(node.presetIndex)] = next;
        node.firstReached = next;
        node.endReached = ++next;
    }
    return next;
}

bool PresetMenuShape::leadsTo(const Node& node, int presetIndex) const
{
    if (!node.isSubmenu())
        return node.presetIndex == presetIndex && presetIndex >= 0;
    // A preset no item reached keeps -1 in reachedAs, which lies below every span.
    if (presetIndex < 0 || presetIndex >= static_cast<int>(reachedAs.size()))
        return false;
    const auto reached = reachedAs[static_cast<size_t>(presetIndex)];
    return reached >= node.firstReached && reached < node.endReached;
}
