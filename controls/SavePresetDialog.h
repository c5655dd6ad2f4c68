#pragma once

#include "presets/PresetManager.h"
#include "presets/Scheme.h"
#include "presets/WumpPrefs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The modal panel behind the preset bar's save button: a name field with SAVE, CANCEL and SET AS DEFAULT,
// which turns into a "REPLACE PRESET?" confirmation when the name is taken. It knows nothing of presets: the
// preset bar hands it the actions and the name-clash query.
//
// It covers the whole editor (the darkened surround swallows clicks) and is owned by its modal callback,
// which deletes it once the modal state has ended. When its parent goes away while it is open (the editor
// closing), the modal state ends with result 0 and nothing of the editor is touched again.
class SavePresetDialog : public juce::Component, private juce::TextEditor::Listener, private juce::Timer
{
public:
    // An action returns an empty string when it did what was asked, else the sentence to show: the dialog then
    // stays open with the name still typed, so a failed save is never taken for a saved preset.
    using Action = std::function<juce::String(const juce::String& name)>;

    // Saves under a name.
    Action onSave;
    // Saves under the name when one is given, then makes the preset the default.
    Action onSetDefault;
    // Whether a preset of this name exists already.
    std::function<PresetManager::NameClash(const juce::String& name)> nameClash;
    // The last default stored in this process: when SET AS DEFAULT stored one that is still on its way to the
    // settings file (another program holds its lock), the dialog watches it and closes once it is in the file,
    // without another press.
    std::function<DefaultPresetStore()> lastDefaultStore = [] { return lastDefaultPresetStore(); };

    // How often the dialog asks whether a default on its way has landed.
    static constexpr int defaultWatchMilliseconds = 100;
    static const juce::String defaultNotStoredText;

    enum ConfirmMode
    {
        entering = 0,
        confirmingSave = 1,
        confirmingSetDefault = 2,
    };

    static constexpr int panelWidth = 320;
    static constexpr int panelHeight = 236;
    static constexpr int maxFocusTries = 10;

    // A null scheme means the first registered one.
    explicit SavePresetDialog(const Scheme* colourScheme);
    ~SavePresetDialog() override;

    // Switches to the replace confirmation when `name` clashes with an existing preset, or, when that preset is
    // read-only, stays with the name and says so (readOnlyText); true in both cases. False (and nothing changes)
    // when it does not clash or no query is installed.
    bool beginReplaceConfirm(int mode, const juce::String& name);

    // Why a preset of this (sanitized) name is not replaced.
    static juce::String readOnlyText(const juce::String& cleanName);

    // SAVE / REPLACE, CANCEL / BACK and SET AS DEFAULT.
    void commit();
    void cancelOrBack();
    void setDefaultClicked();

    // Gives the name field keyboard focus, retrying every 50 ms (at most maxFocusTries times) while it
    // cannot take it yet, e.g. before the window is on screen.
    void focusNameField();

    int getConfirmMode() const noexcept { return confirmMode; }
    const juce::String& getPendingName() const noexcept { return pendingName; }
    PresetManager::NameClash getClashKind() const noexcept { return clashKind; }
    int getFocusTries() const noexcept { return focusTries; }
    bool isRetryingFocus() const { return isTimerRunning(); }
    // True while a default on its way to the settings file is watched.
    bool isWatchingDefault() const { return defaultWatch.isTimerRunning(); }

    // The texts the panel shows: its title, the confirmation sentence (empty while entering) and the failure
    // of the last attempt, or why the name field takes no more characters (empty when there is neither).
    juce::String getTitle() const;
    juce::String getConfirmationText() const;
    const juce::String& getFailureText() const noexcept { return failureText; }

    juce::Rectangle<int> getPanelBounds() const;

    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getSetDefaultButton() noexcept { return setDefaultButton; }

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void inputAttemptWhenModal() override;
    void parentHierarchyChanged() override;

private:
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorTextChanged(juce::TextEditor&) override;
    void timerCallback() override;

    // Runs an action; true when it succeeded (or none is installed). On failure the sentence is shown.
    bool runAction(const Action& action, const juce::String& name);
    void showEntering();
    void finish(int result);
    // Once a default on its way has landed the dialog closes; one that cannot be stored says so.
    void checkWatchedDefault();

    struct DefaultWatch : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };

    int focusTries = 0;
    int confirmMode = entering;
    juce::String pendingName;
    PresetManager::NameClash clashKind = PresetManager::NameClash::none;
    juce::String failureText;
    const Scheme* scheme;
    DefaultPresetStore watchedDefault;
    DefaultWatch defaultWatch;

    juce::TextEditor nameEditor;
    juce::TextButton saveButton{"SAVE"};
    juce::TextButton cancelButton{"CANCEL"};
    juce::TextButton setDefaultButton{"SET AS DEFAULT"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SavePresetDialog)
};
