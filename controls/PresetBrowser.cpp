#include "controls/PresetBrowser.h"

#include "controls/PresetMenuLayout.h"
#include "controls/SavePresetDialog.h"
#include "presets/WumpPrefs.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
const juce::String invalidNameText("Use letters, digits, spaces or _ - ( ) [ ] in the name.");
const juce::String writeFailedText("Could not write the preset file. Check that the presets folder is writable "
                                   "and the disk has room. Nothing was saved.");
const juce::String noPresetLoadedText("No preset is loaded. Type a name to save one as the default.");
const juce::String defaultNotStoredText("The default could not be stored: the settings file cannot be written.");
} // namespace

const juce::String
    PresetBrowser::listCutShortText("Not every preset is listed: the preset folders hold too many files, or some could not be read");

PresetBrowser::PresetBrowser(PresetManager& manager) : presetManager(manager)
{
    for (auto* child :
         std::initializer_list<juce::Component*>{&shuffleButton, &prevButton, &pill, &nextButton, &saveButton})
        addAndMakeVisible(child);

    shuffleButton.onClick = [this] { shufflePreset(); };
    prevButton.onClick = [this] { presetManager.loadPreviousPreset(); };
    pill.onClick = [this] { showPresetMenu(); };
    nextButton.onClick = [this] { presetManager.loadNextPreset(); };
    saveButton.onClick = [this] { openSaveDialog(); };

    shuffleButton.setTooltip("Shuffle preset");
    prevButton.setTooltip("Previous preset");
    nextButton.setTooltip("Next preset");
    saveButton.setTooltip("Save preset");

    refreshName();
}

PresetBrowser::~PresetBrowser() = default;

void PresetBrowser::refreshName()
{
    auto text = presetManager.getCurrentPresetName();
    if (text.isEmpty())
        text = "INIT";
    if (presetManager.isModified())
        text << "*";

    pill.setName(text);
}

void PresetBrowser::setScheme(const Scheme* newScheme)
{
    scheme = newScheme;
    shuffleButton.scheme = newScheme;
    prevButton.scheme = newScheme;
    pill.scheme = newScheme;
    nextButton.scheme = newScheme;
    saveButton.scheme = newScheme;

    for (auto* child : getChildren())
        child->repaint();
    repaint();
}

//==============================================================================
int PresetBrowser::pickShuffleIndex(int count, int current, juce::Random& random)
{
    if (count < 2)
        return -1;

    auto index = random.nextInt(count);
    while (index == current)
        index = random.nextInt(count);
    return index;
}

void PresetBrowser::shufflePreset()
{
    juce::Random random;
    random.setSeedRandomly();

    const auto index =
        pickShuffleIndex(static_cast<int>(presetManager.getPresets().size()), presetManager.currentIndex, random);
    if (index >= 0)
        presetManager.loadPreset(index);
}

//==============================================================================
namespace
{
void addMenuItems(juce::PopupMenu& menu, const std::vector<PresetMenuLayout::Node>& nodes)
{
    for (const auto& node : nodes)
    {
        if (!node.isSubmenu())
        {
            menu.addItem(node.presetIndex + 1, node.text, true, node.holdsCurrent);
            continue;
        }
        juce::PopupMenu submenu;
        addMenuItems(submenu, node.children);
        menu.addSubMenu(node.text, std::move(submenu), true, nullptr, node.holdsCurrent, 0);
    }
}
} // namespace

juce::PopupMenu::Options PresetBrowser::presetMenuOptions()
{
    return juce::PopupMenu::Options().withTargetComponent(&pill).withMinimumWidth(getWidth());
}

int PresetBrowser::presetMenuRowsThatFit(int reservedHeight)
{
    auto& lookAndFeel = getLookAndFeel();
    const auto options = presetMenuOptions();
    int width = 0, rowHeight = 0;
    lookAndFeel.getIdealPopupMenuItemSizeWithOptions("M", false, options.getStandardItemHeight(), width, rowHeight,
                                                     options);
    rowHeight = juce::jlimit(1, 600, rowHeight);

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display =
        isShowing() ? displays.getDisplayForRect(getScreenBounds()) : displays.getPrimaryDisplay();
    const auto screenHeight = display != nullptr && display->userArea.getHeight() > 0 ? display->userArea.getHeight()
                                                                                         : assumedScreenHeight;

    // A menu is drawn at the scale of the component it opens at, the pill: the editor's scale (the bar's transform)
    // times whatever the host's window adds. Taken at each opening, so a menu opened after a change of scale is
    // shaped for the new one.
    const auto scale = juce::jmax(juce::Component::getApproximateScaleFactorForComponent(&pill), 0.01f);

    // The menu window keeps 24 units of the screen free and has a border all round.
    const auto usable = static_cast<float>(screenHeight) / scale - 24.0f -
                        2.0f * static_cast<float>(lookAndFeel.getPopupMenuBorderSizeWithOptions(options)) -
                        static_cast<float>(reservedHeight);
    return juce::jmax(0, static_cast<int>(usable) / rowHeight);
}

juce::PopupMenu PresetBrowser::createPresetMenu()
{
    // Another instance, or the user, may have added or removed files since the list was last read.
    presetManager.refreshPresetList();
    return buildPresetMenu();
}

juce::PopupMenu PresetBrowser::buildPresetMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());

    // On top, where it is seen however long the list: a list cut short is never taken for the whole library.
    int aboveThePresets = 0;
    if (!presetManager.isListComplete())
    {
        menu.addSectionHeader(listCutShortText);
        menu.addSeparator();

        // Measured as the menu measures its heading and its separator.
        const auto options = presetMenuOptions();
        auto& lookAndFeel = getLookAndFeel();
        int width = 0, height = 0;
        lookAndFeel.getIdealPopupMenuItemSizeWithOptions(listCutShortText, false, -1, width, height, options);
        aboveThePresets += height + height / 2;
        lookAndFeel.getIdealPopupMenuItemSizeWithOptions({}, true, options.getStandardItemHeight(), width, height,
                                                         options);
        aboveThePresets += height;
    }

    addMenuItems(menu, PresetMenuLayout::arrange(presetManager.getPresets(), presetManager.currentIndex,
                                                 presetMenuRowsThatFit(0), presetMenuRowsThatFit(aboveThePresets)));
    return menu;
}

void PresetBrowser::showPresetMenu()
{
    auto menu = createPresetMenu();
    // A menu without items opens no window and never calls back: the arrow stays down.
    if (menu.getNumItems() == 0)
        return;
    pill.setMenuOpen(true);

    menu.showMenuAsync(presetMenuOptions(), [self = juce::Component::SafePointer<PresetBrowser>(this)](int result)
                       { presetMenuClosed(self, result); });
}

void PresetBrowser::presetMenuClosed(juce::Component::SafePointer<PresetBrowser> browser, int result)
{
    if (browser == nullptr)
        return;

    browser->pill.setMenuOpen(false);

    if (result > 0)
        browser->presetManager.loadPreset(result - 1);
}

//==============================================================================
void PresetBrowser::openSaveDialog()
{
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr)
        return;

    auto dialog = std::make_unique<SavePresetDialog>(scheme);

    // The dialog may outlive the bar (it goes only once its modal state has ended), so its actions find the
    // bar through a safe pointer and do nothing when it is gone.
    const juce::Component::SafePointer<PresetBrowser> self(this);
    dialog->onSave = [self](const juce::String& name)
    { return self != nullptr ? self->savePresetAs(name) : writeFailedText; };
    dialog->onSetDefault = [self](const juce::String& name)
    { return self != nullptr ? self->setDefaultPreset(name) : writeFailedText; };
    dialog->nameClash = [self](const juce::String& name)
    { return self != nullptr ? self->checkNameClash(name) : PresetManager::NameClash::none; };

    // Not scaled with the editor's content: the panel is always 320 by 236 editor pixels.
    dialog->setBounds(0, 0, editor->getWidth(), editor->getHeight());
    editor->addAndMakeVisible(*dialog);
    dialog->toFront(true);

    // Owned by its modal callback from here on, which deletes it once the modal state has ended (not from
    // inside the dialog's own handlers).
    auto* shown = dialog.release();
    shown->enterModalState(true, juce::ModalCallbackFunction::create([shown](int) { delete shown; }), false);
    shown->focusNameField();
}

juce::String PresetBrowser::savePresetAs(const juce::String& name)
{
    if (PresetManager::sanitizePresetName(name).isEmpty())
        return invalidNameText;

    if (!presetManager.savePreset(name))
        return writeFailedText;

    // The saved preset becomes the current one. A name typed in another letter case than the preset it replaced
    // goes into that preset's file, which keeps its own name in the list, so the manager found no entry of the
    // typed name to load: the bar loads the entry that holds what was just written (its values are the current
    // ones, so nothing moves, and the modified mark goes).
    const auto saved = PresetManager::sanitizePresetName(name);
    const auto& presets = presetManager.getPresets();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        if (presets[i].isFactory || !presets[i].name.equalsIgnoreCase(saved))
            continue;
        if (presetManager.getCurrentIndex() != static_cast<int>(i))
            presetManager.loadPreset(static_cast<int>(i));
        break;
    }
    return {};
}

juce::String PresetBrowser::setDefaultPreset(const juce::String& name)
{
    juce::String target;

    if (name.isNotEmpty())
    {
        const auto failure = savePresetAs(name);
        if (failure.isNotEmpty())
            return failure;

        // The preset just saved, under the name the list gives it. A name typed in another letter case than
        // the file it replaced loads nothing, and the default must still be the preset saved, not the one
        // that happens to stay current.
        const auto saved = PresetManager::sanitizePresetName(name);
        for (const auto& entry : presetManager.getPresets())
        {
            if (entry.name.equalsIgnoreCase(saved))
            {
                target = entry.name;
                break;
            }
        }
    }

    // An empty name points the default at the preset already loaded.
    if (target.isEmpty())
        target = presetManager.getCurrentPresetName();
    if (target.isEmpty())
        return noPresetLoadedText;

    juce::SharedResourcePointer<WumpPrefs> prefs;
    setDefaultPresetName(*prefs, target);

    // On disk now, not when the last holder lets go, so a failure can still be told. A lock another holder keeps
    // is no failure: the change goes to the file as soon as it is free, or when the last holder lets go.
    const bool stored = prefs->properties->saveIfNeeded() || prefs->properties->isWaitingForLock();
    return stored ? juce::String() : defaultNotStoredText;
}

PresetManager::NameClash PresetBrowser::checkNameClash(const juce::String& name) const
{
    return PresetManager::getNameClash(name);
}

//==============================================================================
void PresetBrowser::paint(juce::Graphics&)
{
    // The buttons draw themselves.
}

void PresetBrowser::resized()
{
    const auto h = getHeight();
    auto left = 0;
    auto right = getWidth();
    const auto remaining = [&] { return juce::jmax(0, right - left); };

    const auto shuffleWidth = juce::jmin(remaining(), h);
    shuffleButton.setBounds(left, 0, shuffleWidth, h);
    left += shuffleWidth;
    left += juce::jmin(2, remaining());

    const auto prevWidth = juce::jmin(28, remaining());
    prevButton.setBounds(left, 0, prevWidth, h);
    left += prevWidth;

    const auto saveWidth = juce::jmin(h, remaining());
    right -= saveWidth;
    saveButton.setBounds(right, 0, saveWidth, h);
    right -= juce::jmin(2, remaining());

    const auto nextWidth = juce::jmin(28, remaining());
    right -= nextWidth;
    nextButton.setBounds(right, 0, nextWidth, h);

    left += juce::jmin(2, remaining());
    right -= juce::jmin(2, remaining());
    pill.setBounds(left, 0, remaining(), h);
}
