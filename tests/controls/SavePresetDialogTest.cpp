#include "tests/controls/PresetBarRig.h"
#include "plugin/GainAudioProcessor.h"
#include "support/MessageWaits.h"
#include "presets/NativePath.h"
#include "support/ForeignFolderLock.h"
#include "support/ForeignPreferencesSave.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

using namespace preset_bar_test;

namespace
{
const juce::String openQuote(juce::CharPointer_UTF8("\xe2\x80\x9c"));
const juce::String closeQuote(juce::CharPointer_UTF8("\xe2\x80\x9d"));

class SavePresetDialogTest : public ::testing::Test, protected PresetBarRig
{
protected:
    // A dialog still open at the end goes with the editor; its modal callback deletes it from the queue.
    ~SavePresetDialogTest() override
    {
        editor.reset();
        runPosted();
    }

    // Delivers what a click or a key posted, and from there the end of the modal state a close posts, which
    // runs the modal callback.
    static bool runPosted() { return messages::flushPosted(2); }

    // Opens the editor and the save dialog, as a click on the save button does.
    SavePresetDialog& openDialog()
    {
        if (editor == nullptr)
            open();
        bar().getSaveButton().triggerClick();
        runPosted();
        dialog = editor->findDialog();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }

    void type(const juce::String& text)
    {
        dialog->getNameEditor().setText(text, true);
        runPosted();
    }

    // Keys as the focused component gets them: the name field while entering, the dialog while confirming.
    void press(int keyCode)
    {
        const juce::KeyPress key(keyCode);
        if (dialog->getConfirmMode() == SavePresetDialog::entering)
            dialog->getNameEditor().keyPressed(key);
        else
            dialog->keyPressed(key);
        runPosted();
    }

    // True once the modal state has ended and the modal callback has deleted the dialog; false if that has not
    // happened within the limit.
    bool dialogClosed()
    {
        return messages::runUntil(
            [this]
            { return dialog == nullptr && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    }

    bool stillOpen() { return dialog != nullptr && dialog->isCurrentlyModal(false); }

    // A key as the system delivers it: to the component with keyboard focus first, then up its parents until one
    // takes it.
    void pressOn(juce::Component& focused, int keyCode)
    {
        const juce::KeyPress key(keyCode);
        for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
            if (c->keyPressed(key))
                break;
        runPosted();
    }

    // SET AS DEFAULT, pressed again for as long as the dialog says the default is still on its way, as a user
    // would: a busy machine may take longer than the dialog's own short wait. Each press that keeps the dialog open
    // says why; the default is in the file once it closes.
    void setAsDefaultUntilClosed()
    {
        for (int tries = 0; tries < 20; ++tries)
        {
            // A default still on its way when an earlier press left the dialog open closes it by itself.
            if (!stillOpen())
                return;
            dialog->getSetDefaultButton().triggerClick();
            runPosted();
            if (dialog != nullptr && dialog->getConfirmMode() == SavePresetDialog::confirmingSetDefault)
                press(juce::KeyPress::returnKey);
            if (!stillOpen())
                return;
            EXPECT_TRUE(dialog->getFailureText().contains("still being stored")) << dialog->getFailureText();
            ASSERT_TRUE(presets_test::preferencesWritten());
        }
        ADD_FAILURE() << "the dialog stayed open";
    }

    juce::File userFile(const juce::String& name) { return folders.userPresets().getChildFile(name + ".xml"); }

    juce::Component::SafePointer<SavePresetDialog> dialog;
};
} // namespace

TEST_F(SavePresetDialogTest, OpensModalOverTheWholeEditorWithThePanelCentred)
{
    auto& shown = openDialog();

    EXPECT_TRUE(shown.isCurrentlyModal(false));
    EXPECT_EQ(shown.getBounds(), editor->getLocalBounds());
    EXPECT_EQ(shown.getPanelBounds(), juce::Rectangle<int>(190, 61, 320, 236));
    EXPECT_EQ(editor->getIndexOfChildComponent(&shown), editor->getNumChildComponents() - 1);

    EXPECT_EQ(shown.getTitle(), "SAVE PRESET");
    EXPECT_EQ(shown.getNameEditor().getBounds(), juce::Rectangle<int>(218, 133, 264, 32));
    EXPECT_EQ(shown.getSaveButton().getBounds(), juce::Rectangle<int>(250, 183, 92, 34));
    EXPECT_EQ(shown.getCancelButton().getBounds(), juce::Rectangle<int>(358, 183, 92, 34));
    EXPECT_EQ(shown.getSetDefaultButton().getBounds(), juce::Rectangle<int>(280, 227, 140, 22));
    EXPECT_EQ(shown.getSaveButton().getButtonText(), "SAVE");
    EXPECT_EQ(shown.getCancelButton().getButtonText(), "CANCEL");
    EXPECT_EQ(shown.getSetDefaultButton().getButtonText(), "SET AS DEFAULT");
    EXPECT_TRUE(shown.getSetDefaultButton().getTooltip().startsWith("Saves under the name above"));
}

TEST_F(SavePresetDialogTest, SavingANewNameWritesItLoadsItAndCloses)
{
    openDialog();
    processor.moveParameter("buzz", 77.0f);
    type("  My Sound  ");
    press(juce::KeyPress::returnKey);

    EXPECT_TRUE(dialogClosed());
    EXPECT_TRUE(userFile("My Sound").existsAsFile());
    EXPECT_EQ(manager->getCurrentPresetName(), "My Sound");
    EXPECT_EQ(pillText(), "My Sound");
    EXPECT_EQ(manager->getPresetValue("buzz"), std::optional<float>(77.0f));
}

TEST_F(SavePresetDialogTest, ABlankNameDoesNothingAndEscapeClosesWithoutSaving)
{
    openDialog();
    type("   ");
    dialog->getSaveButton().triggerClick();
    runPosted();
    EXPECT_TRUE(stillOpen());
    EXPECT_TRUE(dialog->getFailureText().isEmpty());

    type("Never");
    press(juce::KeyPress::escapeKey);
    EXPECT_TRUE(dialogClosed());
    EXPECT_FALSE(userFile("Never").exists());

    openDialog();
    type("Never");
    dialog->getCancelButton().triggerClick();
    runPosted();
    EXPECT_TRUE(dialogClosed());
    EXPECT_FALSE(userFile("Never").exists());
}

TEST_F(SavePresetDialogTest, AnExistingUserPresetAsksBeforeItIsReplaced)
{
    user("Bass.xml", "5");
    openDialog();
    const auto bassBefore = userFile("Bass").loadFileAsString();
    processor.moveParameter("buzz", 66.0f);

    type("bass");
    press(juce::KeyPress::returnKey);
    ASSERT_TRUE(stillOpen());
    EXPECT_EQ(dialog->getConfirmMode(), SavePresetDialog::confirmingSave);
    EXPECT_EQ(dialog->getTitle(), "REPLACE PRESET?");
    EXPECT_EQ(dialog->getConfirmationText(),
              openQuote + "bass" + closeQuote + " already exists. Replace it with the current settings?");
    EXPECT_FALSE(dialog->getNameEditor().isVisible());
    EXPECT_FALSE(dialog->getSetDefaultButton().isVisible());
    EXPECT_EQ(dialog->getSaveButton().getButtonText(), "REPLACE");
    EXPECT_EQ(dialog->getCancelButton().getButtonText(), "BACK");

    // Escape goes back with the name still typed; nothing was written.
    press(juce::KeyPress::escapeKey);
    ASSERT_TRUE(stillOpen());
    EXPECT_EQ(dialog->getConfirmMode(), SavePresetDialog::entering);
    EXPECT_EQ(dialog->getNameEditor().getText(), "bass");
    EXPECT_TRUE(dialog->getNameEditor().isVisible());
    EXPECT_EQ(dialog->getSaveButton().getButtonText(), "SAVE");
    EXPECT_EQ(dialog->getCancelButton().getButtonText(), "CANCEL");
    EXPECT_EQ(userFile("Bass").loadFileAsString(), bassBefore);

    // Return, then Return again, replaces it in its own file.
    press(juce::KeyPress::returnKey);
    press(juce::KeyPress::returnKey);
    EXPECT_TRUE(dialogClosed());
    EXPECT_EQ(folders.userPresets().findChildFiles(juce::File::findFiles, true).size(), 1);
    const auto xml = juce::parseXML(userFile("Bass"));
    ASSERT_NE(xml, nullptr);
    EXPECT_DOUBLE_EQ(xml->getChildByAttribute("id", "buzz")->getDoubleAttribute("value"), 66.0);
}

TEST_F(SavePresetDialogTest, AFactoryPresetIsShadowedByTheUsersVersion)
{
    factory("Warm.xml", "9");
    openDialog();

    type("Warm");
    dialog->getSaveButton().triggerClick();
    runPosted();
    ASSERT_EQ(dialog->getConfirmMode(), SavePresetDialog::confirmingSave);
    EXPECT_EQ(dialog->getClashKind(), PresetManager::NameClash::factoryPreset);
    EXPECT_EQ(dialog->getConfirmationText(),
              openQuote + "Warm" + closeQuote + " is a factory preset. Your version will take its place in the list.");

    dialog->getSaveButton().triggerClick();
    runPosted();
    EXPECT_TRUE(dialogClosed());
    ASSERT_EQ(manager->getPresets().size(), 1u);
    EXPECT_FALSE(manager->getPresets()[0].isFactory);
    EXPECT_EQ(manager->getCurrentPresetName(), "Warm");
    EXPECT_TRUE(folders.factoryPresets().getChildFile("Warm.xml").existsAsFile());
}

TEST_F(SavePresetDialogTest, TheConfirmationShowsTheNameAsItWillBeSaved)
{
    user("Bass.xml");
    openDialog();

    type(juce::String(juce::CharPointer_UTF8("B/a\xc3\xa9s:s!")));
    press(juce::KeyPress::returnKey);

    ASSERT_EQ(dialog->getConfirmMode(), SavePresetDialog::confirmingSave);
    EXPECT_EQ(dialog->getPendingName(), "Bass");
    EXPECT_TRUE(dialog->getConfirmationText().startsWith(openQuote + "Bass" + closeQuote));
    EXPECT_EQ(dialog->getNameEditor().getText(), juce::String(juce::CharPointer_UTF8("B/a\xc3\xa9s:s!")));
}

TEST_F(SavePresetDialogTest, ANameOfOnlyInvalidCharactersSavesNothingAndSaysWhy)
{
    user("Keep.xml");
    open();
    manager->loadPresetByName("Keep");
    openDialog();

    type(juce::String(juce::CharPointer_UTF8("/// \xc3\xa9\xc3\xa8 ...")));
    press(juce::KeyPress::returnKey);
    EXPECT_TRUE(stillOpen());
    EXPECT_EQ(dialog->getConfirmMode(), SavePresetDialog::entering);
    EXPECT_TRUE(dialog->getFailureText().contains("letters, digits"));

    dialog->getSetDefaultButton().triggerClick();
    runPosted();
    EXPECT_TRUE(stillOpen());
    EXPECT_TRUE(dialog->getFailureText().contains("letters, digits"));

    // Typing again clears the complaint.
    type("Keep2");
    EXPECT_TRUE(dialog->getFailureText().isEmpty());

    EXPECT_EQ(folders.userPresets().findChildFiles(juce::File::findFiles, true).size(), 1);
    EXPECT_EQ(storedDefaultPreset(), "");
}

TEST_F(SavePresetDialogTest, SetAsDefaultWithANewNameSavesItAndStoresIt)
{
    openDialog();
    type("Fresh");
    dialog->getSetDefaultButton().triggerClick();
    runPosted();

    EXPECT_TRUE(dialogClosed());
    EXPECT_TRUE(userFile("Fresh").existsAsFile());
    EXPECT_EQ(manager->getCurrentPresetName(), "Fresh");
    EXPECT_EQ(storedDefaultPreset(), "Fresh");
}

TEST_F(SavePresetDialogTest, SetAsDefaultWithTheFieldEmptyPointsAtThePresetLoaded)
{
    user("Loaded.xml");
    open();
    manager->loadPresetByName("Loaded");
    const auto before = userFile("Loaded").getLastModificationTime();

    openDialog();
    dialog->setDefaultClicked();
    EXPECT_TRUE(dialogClosed());
    EXPECT_EQ(storedDefaultPreset(), "Loaded");
    EXPECT_EQ(userFile("Loaded").getLastModificationTime(), before);
}

TEST_F(SavePresetDialogTest, SetAsDefaultWithNothingLoadedAndNoNameSaysSo)
{
    openDialog();
    dialog->setDefaultClicked();

    EXPECT_TRUE(stillOpen());
    EXPECT_TRUE(dialog->getFailureText().contains("No preset is loaded"));
    EXPECT_EQ(storedDefaultPreset(), "");
}

TEST_F(SavePresetDialogTest, SetAsDefaultWhileAnotherProcessSavesSaysWhatTheFileThenHolds)
{
    user("Loaded.xml");
    user("Other.xml");
    open();
    const auto settings = WumpPrefs::getPreferencesFile();
    ASSERT_TRUE(settings.getParentDirectory().createDirectory());

    // With nobody else at the file, it is in the file when the dialog closes, a moment later.
    manager->loadPresetByName("Other");
    openDialog();
    const auto quiet = std::chrono::steady_clock::now();
    dialog->setDefaultClicked();
    const auto tookQuiet = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - quiet).count();
    std::printf("[ measure  ] SET AS DEFAULT with nobody else at the file: %.1f ms\n", tookQuiet);
    // Its own wait is capped well below a quarter of a second; the bound here is what no wait for the file may
    // reach even on two busy cores under sanitizers.
    EXPECT_LT(tookQuiet, 1000.0);
    EXPECT_TRUE(dialogClosed());
    EXPECT_EQ(storedDefaultPreset(), "Other");
    manager->loadPresetByName("Loaded");

    // Another host has read the preferences and holds the lock while its save is under way.
    ForeignPreferencesSave other(settings);
    ASSERT_TRUE(other.isUnderWay());
    openDialog();
    const auto started = std::chrono::steady_clock::now();
    dialog->setDefaultClicked();
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("[ measure  ] SET AS DEFAULT while another process saves: %.1f ms\n", took);
    // Never a wait for the other process, which holds the lock until it is released below.
    EXPECT_LT(took, 1000.0);

    // Called stored only if it is; otherwise the dialog says when it will be, and it is then.
    runPosted();
    const bool calledStored = dialog == nullptr;
    if (calledStored)
        EXPECT_EQ(storedDefaultPreset(), "Loaded");
    else
        EXPECT_TRUE(dialog->getFailureText().contains("as soon as")) << dialog->getFailureText();
    other.release();
    EXPECT_TRUE(messages::runUntil(
        [&]
        {
            const auto xml = juce::parseXML(settings);
            return xml != nullptr && xml->getChildByAttribute("name", ForeignPreferencesSave::key) != nullptr &&
                   storedDefaultPreset() == "Loaded";
        }))
        << settings.loadFileAsString();
}

TEST_F(SavePresetDialogTest, SetAsDefaultOnATakenNameConfirmsFirst)
{
    user("Taken.xml", "3");
    openDialog();
    type("Taken");
    dialog->setDefaultClicked();

    ASSERT_EQ(dialog->getConfirmMode(), SavePresetDialog::confirmingSetDefault);
    EXPECT_EQ(storedDefaultPreset(), "");

    dialog->commit();
    EXPECT_TRUE(dialogClosed());
    EXPECT_EQ(storedDefaultPreset(), "Taken");
}

TEST_F(SavePresetDialogTest, AFailedSaveKeepsTheDialogOpenAndEveryPresetIntact)
{
    user("Mine.xml", "34");
    open();
    manager->loadPresetByName("Mine");
    openDialog();
    const auto mineBefore = userFile("Mine").loadFileAsString();

    // The user folder is replaced by a plain file: nothing can be written there any more.
    const auto kept = folders.user().getChildFile("kept");
    ASSERT_TRUE(folders.userPresets().moveFileTo(kept));
    writeText(folders.userPresets(), "in the way");

    type("Brand New");
    press(juce::KeyPress::returnKey);
    ASSERT_TRUE(stillOpen());
    EXPECT_EQ(dialog->getConfirmMode(), SavePresetDialog::entering);
    EXPECT_TRUE(dialog->getFailureText().contains("Nothing was saved"));
    EXPECT_EQ(dialog->getNameEditor().getText(), "Brand New");

    dialog->getSetDefaultButton().triggerClick();
    runPosted();
    EXPECT_TRUE(stillOpen());
    EXPECT_TRUE(dialog->getFailureText().contains("Nothing was saved"));
    EXPECT_EQ(storedDefaultPreset(), "");

    EXPECT_EQ(manager->getCurrentPresetName(), "Mine");
    EXPECT_EQ(kept.getChildFile("Mine.xml").loadFileAsString(), mineBefore);
}

TEST_F(SavePresetDialogTest, AFailedReplaceStaysOnTheConfirmationAndKeepsTheOldFile)
{
    user("Mine.xml", "34");
    openDialog();
    type("Mine");
    press(juce::KeyPress::returnKey);
    ASSERT_EQ(dialog->getConfirmMode(), SavePresetDialog::confirmingSave);

    // Between the question and the answer the file turns into something that cannot be replaced.
    ASSERT_TRUE(userFile("Mine").deleteFile());
    ASSERT_TRUE(userFile("Mine").getChildFile("blocker").createDirectory());
    press(juce::KeyPress::returnKey);

    EXPECT_TRUE(stillOpen());
    EXPECT_EQ(dialog->getConfirmMode(), SavePresetDialog::confirmingSave);
    EXPECT_TRUE(dialog->getFailureText().contains("Nothing was saved"));
    EXPECT_TRUE(userFile("Mine").getChildFile("blocker").isDirectory());

    // BACK clears the complaint.
    press(juce::KeyPress::escapeKey);
    EXPECT_TRUE(dialog->getFailureText().isEmpty());
}

TEST_F(SavePresetDialogTest, AReadOnlyPresetIsNotReplacedAndTheDialogSaysWhy)
{
    const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                          std::filesystem::perms::others_read;
    const auto protect = [&](const juce::File& file)
    { std::filesystem::permissions(std::filesystem::path(file.getFullPathName().toStdString()), readOnly); };
    const auto said = openQuote + "Kick" + closeQuote + " is read-only and stays as it is. Save under another name.";

    // How the name is given, and whether the file is made read-only before the name is typed or between the
    // "already exists" question and its answer.
    struct Case
    {
        const char* what;
        bool setAsDefault;
        bool protectedAfterTheQuestion;
    };
    const Case cases[] = {
        {"SAVE", false, false},
        {"SET AS DEFAULT", true, false},
        {"REPLACE after the question", false, true},
    };
    float buzz = 60.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folders.userPresets().deleteRecursively();
        user("Drums/Kick.xml", "5");
        const auto file = folders.userPresets().getChildFile("Drums/Kick.xml");
        if (!c.protectedAfterTheQuestion)
            protect(file);
        const auto before = presets_test::fileBytes(file);
        openDialog();
        processor.moveParameter("buzz", ++buzz);

        type("Kick");
        if (c.setAsDefault)
        {
            dialog->getSetDefaultButton().triggerClick();
            runPosted();
        }
        else
        {
            press(juce::KeyPress::returnKey);
        }
        if (c.protectedAfterTheQuestion)
        {
            ASSERT_EQ(dialog->getConfirmMode(), SavePresetDialog::confirmingSave);
            protect(file);
            press(juce::KeyPress::returnKey);
        }

        ASSERT_TRUE(stillOpen());
        EXPECT_EQ(dialog->getFailureText(), said);
        EXPECT_FALSE(dialog->getConfirmationText().contains("Replace it"));
        // Nothing more makes it replace the file.
        press(juce::KeyPress::returnKey);
        EXPECT_EQ(presets_test::fileBytes(file), before);
        EXPECT_EQ(std::filesystem::status(nativePathOf(file)).permissions(), readOnly);
        EXPECT_EQ(folders.userPresets().findChildFiles(juce::File::findFiles, true).size(), 1);
        EXPECT_NE(storedDefaultPreset(), "Kick");
        EXPECT_TRUE(manager->isModified());

        editor.reset();
        runPosted();
        EXPECT_TRUE(dialogClosed());
    }
}

TEST_F(SavePresetDialogTest, TheEditorClosingWhileTheDialogIsOpenEndsItWithoutTouchingTheEditor)
{
    user("Bass.xml");
    openDialog();
    type("Late");
    int changes = 0;

    editor.reset();
    manager->onPresetChanged = [&] { ++changes; };

    // The dialog is out of the editor and no longer modal; were anything to press SAVE now, the bar is gone
    // and nothing is saved.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getParentComponent(), nullptr);
    EXPECT_FALSE(dialog->isCurrentlyModal(false));
    dialog->commit();
    EXPECT_FALSE(userFile("Late").exists());
    EXPECT_EQ(changes, 0);

    // The modal callback then deletes it.
    EXPECT_TRUE(dialogClosed());
}

TEST_F(SavePresetDialogTest, FocusIsRetriedAtMostTenTimes)
{
    // Off screen the name field can never take focus.
    openDialog();
    EXPECT_TRUE(dialog->isRetryingFocus());
    EXPECT_TRUE(messages::runUntil([this] { return !dialog->isRetryingFocus(); }));
    EXPECT_EQ(dialog->getFocusTries(), SavePresetDialog::maxFocusTries + 1);

    // Confirming stops the retries at once.
    user("Bass.xml");
    dialog->focusNameField();
    type("Bass");
    press(juce::KeyPress::returnKey);
    ASSERT_EQ(dialog->getConfirmMode(), SavePresetDialog::confirmingSave);
    const auto triesWhenConfirming = dialog->getFocusTries();
    EXPECT_TRUE(messages::runUntil([this] { return !dialog->isRetryingFocus(); }));
    EXPECT_EQ(dialog->getFocusTries(), triesWhenConfirming);
}

TEST_F(SavePresetDialogTest, SetAsDefaultOnANameTypedInAnotherCaseStoresThePresetSaved)
{
    user("Bass.xml", "3");
    user("Lead.xml", "4");
    open();
    manager->loadPresetByName("Lead");

    openDialog();
    type("bass");
    dialog->setDefaultClicked();
    ASSERT_EQ(dialog->getConfirmMode(), SavePresetDialog::confirmingSetDefault);
    dialog->commit();

    EXPECT_TRUE(dialogClosed());
    EXPECT_EQ(storedDefaultPreset(), "Bass");
}

TEST_F(SavePresetDialogTest, SetAsDefaultOnEitherOfTwoPresetsOfOneNameOpensThatOneInANewInstance)
{
    user("Drums/Kick.xml", "5");
    user("Old/Kick.xml", "6");
    user("Lead.xml", "7");
    const auto drums = folders.userPresets().getChildFile("Drums/Kick.xml");
    const auto old = folders.userPresets().getChildFile("Old/Kick.xml");

    // The Kick loaded when SET AS DEFAULT is pressed, in turn, with the field left empty or "Kick" typed (which
    // saves the loaded Kick into its own file first).
    struct Case
    {
        const juce::File& file;
        float wump;
        const char* typed;
    };
    const Case cases[] = {{old, 6.0f, ""}, {drums, 5.0f, ""}, {old, 6.0f, "Kick"}, {drums, 5.0f, "Kick"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.getFullPathName() + ", typed \"" + c.typed + "\"");
        editor.reset();
        runPosted();
        open();
        ASSERT_TRUE(manager->loadPresetFile(c.file));

        openDialog();
        type(c.typed);
        setAsDefaultUntilClosed();
        ASSERT_TRUE(dialogClosed());
        EXPECT_EQ(storedDefaultPreset(), "Kick");

        GainAudioProcessor newInstance;
        EXPECT_EQ(newInstance.presetManager->getCurrentFile().getFullPathName(), c.file.getFullPathName());
        EXPECT_EQ(newInstance.apvts.getRawParameterValue("wump")->load(), c.wump);
    }
}

TEST_F(SavePresetDialogTest, ASaveUnderANameThatDiffersOnlyInCaseMakesTheSavedPresetCurrent)
{
    // Where a preset of that name already lies, the name typed, and the name the list then shows for it.
    struct Case
    {
        const char* existing;
        bool isFactory;
        const char* typed;
        const char* listed;
    };
    const Case cases[] = {
        {"Air Lift.xml", false, "air lift", "Air Lift"},
        {"Pads/Air Lift.xml", false, "AIR LIFT", "Air Lift"},
        {"Air Lift.xml", true, "air lift", "air lift"}, // the user's version shadows the factory preset
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.existing + juce::String(c.isFactory ? " (factory)" : "") + ", typed " + c.typed);
        folders.userPresets().deleteRecursively();
        folders.factoryPresets().deleteRecursively();
        editor.reset();
        runPosted();
        if (c.isFactory)
            factory(c.existing, "3");
        else
            user(c.existing, "3");
        user("Lead.xml", "4");
        open();
        manager->loadPresetByName("Lead");
        processor.moveParameter("buzz", 55.0f);

        openDialog();
        type(c.typed);
        press(juce::KeyPress::returnKey);
        ASSERT_TRUE(stillOpen());
        ASSERT_NE(dialog->getConfirmMode(), SavePresetDialog::entering);
        press(juce::KeyPress::returnKey);
        EXPECT_TRUE(dialogClosed());

        EXPECT_EQ(manager->getCurrentPresetName(), c.listed);
        EXPECT_FALSE(manager->isModified());
        EXPECT_EQ(pillText(), c.listed);
        EXPECT_EQ(manager->getPresetValue("buzz"), std::optional<float>(55.0f));

        // One user file for the name, whatever its case.
        int files = 0;
        for (const auto& f : folders.userPresets().findChildFiles(juce::File::findFiles, true, "*.xml"))
            if (f.getFileNameWithoutExtension().equalsIgnoreCase(c.typed))
                ++files;
        EXPECT_EQ(files, 1);
    }
}

TEST_F(SavePresetDialogTest, TheNameFieldStopsAtTheLongestNameThatCanBeSavedAndSaysSo)
{
    // A preset's file name is its name and ".xml", and a file name holds at most 255 bytes.
    constexpr int longest = PresetManager::maxPresetNameLength;
    openDialog();

    type(juce::String::repeatedString("a", longest - 1));
    EXPECT_EQ(dialog->getNameEditor().getText().length(), longest - 1);
    EXPECT_TRUE(dialog->getFailureText().isEmpty());

    dialog->getNameEditor().insertTextAtCaret(juce::String::repeatedString("b", 40));
    runPosted();
    const auto typed = dialog->getNameEditor().getText();
    EXPECT_EQ(typed.length(), longest);
    EXPECT_TRUE(dialog->getFailureText().isNotEmpty());

    press(juce::KeyPress::returnKey);
    EXPECT_TRUE(dialogClosed());
    EXPECT_TRUE(userFile(typed).existsAsFile());
}

TEST_F(SavePresetDialogTest, SetAsDefaultWhileAnotherProcessHoldsTheFileClosesOnceItIsStoredWithoutAnotherPress)
{
    user("Loaded.xml");
    open();
    const auto settings = WumpPrefs::getPreferencesFile();
    ASSERT_TRUE(settings.getParentDirectory().createDirectory());
    manager->loadPresetByName("Loaded");

    ForeignFolderLock other(settings.getParentDirectory(), ForeignFolderLock::Where::childProcess);
    ASSERT_TRUE(other.isHeld());
    openDialog();
    for (int press = 1; press <= 3; ++press)
    {
        SCOPED_TRACE(press);
        dialog->getSetDefaultButton().triggerClick();
        runPosted();
        // The other process keeps the lock all along: the default cannot be in the file, so the dialog stays.
        ASSERT_TRUE(stillOpen());
        EXPECT_TRUE(dialog->getFailureText().contains("as soon as")) << dialog->getFailureText();
        EXPECT_EQ(storedDefaultPreset(), "");
    }

    // Once it lets go the default arrives, and the dialog, which watched it, closes by itself: it is in the file
    // by then.
    EXPECT_TRUE(dialog->isWatchingDefault());
    other.release();
    EXPECT_TRUE(dialogClosed());
    EXPECT_EQ(storedDefaultPreset(), "Loaded");
}

TEST_F(SavePresetDialogTest, SetAsDefaultWhileReadsFailForAMomentSaysItIsStillBeingStoredAndItArrives)
{
    user("Loaded.xml");
    open();
    ASSERT_TRUE(WumpPrefs::getPreferencesFile().getParentDirectory().createDirectory());
    manager->loadPresetByName("Loaded");
    openDialog();
    {
        const PreferencesFile::ScopedReadFailureForTesting failing(EIO);
        dialog->getSetDefaultButton().triggerClick();
        runPosted();
        ASSERT_TRUE(stillOpen());
        EXPECT_TRUE(dialog->getFailureText().contains("still being stored")) << dialog->getFailureText();
    }
    // It arrives, and the dialog closes by itself.
    EXPECT_TRUE(dialogClosed());
    EXPECT_EQ(storedDefaultPreset(), "Loaded");
}

TEST_F(SavePresetDialogTest, EscapeClosesTheDialogAfterAButtonKeptItOpen)
{
    user("Loaded.xml");
    open();
    const auto settings = WumpPrefs::getPreferencesFile();
    ASSERT_TRUE(settings.getParentDirectory().createDirectory());
    manager->loadPresetByName("Loaded");

    // SAVE with the field empty, and SET AS DEFAULT while another process holds the settings file: each keeps the
    // dialog open, with the focus on the button clicked.
    const struct
    {
        const char* what;
        std::function<juce::Button&()> click;
    } cases[] = {{"SAVE with no name", [&]() -> juce::Button& { return dialog->getSaveButton(); }},
                 {"SET AS DEFAULT while the file is held", [&]() -> juce::Button& { return dialog->getSetDefaultButton(); }}};
    ForeignFolderLock other(settings.getParentDirectory(), ForeignFolderLock::Where::childProcess);
    ASSERT_TRUE(other.isHeld());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        openDialog();
        auto& button = c.click();
        button.triggerClick();
        runPosted();
        ASSERT_TRUE(stillOpen());
        pressOn(button, juce::KeyPress::escapeKey);
        EXPECT_TRUE(dialogClosed());
    }
}
