#include "controls/PresetBrowser.h"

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
const juce::String defaultWaitsForLockText(
    "The default will be stored as soon as another program lets go of the settings file.");
const juce::String defaultStillWritingText(
    "The default is still being stored: the settings file is slow to write.");
// How long SET AS DEFAULT waits for its own write: a few milliseconds when nobody else holds the file.
constexpr int defaultStoredWaitMilliseconds = 150;
} // namespace

const juce::String PresetBrowser::stillReadingText("The preset library is still being read");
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
    pill.addMouseListener(this, false);
    addComponentListener(this);

    refreshName();
}

PresetBrowser::~PresetBrowser()
{
    removeComponentListener(this);
}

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

PresetManager::MenuRows PresetBrowser::tellMenuRows()
{
    // Under the line that says the list may lack presets, measured as the menu measures its heading and its
    // separator, the top level holds fewer.
    const auto options = presetMenuOptions();
    auto& lookAndFeel = getLookAndFeel();
    int width = 0, height = 0, aboveThePresets = 0;
    lookAndFeel.getIdealPopupMenuItemSizeWithOptions(listCutShortText, false, -1, width, height, options);
    aboveThePresets += height + height / 2;
    lookAndFeel.getIdealPopupMenuItemSizeWithOptions({}, true, options.getStandardItemHeight(), width, height, options);
    aboveThePresets += height;

    PresetManager::MenuRows rows;
    rows.perLevel = presetMenuRowsThatFit(0);
    rows.atTop = rows.perLevel;
    rows.atTopOfAListCutShort = presetMenuRowsThatFit(aboveThePresets);
    presetManager.setMenuRows(rows);
    return rows;
}

void PresetBrowser::parentHierarchyChanged()
{
    // Where the bar goes on the screen and at what scale decide the rows; the menu is shaped for them before the
    // first click where the list is there by then.
    tellMenuRowsSoon();
}

void PresetBrowser::lookAndFeelChanged()
{
    tellMenuRowsSoon();
}

void PresetBrowser::tellMenuRowsSoon()
{
    // Told from the message loop, once the change is over: these calls come while the editor is built and while it
    // is taken apart, when neither the look nor the manager may be asked.
    if (menuRowsToTell)
        return;
    menuRowsToTell = true;
    juce::MessageManager::callAsync(
        [self = juce::Component::SafePointer<PresetBrowser>(this)]
        {
            if (self == nullptr)
                return;
            self->menuRowsToTell = false;
            self->tellMenuRows();
        });
}

void PresetBrowser::componentMovedOrResized(juce::Component&, bool, bool)
{
    // The editor's scale is a transform of the bar, told here however it changed (the host, the grip, the settings):
    // the rows of the new scale are told now, so the menu is shaped for them before the next opening.
    tellMenuRowsSoon();
}

void PresetBrowser::mouseEnter(const juce::MouseEvent&)
{
    // The hand on its way to the pill: the rows as they are now (the scale may have changed since), so the menu is
    // shaped for them by the time it is clicked.
    tellMenuRows();
}

juce::PopupMenu PresetBrowser::createPresetMenu()
{
    // Another instance, or the user, may have added or removed files since the list was last read.
    presetManager.refreshPresetList();
    const auto rows = tellMenuRows();
    if (const auto list = presetManager.getList(); list != nullptr && list->size() > rows.atTopOf(*list))
    {
        const auto limit = juce::Time::getMillisecondCounter() + 120000;
        while (list->menuShape(rows.perLevel, rows.atTopOf(*list)) == nullptr &&
               juce::Time::getMillisecondCounter() < limit)
            juce::Thread::sleep(1);
    }
    return buildPresetMenu();
}

bool PresetBrowser::isPresetMenuShaped()
{
    const auto rows = tellMenuRows();
    const auto list = presetManager.getList();
    return list != nullptr &&
           (list->size() <= rows.atTopOf(*list) || list->menuShape(rows.perLevel, rows.atTopOf(*list)) != nullptr);
}

PresetLibrary::List PresetBrowser::getPresetMenuList() const
{
    return menuList;
}

juce::PopupMenu PresetBrowser::stillReadingMenu()
{
    // What is known (the preset loaded, which a click loads again), under a line that says the rest is still being
    // read. Nothing waits for the reading.
    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    menu.addSectionHeader(stillReadingText);
    if (const auto file = presetManager.getCurrentFile(); file != juce::File())
    {
        juce::PopupMenu::Item item(presetManager.getCurrentPresetName());
        item.itemID = 1;
        item.isTicked = true;
        item.action = [browser = juce::Component::SafePointer<PresetBrowser>(this), file]
        { PresetBrowser::presetChosen(browser, file); };
        menu.addItem(std::move(item));
    }
    return menu;
}

juce::PopupMenu PresetBrowser::buildPresetMenu()
{
    const auto list = presetManager.getList();
    menuList = nullptr;
    if (list == nullptr)
        return stillReadingMenu();

    const auto rows = tellMenuRows();
    auto source = std::make_shared<PresetMenuLevels::Source>();
    source->options = presetMenuOptions();
    source->list = list;
    const auto atTop = rows.atTopOf(*list);
    source->shape = list->menuShape(rows.perLevel, atTop);
    if (source->shape == nullptr && lastShape != nullptr && lastShapeGeneration == list->generation() &&
        lastShape->isFor(rows.perLevel, atTop))
    {
        // The folders read again as they were (every opening reads them again beside it): a list of the same
        // generation shows the same presets in the same places, so the shape made for the list before is this one's.
        source->shape = lastShape;
        list->keepMenuShape(source->shape);
    }
    if (source->shape == nullptr)
    {
        // Not made beside the message thread yet for this list and these rows: what the list shows changed a moment
        // ago (a save), or the scale did. Shaped here from the list held now, so the opening shows what is so (the preset
        // just saved, the rows that fit now) rather than the menu of another list or scale; at a large library this
        // costs a few tens of milliseconds (bench/presets/PresetMenuShapeBench.cpp), and the shape is kept with
        // the list for the openings after it.
        source->shape = std::make_shared<const PresetMenuShape>(*list, rows.perLevel, atTop);
        list->keepMenuShape(source->shape);
    }

    // The tick follows the current preset's file, wherever the list shown has it.
    source->currentIndex = source->list->indexOfFile(presetManager.getCurrentFile());

    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    // On top, where it is seen however long the list: a list cut short is never taken for the whole library.
    if (!source->list->isComplete())
    {
        menu.addSectionHeader(listCutShortText);
        menu.addSeparator();
    }
    PresetMenuLevels::addLevel(menu, source, source->shape->topLevel());
    menuList = source->list;
    lastShape = source->shape;
    lastShapeGeneration = source->list->generation();
    return menu;
}

void PresetBrowser::showPresetMenu()
{
    // Reading a large library takes longer than a menu may take to open, so the list as last published is shown
    // and the folders are read again beside the menu. The chosen ID is resolved through the list the menu was made
    // from, so a click loads what was clicked whatever the reading changes meanwhile.
    auto menu = buildPresetMenu();
    const auto shownList = getPresetMenuList();

    // A menu without items opens no window and never calls back: the arrow stays down.
    if (menu.getNumItems() == 0)
    {
        presetManager.refreshPresetListInBackground();
        return;
    }
    pill.setMenuOpen(true);

    menu.showMenuAsync(presetMenuOptions(),
                       [self = juce::Component::SafePointer<PresetBrowser>(this), shownList](int result)
                       {
                           presetMenuClosed(self);
                           presetMenuResult(self, shownList, result);
                       });

    // The reading starts once the menu's window is painted (the look paints it from the queue, before this): a
    // large library's walk keeps every core busy for a while, and started at the click it took them from the
    // painting of the menu and from the window system that shows it.
    juce::MessageManager::callAsync(
        [self = juce::Component::SafePointer<PresetBrowser>(this)]
        {
            if (self != nullptr)
                self->presetManager.refreshPresetListInBackground();
        });
}

void PresetBrowser::presetMenuClosed(juce::Component::SafePointer<PresetBrowser> browser)
{
    if (browser != nullptr)
        browser->pill.setMenuOpen(false);
}

void PresetBrowser::presetMenuResult(juce::Component::SafePointer<PresetBrowser> browser,
                                     const PresetLibrary::List& list, int result)
{
    if (list != nullptr && result >= 1 && result <= list->size())
        presetChosen(browser, list->entries()[static_cast<size_t>(result - 1)].file);
}

void PresetBrowser::presetChosen(juce::Component::SafePointer<PresetBrowser> browser, const juce::File& file)
{
    // By its file, not by a place in the list: the list may have been read again and reordered meanwhile. A file
    // that is gone loads nothing and leaves the list.
    if (browser != nullptr)
        browser->presetManager.loadPresetFile(file);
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
    const auto clean = PresetManager::sanitizePresetName(name);
    if (clean.isEmpty())
        return invalidNameText;

    // The saved preset becomes the current one (the manager loads the entry of the file it wrote).
    if (presetManager.savePreset(name))
        return {};

    // A read-only preset is left alone, and the dialog says why in words of its own.
    return presetManager.nameClashOf(clean) == PresetManager::NameClash::readOnlyPreset
               ? SavePresetDialog::readOnlyText(clean)
               : writeFailedText;
}

juce::String PresetBrowser::setDefaultPreset(const juce::String& name)
{
    // A name is saved first, and the preset saved is then the current one, under the name the list gives it (a
    // name typed in another letter case than the file it replaced goes into that file). An empty name points the
    // default at the preset already loaded.
    if (name.isNotEmpty())
        if (const auto failure = savePresetAs(name); failure.isNotEmpty())
            return failure;

    const auto target = presetManager.getCurrentPresetName();
    if (target.isEmpty())
        return noPresetLoadedText;

    // The preset's file as well as its name: presets of one name in several folders are told apart by it.
    juce::SharedResourcePointer<WumpPrefs> prefs;
    storeDefaultPreset(*prefs, target, presetManager.getCurrentFile());

    // Called stored only once it is in the file, whatever keys were set: the user is told what is so. Another
    // program keeping the file's lock is no failure: the change goes to the file as soon as it lets go.
    switch (prefs->properties->waitUntilStored(defaultStoredWaitMilliseconds))
    {
    case PreferencesWriter::Outcome::stored:
        return {};
    case PreferencesWriter::Outcome::waitingForLock:
        return defaultWaitsForLockText;
    case PreferencesWriter::Outcome::stillWriting:
        return defaultStillWritingText;
    case PreferencesWriter::Outcome::notStored:
        break;
    }
    return defaultNotStoredText;
}

PresetManager::NameClash PresetBrowser::checkNameClash(const juce::String& name) const
{
    // Asked of the file this instance's save would write.
    return presetManager.nameClashOf(name);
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
