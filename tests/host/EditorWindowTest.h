#pragma once

// A real-window test of the whole editor: temporary application-data folders, a processor and its editor at scale 1,
// made at the start of SetUp and let go, newest first, at the end of TearDown.
#include "RealWindowTest.h"
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "support/MessageWaits.h"
#include "support/TemporaryAppData.h"

#include <memory>

class EditorWindowTest : public RealWindowTest
{
protected:
    // False, and nothing made, where no screen can be opened (the test is then skipped, or failed where a screen is
    // required). The editor is not shown yet: each suite puts it where it wants it.
    bool makeProcessorAndEditor()
    {
        skipWithoutScreen();
        if (IsSkipped())
            return false;
        folders = std::make_unique<TemporaryAppData>();
        processor = std::make_unique<GainAudioProcessor>();
        editor = std::make_unique<GainAudioProcessorEditor>(*processor);
        editor->setEditorScale(1.0f);
        return true;
    }

    // Opens the advanced panel, its animation finished by hand rather than by time, and shows the editor at (40, 40),
    // once painted: the dial takes the mouse only then.
    void showWithPanelOpen()
    {
        editor->setAdvancedOpen(true);
        editor->stepAdvancedAnimation(100.0f);
        show(*editor, {40, 40});
        ASSERT_TRUE(messages::runUntil([this] { return !editor->getDialInput().dialHitArea.isEmpty(); }));
        messages::flushPosted(3);
    }

    void releaseProcessorAndEditor()
    {
        editor.reset();
        processor.reset();
        folders.reset();
    }

public:
    // Open to the cases' tables too, which reach the controls through the fixture.
    std::unique_ptr<TemporaryAppData> folders;
    std::unique_ptr<GainAudioProcessor> processor;
    std::unique_ptr<GainAudioProcessorEditor> editor;
};
