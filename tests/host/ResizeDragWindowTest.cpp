// A drag of the resize grip in a window on an X server. While the window is being resized the cached pictures
// of the knobs, the glass over the panel and the dial stand in, stretched, instead of being made again at every
// intermediate size; once the size rests they are all made again for it, a few per paint, and none stands in.
#include "RealWindowTest.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/TemporaryAppData.h"
#include "controls/ScreenGlass.h"
#include "controls/WumpKnob.h"
#include "editor/GainAudioProcessorEditor.h"
#include "gui/RebuildGate.h"
#include "plugin/GainAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
class ResizeDragWindow : public RealWindowTest
{
public:
    void SetUp() override
    {
        skipWithoutScreen();
        if (IsSkipped())
            return;

        RebuildGate::reset();
        parkPointer(); // a knob under the pointer would remake its picture as it is hovered
        // Time stands still unless the test moves it: the drag's quarter second lasts as long as the test needs.
        clock = std::make_unique<ManualAnimationClock>();
        folders = std::make_unique<TemporaryAppData>();
        processor = std::make_unique<GainAudioProcessor>();
        editor = std::make_unique<GainAudioProcessorEditor>(*processor); // the panel opens by default
        editor->setEditorScale(1.0f);
        show(*editor, {40, 40});
        ASSERT_TRUE(messages::runUntil([this] { return everyPictureMade(); }));
        messages::flushPosted(3);
    }

    void TearDown() override
    {
        messages::flushPosted(3);
        editor.reset();
        processor.reset();
        folders.reset();
        clock.reset();
        RebuildGate::reset();
    }

    std::vector<WumpKnob*> shownKnobs() const
    {
        std::vector<WumpKnob*> shown;
        for (int i = 0; i < EditorLayout::numKnobs; ++i)
            if (auto* knob = editor->getKnob(i); knob != nullptr && knob->isVisible())
                shown.push_back(knob);
        return shown;
    }

    bool everyPictureMade() const
    {
        for (auto* knob : shownKnobs())
            if (knob->getPicture().getImage().isNull())
                return false;
        return editor->getScreenGlass()->getCache().isValid() &&
               editor->getPainter().getDialLayer().getImage().isValid();
    }

    std::vector<int> knobRebuilds() const
    {
        std::vector<int> counts;
        for (auto* knob : shownKnobs())
            counts.push_back(knob->getPicture().getRebuilds());
        return counts;
    }

    std::unique_ptr<ManualAnimationClock> clock;
    std::unique_ptr<TemporaryAppData> folders;
    std::unique_ptr<GainAudioProcessor> processor;
    std::unique_ptr<GainAudioProcessorEditor> editor;
};
} // namespace

TEST_F(ResizeDragWindow, PicturesStandInWhileTheDragRunsAndAreAllMadeAgainWhenItRests)
{
    const auto before = knobRebuilds();
    const int dialBefore = editor->getPainter().getDialLayer().getRebuilds();
    const auto standInsBefore = RebuildGate::standIns();

    editor->resizeFromGrip(editor->getHeight() * 3 / 2);
    ASSERT_NEAR(editor->getScale(), 1.5f, 0.01f);
    EXPECT_TRUE(RebuildGate::isHeld());
    // The window paints at its new size with what it has.
    ASSERT_TRUE(messages::runUntil([&] { return RebuildGate::standIns() > standInsBefore + 8; }));
    messages::flushPosted(3);
    EXPECT_EQ(knobRebuilds(), before);
    EXPECT_EQ(editor->getPainter().getDialLayer().getRebuilds(), dialBefore);
    EXPECT_FLOAT_EQ(editor->getScreenGlass()->getImageScale(), 1.0f);

    // The drag has rested: every picture is made for the new size, and then nothing stands in any more.
    clock->advance(300);
    const auto madeAgain = [&]
    {
        const auto now = knobRebuilds();
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] <= before[i])
                return false;
        return editor->getPainter().getDialLayer().getRebuilds() > dialBefore &&
               editor->getScreenGlass()->getImageScale() == 1.5f;
    };
    // A few are made per paint, paced by a budget that refills in real time with what each rebuild cost: a slow
    // machine takes longer over them, in proportion, so the limit is far beyond any machine's need.
    ASSERT_TRUE(messages::runUntil(madeAgain, 120000));
    const auto settled = RebuildGate::standIns();
    editor->repaint();
    messages::flushPosted(3);
    EXPECT_EQ(RebuildGate::standIns(), settled);
    EXPECT_EQ(knobRebuilds().size(), before.size());
}
