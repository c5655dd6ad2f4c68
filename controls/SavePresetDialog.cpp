/*
 * Runs the modal save dialog in two states: entering a name (field, SAVE, CANCEL, SET AS DEFAULT)
 * and confirming a replacement (REPLACE, BACK) after nameClash reports a clash. Both actions
 * return an empty string on success or a sentence drawn below the buttons while the dialog stays
 * open; finish leaves the modal state with 1 when done and 0 when cancelled. A default whose store
 * is still pending after a failed press is polled by defaultWatch until it is stored (the dialog
 * closes) or fails (a message shows). The dialog's own timer only retries focusing the name field.
 */
#include "controls/SavePresetDialog.h"

#include "gui/PaintHelpers.h"
#include "gui/TextFieldColours.h"
#include "gui/WumpFonts.h"

namespace
{
const juce::String setDefaultTooltip(
    "Saves under the name above and makes it the preset a new instance of WUMP opens with. Leave the name empty "
    "to point the default at the preset already loaded");

const juce::String defaultNotStoredSentence(
    "The default could not be stored: the settings file cannot be written.");

// Shown by textEditorTextChanged while the field holds the most characters it accepts.
const juce::String nameTooLongText("A name holds at most " + juce::String(PresetManager::maxPresetNameLength) +
                                   " characters.");

void styleButton(juce::TextButton& button, juce::Colour face, juce::Colour faceOn, juce::Colour textOff,
                 juce::Colour textOn)
{
    button.setColour(juce::TextButton::buttonColourId, face);
    button.setColour(juce::TextButton::buttonOnColourId, faceOn);
    button.setColour(juce::TextButton::textColourOffId, textOff);
    button.setColour(juce::TextButton::textColourOnId, textOn);
}

// keyPressed handles only keys pressed without Shift, Ctrl or Alt.
bool hasNoCommandModifier(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown();
}
} // namespace

const juce::String SavePresetDialog::defaultNotStoredText(defaultNotStoredSentence);

// A null scheme falls back to the first registered one, so paint can always dereference scheme.
SavePresetDialog::SavePresetDialog(const Scheme* colourScheme)
    : scheme(colourScheme != nullptr ? colourScheme : &getScheme(0))
{
    defaultWatch.tick = [this] { checkWatchedDefault(); };
    const auto& s = *scheme;

    nameEditor.setFont(getUiFont(14.0f, juce::Font::plain));
    nameEditor.setJustification(juce::Justification::centredLeft);
    nameEditor.setIndents(10, 6);
    nameEditor.setSelectAllWhenFocused(true);
    // A longer name could never be saved: its file name would not fit.
    nameEditor.setInputRestrictions(PresetManager::maxPresetNameLength);
    TextFieldColours()
        .withBackground(s.bg)
        .withText(s.text)
        .withOutline(s.dim)
        .withFocusedOutline(s.primary)
        .withHighlight(s.primary.withAlpha(static_cast<juce::uint8>(0x59)))
        .withCaret(s.primary)
        .applyTo(nameEditor);
    nameEditor.addListener(this);
    addAndMakeVisible(nameEditor);

    styleButton(saveButton, s.panelAccent, s.panelAccent.brighter(0.2f), s.primary, s.primary);
    styleButton(cancelButton, s.panelAccent, s.panelAccent.brighter(0.2f), s.primary, s.primary);
    styleButton(setDefaultButton, s.bg, s.bg.brighter(0.15f), s.dim, s.primary);
    setDefaultButton.setTooltip(setDefaultTooltip);

    addAndMakeVisible(saveButton);
    addAndMakeVisible(cancelButton);
    addAndMakeVisible(setDefaultButton);

    saveButton.onClick = [this] { commit(); };
    cancelButton.onClick = [this] { cancelOrBack(); };
    setDefaultButton.onClick = [this] { setDefaultClicked(); };
}

// Both timers stop so no tick reaches a destroyed dialog.
SavePresetDialog::~SavePresetDialog()
{
    stopTimer();
    defaultWatch.stopTimer();
    nameEditor.removeListener(this);
}

//==============================================================================
bool SavePresetDialog::beginReplaceConfirm(int mode, const juce::String& name)
{
    // Returns true when the press was taken here: either the read-only reason is shown, or the
    // dialog switched to confirming; false lets the caller run the action at once.
    if (nameClash == nullptr)
        return false;

    const auto clash = nameClash(name);
    if (clash == PresetManager::NameClash::none)
        return false;

    // Nothing to confirm: the file stays as the user protected it, and the name field stays for another name.
    if (clash == PresetManager::NameClash::readOnlyPreset)
    {
        failureText = readOnlyText(PresetManager::sanitizePresetName(name));
        repaint();
        return true;
    }

    // confirmMode records which action REPLACE will run; that action gets the sanitized name, not
    // the raw text.
    confirmMode = mode;
    pendingName = PresetManager::sanitizePresetName(name);
    clashKind = clash;
    failureText.clear();

    // Hiding the field and SET AS DEFAULT, and relabelling the other two buttons, is the whole
    // switch to the confirming state; showEntering undoes each step.
    nameEditor.setVisible(false);
    setDefaultButton.setVisible(false);
    saveButton.setButtonText("REPLACE");
    cancelButton.setButtonText("BACK");

    // Return and Escape now come to keyPressed.
    setWantsKeyboardFocus(true);
    grabKeyboardFocus();
    repaint();
    return true;
}

void SavePresetDialog::commit()
{
    if (confirmMode != entering)
    {
        if (runAction(confirmMode == confirmingSetDefault ? onSetDefault : onSave, pendingName))
        {
            finish(1);
            return;
        }

        // Made read-only since the question was asked: the question no longer stands, the reason does.
        if (nameClash != nullptr && nameClash(pendingName) == PresetManager::NameClash::readOnlyPreset)
        {
            // showEntering clears failureText, so the action's sentence is kept across it.
            const auto why = failureText;
            showEntering();
            failureText = why;
        }
        return;
    }

    const auto text = nameEditor.getText().trim();
    // SAVE with a blank or all-space name does nothing.
    if (text.isEmpty())
        return;

    if (beginReplaceConfirm(confirmingSave, text))
        return;

    if (runAction(onSave, text))
        finish(1);
}

void SavePresetDialog::setDefaultClicked()
{
    const auto text = nameEditor.getText().trim();

    // A blank name skips the clash check and goes to the action empty, which points the default at
    // the loaded preset.
    if (text.isNotEmpty() && beginReplaceConfirm(confirmingSetDefault, text))
        return;

    if (runAction(onSetDefault, text))
        finish(1);
}

void SavePresetDialog::cancelOrBack()
{
    // CANCEL closes the dialog; BACK leaves the dialog open and returns to the name field.
    if (confirmMode == entering)
    {
        finish(0);
        return;
    }

    showEntering();
}

bool SavePresetDialog::runAction(const Action& action, const juce::String& name)
{
    // With no action wired, the press counts as done and the dialog closes.
    if (action == nullptr)
        return true;

    // The action writes files and loads presets; it must not take the dialog with it, but if it did, the
    // dialog is not touched afterwards.
    const juce::Component::SafePointer<SavePresetDialog> self(this);
    // The last default store before the action, compared afterwards to tell whether this press
    // started a new one.
    const auto storeBefore = lastDefaultStore != nullptr ? lastDefaultStore() : DefaultPresetStore();
    const bool wasWatching = defaultWatch.isTimerRunning();
    // The watch stops here and restarts below only for a store this press made or the same one
    // still pending.
    defaultWatch.stopTimer();
    // The action is called through a copy, so the callable stays alive for the call even if the
    // action destroys the dialog.
    const auto failure = Action(action)(name);
    if (self == nullptr)
        return false;

    if (failure.isEmpty())
        return true;

    failureText = failure;
    repaint();

    // A default this press stored (or the one already watched) that is still on its way: watched until it lands.
    const auto storeAfter = lastDefaultStore != nullptr ? lastDefaultStore() : DefaultPresetStore();
    // A ticket of 0 means no store; otherwise watch a store that changed over this press, or one
    // already watched and still the latest.
    if (storeAfter.ticket != 0 && (storeAfter != storeBefore || (wasWatching && storeAfter == watchedDefault)))
    {
        watchedDefault = storeAfter;
        const auto outcome = watchedDefault.outcome();
        // Only a store still on its way is polled; one already settled starts no timer.
        if (outcome == PreferencesWriter::Outcome::waitingForLock || outcome == PreferencesWriter::Outcome::stillWriting)
            defaultWatch.startTimer(defaultWatchMilliseconds);
    }
    return false;
}

void SavePresetDialog::checkWatchedDefault()
{
    switch (watchedDefault.outcome())
    {
    case PreferencesWriter::Outcome::stored:
        // In the file now: what the press asked for is done, as if it had landed at once.
        defaultWatch.stopTimer();
        finish(1);
        return;
    // The dialog stays open, saying the default could not be kept.
    case PreferencesWriter::Outcome::notStored:
        defaultWatch.stopTimer();
        failureText = defaultNotStoredText;
        repaint();
        return;
    case PreferencesWriter::Outcome::waitingForLock:
    case PreferencesWriter::Outcome::stillWriting:
        return;
    }
}

// Returns to the name field; no longer wanting keyboard focus lets the editor take Return and
// Escape again.
void SavePresetDialog::showEntering()
{
    defaultWatch.stopTimer();
    confirmMode = entering;
    failureText.clear();
    setWantsKeyboardFocus(false);

    nameEditor.setVisible(true);
    setDefaultButton.setVisible(true);
    saveButton.setButtonText("SAVE");
    cancelButton.setButtonText("CANCEL");

    nameEditor.grabKeyboardFocus();
    repaint();
}

// Both timers stop before leaving the modal state, so neither can fire after the result is given.
void SavePresetDialog::finish(int result)
{
    stopTimer();
    defaultWatch.stopTimer();
    exitModalState(result);
}

//==============================================================================
void SavePresetDialog::focusNameField()
{
    nameEditor.grabKeyboardFocus();

    // When the grab does not take, retry every 50 ms, up to maxFocusTries times.
    if (!nameEditor.hasKeyboardFocus(false))
    {
        focusTries = 0;
        startTimer(50);
    }
}

void SavePresetDialog::timerCallback()
{
    // The retries end once the field has focus, once the dialog is confirming, or after
    // maxFocusTries attempts.
    if (confirmMode == entering && !nameEditor.hasKeyboardFocus(false))
    {
        if (++focusTries <= maxFocusTries)
        {
            nameEditor.grabKeyboardFocus();
            return;
        }
    }

    stopTimer();
}

bool SavePresetDialog::keyPressed(const juce::KeyPress& key)
{
    if (!hasNoCommandModifier(key))
        return false;

    // Wherever the focus is (a button clicked last keeps it), Escape does what CANCEL or BACK does.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        cancelOrBack();
        return true;
    }

    // Return is handled here only while confirming; in the entering state the name field's own
    // Return handler runs commit.
    if (confirmMode != entering && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        commit();
        return true;
    }

    return false;
}

void SavePresetDialog::textEditorReturnKeyPressed(juce::TextEditor&)
{
    commit();
}

void SavePresetDialog::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    cancelOrBack();
}

void SavePresetDialog::textEditorTextChanged(juce::TextEditor&)
{
    // The text now says something else: a default on its way no longer closes the dialog under the user's hands.
    defaultWatch.stopTimer();
    // At the longest name, the field takes nothing more: say why, rather than seem to ignore the keys.
    const auto shown =
        nameEditor.getTotalNumChars() >= PresetManager::maxPresetNameLength ? nameTooLongText : juce::String();
    if (failureText != shown)
    {
        failureText = shown;
        repaint();
    }
}

void SavePresetDialog::inputAttemptWhenModal()
{
    // A click outside the modal dialog cancels it with result 0.
    finish(0);
}

void SavePresetDialog::parentHierarchyChanged()
{
    // Taken off the editor while open, usually because the editor is being destroyed: leave the modal state so
    // the modal callback deletes the dialog later. Nothing here may reach the (half-destroyed) editor.
    if (getParentComponent() == nullptr && isCurrentlyModal(false))
        finish(0);
}

//==============================================================================
juce::Rectangle<int> SavePresetDialog::getPanelBounds() const
{
    // The panel is centred: a 320-wide panel in an 800-wide dialog starts at x = 240.
    return {(getWidth() - panelWidth) / 2, (getHeight() - panelHeight) / 2, panelWidth, panelHeight};
}

juce::String SavePresetDialog::getTitle() const
{
    return confirmMode != entering ? "REPLACE PRESET?" : "SAVE PRESET";
}

namespace
{
juce::String curlyQuoted(const juce::String& name)
{
    return juce::String(juce::CharPointer_UTF8("\xe2\x80\x9c")) + name +
           juce::String(juce::CharPointer_UTF8("\xe2\x80\x9d"));
}
} // namespace

juce::String SavePresetDialog::getConfirmationText() const
{
    if (confirmMode == entering)
        return {};

    // A factory clash says the user's version takes its place in the list; any other clash asks to
    // replace it.
    return curlyQuoted(pendingName) + (clashKind == PresetManager::NameClash::factoryPreset
                                           ? " is a factory preset. Your version will take its place in the list."
                                           : " already exists. Replace it with the current settings?");
}

juce::String SavePresetDialog::readOnlyText(const juce::String& cleanName)
{
    return curlyQuoted(cleanName) + " is read-only and stays as it is. Save under another name.";
}

void SavePresetDialog::resized()
{
    const auto panel = getPanelBounds();
    const auto x0 = panel.getX();
    const auto y0 = panel.getY();

    // All positions are offsets from the panel's corner, so the layout follows the centred panel.
    nameEditor.setBounds(x0 + 28, y0 + 72, 264, 32);
    saveButton.setBounds(x0 + 60, y0 + 122, 92, 34);
    cancelButton.setBounds(x0 + 168, y0 + 122, 92, 34);
    setDefaultButton.setBounds(x0 + 90, y0 + 166, 140, 22);
}

void SavePresetDialog::paint(juce::Graphics& g)
{
    const auto& s = *scheme;
    const auto panel = getPanelBounds();
    const auto x0 = panel.getX();
    const auto y0 = panel.getY();

    // Dims everything behind the panel.
    g.fillAll(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x9E)));

    const auto outline = makeChamferedRect(panel.toFloat(), 14.0f, 0.0f, 14.0f, 0.0f);
    g.setColour(s.panel);
    g.fillPath(outline);
    g.setColour(s.primary);
    g.strokePath(outline, juce::PathStrokeType(1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour(s.text);
    g.setFont(getDisplayFont(20.0f));
    g.drawText(getTitle(), juce::Rectangle<int>(x0, y0 + 14, 320, 26), juce::Justification::centredTop, true);

    if (confirmMode != entering)
    {
        g.setColour(s.text.withAlpha(static_cast<juce::uint8>(0xD9)));
        g.setFont(getUiFont(13.0f, juce::Font::plain));
        // The question wraps onto at most three lines inside the area the hidden name field leaves
        // free.
        g.drawFittedText(getConfirmationText(), juce::Rectangle<int>(x0 + 28, y0 + 50, 264, 58),
                         juce::Justification::centred, 3, 1.0f);
    }
    else
    {
        g.setColour(s.dim);
        g.setFont(getUiFont(11.0f, juce::Font::bold));
        g.drawText("PRESET NAME", juce::Rectangle<int>(x0, y0 + 52, 320, 18), juce::Justification::centred, true);
    }

    // Below the buttons, where SET AS DEFAULT leaves room: why the last attempt did not go through.
    if (failureText.isNotEmpty())
    {
        g.setColour(s.primary);
        g.setFont(getUiFont(11.0f, juce::Font::plain));
        g.drawFittedText(failureText, juce::Rectangle<int>(x0 + 16, y0 + 191, 288, 42), juce::Justification::centred, 3,
                         1.0f);
    }
}
