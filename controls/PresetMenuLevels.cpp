#include "controls/PresetMenuLevels.h"

#include <limits>

namespace
{
using Node = PresetMenuShape::Node;
using Source = PresetMenuLevels::Source;

// What a row's submenu holds until the row is shown: a menu window opens only submenus with items.
constexpr int unmadeLevelID = std::numeric_limits<int>::min();

juce::PopupMenu unmadeLevel()
{
    juce::PopupMenu level;
    juce::PopupMenu::Item item(juce::String::charToString(0x2026));
    item.itemID = unmadeLevelID;
    item.isEnabled = false;
    level.addItem(std::move(item));
    return level;
}

bool isUnmade(const juce::PopupMenu& level)
{
    juce::PopupMenu::MenuItemIterator items(level);
    return items.next() && items.getItem().itemID == unmadeLevelID && !items.next();
}

// A submenu's row. JUCE gives every copy of an item the same row, and the window that shows it the copy it holds
// (getItem): as the row joins that window, the copy's submenu becomes the level, so the window opens it as any
// other. It takes no mouse events (the window's item does) and draws as the look-and-feel draws a submenu's row.
//
// A menu window closes on a click or Return on any item it may trigger: one with an ID other than 0 whose row, if
// it has one, triggers by itself. A submenu's row made whole has ID 0 and no row of its own; this one is made not to
// trigger, and its item gets ID 0 (addLevel), so a click on it closes nothing, as on a submenu's row made whole.
// Return opens its level, as the right arrow does and as JUCE's own press of a submenu's row does.
class LevelRow : public juce::PopupMenu::CustomComponent, private juce::KeyListener
{
public:
    LevelRow(std::shared_ptr<const Source> from, const Node& shown)
        : juce::PopupMenu::CustomComponent(false), source(std::move(from)), node(shown)
    {
        setInterceptsMouseClicks(false, false);
    }

    ~LevelRow() override { listenTo(nullptr); }

    juce::PopupMenu level() const
    {
        juce::PopupMenu made;
        PresetMenuLevels::addLevel(made, source, node.children);
        return made;
    }

    void getIdealSize(int& idealWidth, int& idealHeight) override
    {
        getLookAndFeel().getIdealPopupMenuItemSizeWithOptions(node.text, false,
                                                              source->options.getStandardItemHeight(), idealWidth,
                                                              idealHeight, source->options);
    }

    void paint(juce::Graphics& g) override
    {
        if (const auto* item = getItem())
            getLookAndFeel().drawPopupMenuItemWithOptions(g, getLocalBounds(), isItemHighlighted(), *item,
                                                          source->options);
    }

    void resized() override
    {
        // The window insets custom rows by its border; a plain row fills its item, and so does this one.
        if (auto* parent = getParentComponent(); parent != nullptr && getBounds() != parent->getLocalBounds())
            setBounds(parent->getLocalBounds());
    }

    void parentHierarchyChanged() override
    {
        const auto* item = getItem();
        if (item != nullptr && item->subMenu != nullptr && isUnmade(*item->subMenu))
            *item->subMenu = level();
        resized();
        // The window that shows the row (its item's parent) takes the keys while its menu is open.
        auto* itemComponent = getParentComponent();
        listenTo(item != nullptr && itemComponent != nullptr ? itemComponent->getParentComponent() : nullptr);
    }

private:
    void listenTo(juce::Component* window)
    {
        if (window == keysFrom.getComponent())
            return;
        if (auto* old = keysFrom.getComponent())
            old->removeKeyListener(this);
        keysFrom = window;
        if (window != nullptr)
            window->addKeyListener(this);
    }

    bool keyPressed(const juce::KeyPress& key, juce::Component* window) override
    {
        if (!isItemHighlighted() || window == nullptr ||
            !(key.isKeyCode(juce::KeyPress::returnKey) || key.isKeyCode(juce::KeyPress::spaceKey)))
            return false;
        return window->keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    }

    std::shared_ptr<const Source> source;
    const Node& node;
    juce::Component::SafePointer<juce::Component> keysFrom;
};
} // namespace

void PresetMenuLevels::addLevel(juce::PopupMenu& menu, const std::shared_ptr<const Source>& source,
                                const std::vector<Node>& level)
{
    for (const auto& node : level)
    {
        juce::PopupMenu::Item item(node.text);
        item.isTicked = source->shape->leadsTo(node, source->currentIndex);
        if (!node.isSubmenu())
        {
            item.itemID = node.presetIndex + 1;
        }
        else
        {
            item.itemID = 0;
            item.subMenu = std::make_unique<juce::PopupMenu>(unmadeLevel());
            item.customComponent = new LevelRow(source, node);
        }
        menu.addItem(std::move(item));
    }
}

juce::PopupMenu PresetMenuLevels::levelOpenedBy(const juce::PopupMenu::Item& item)
{
    if (auto* row = dynamic_cast<LevelRow*>(item.customComponent.get()))
        return row->level();
    return item.subMenu != nullptr ? *item.subMenu : juce::PopupMenu();
}
