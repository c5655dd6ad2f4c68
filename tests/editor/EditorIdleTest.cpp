// An open editor with nothing to show costs nothing: once it has settled (no audio, no mouse, no animation
// running), its timer keeps ticking but neither the editor nor any child asks for a repaint.
#include "editor/GainAudioProcessorEditor.h"

#include "controls/HoverableButton.h"
#include "controls/WumpKnob.h"
#include "plugin/GainAudioProcessor.h"
#include "support/ManualAnimationClock.h"
#include "support/RepaintRecorder.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The step each control's own 16 ms timer takes, for every control in the tree whose timer would fire now: a
// button's runs only while it repaints, and a knob's does nothing once its hover, press and glide stand still.
void stepIdleControlTimers(juce::Component& component)
{
    if (auto* knob = dynamic_cast<WumpKnob*>(&component))
        knob->advanceAnimations();
    else if (auto* button = dynamic_cast<HoverableButton*>(&component); button != nullptr && button->isRepainting())
        button->step();

    for (auto* child : component.getChildren())
        stepIdleControlTimers(*child);
}

struct IdleCase
{
    bool panelOpen;
    bool effects;
    float scale;
    bool silentAudio; // a host with its transport stopped still calls the processor, with silence
};

class EditorIdle : public ::testing::TestWithParam<IdleCase>
{
protected:
    TemporaryAppData folders;
    ManualAnimationClock clock;
};
} // namespace

TEST_P(EditorIdle, ASettledEditorAsksForNoRepaint)
{
    const auto param = GetParam();
    GainAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    processor.vfxEnabled = param.effects;
    GainAudioProcessorEditor editor(processor);
    editor.setEditorScale(param.scale);
    editor.setAdvancedOpen(param.panelOpen);
    RepaintRecorder window(editor);
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    // Every round is 16 ms of the clock, one tick of the editor and one step of every control's timer, however
    // long the machine takes over it (the real timers may fire in between too, with no time passed).
    window.eachFrame = [&]
    {
        clock.advance(16);
        if (param.silentAudio)
        {
            block.clear();
            processor.processBlock(block, midi);
        }
        editor.timerCallback();
        stepIdleControlTimers(editor);
    };

    // Opening animations and the output level's fall from full run out: settled once 15 rounds in a row have
    // asked for nothing.
    window.runFrames(60);
    for (int quiet = 0, round = 0; quiet < 15 && round < 600; ++round)
    {
        window.peer().requests.clear();
        window.runFrames(1);
        quiet = window.peer().requests.empty() ? quiet + 1 : 0;
    }
    ASSERT_GT(window.peer().paints, 0);
    window.peer().requests.clear();

    window.runFrames(90);
    EXPECT_TRUE(window.peer().requests.empty()) << window.peer().requests.size() << " requests:\n"
                                                << window.describeRequests();

    // The recorder does see what changes: a macro move repaints the dial at once.
    auto* wump = processor.apvts.getParameter("wump");
    wump->setValueNotifyingHost(0.75f);
    window.runFrames(3);
    EXPECT_FALSE(window.peer().requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Editor, EditorIdle,
                         ::testing::Values(IdleCase{true, true, 1.0f, false}, IdleCase{false, true, 1.0f, true},
                                           IdleCase{true, false, 1.0f, true}, IdleCase{true, true, 2.5f, false}),
                         [](const auto& info)
                         {
                             const auto& c = info.param;
                             return std::string(c.panelOpen ? "PanelOpen" : "PanelClosed") +
                                    (c.effects ? "EffectsOn" : "EffectsOff") + "Scale" +
                                    std::to_string((int)(c.scale * 10)) + (c.silentAudio ? "Silence" : "");
                         });

// Audio moves the meters and the readouts, but the dial screen shows nothing of the level itself: with the
// effects undriven (macro below 40 %) or switched off it is not repainted while the music plays.
TEST(EditorWithAudio, TheDialScreenIsNotRepaintedForALevelItDoesNotShow)
{
    TemporaryAppData folders;
    ManualAnimationClock clock;
    for (const bool effects : {true, false})
    {
        GainAudioProcessor processor;
        processor.prepareToPlay(48000.0, 768);
        processor.vfxEnabled = effects;
        auto* wump = processor.apvts.getParameter("wump");
        wump->setValueNotifyingHost(wump->convertTo0to1(effects ? 30.0f : 127.0f));
        GainAudioProcessorEditor editor(processor);
        editor.setEditorScale(1.0f);
        RepaintRecorder window(editor);

        // 768 samples per 16 ms frame: a decaying 110 Hz note every half second.
        juce::AudioBuffer<float> block(2, 768);
        juce::MidiBuffer midi;
        int n = 0;
        window.eachFrame = [&]
        {
            clock.advance(16);
            for (int i = 0; i < block.getNumSamples(); ++i, ++n)
            {
                const double t = n / 48000.0;
                const auto v = (float)(0.5 * std::exp(-std::fmod(t, 0.5) * 8.0) *
                                       std::sin(2.0 * juce::MathConstants<double>::pi * 110.0 * t));
                block.setSample(0, i, v);
                block.setSample(1, i, v);
            }
            processor.processBlock(block, midi);
            editor.timerCallback();
            stepIdleControlTimers(editor);
        };
        window.runFrames(40);
        window.peer().requests.clear();
        window.runFrames(75);

        const juce::Rectangle<int> dialScreen(213, 31, 271, 328);
        int meterRequests = 0;
        for (const auto& r : window.peer().requests)
        {
            EXPECT_FALSE(r.intersects(dialScreen)) << effects << ": " << r.toString();
            if (r.intersects(editor.getInputMeter().getBoundsInParent()))
                ++meterRequests;
        }
        EXPECT_GT(meterRequests, 5) << effects;
    }
}

// The meters and readouts beside the dial screen repaint the editor behind them often; such a paint composites
// the cached backdrop and leaves the title, dial and readout alone (the readout's hit area shows whether the
// readout was drawn).
TEST(EditorPaint, APaintBesideTheDialScreenDrawsOnlyTheBackdrop)
{
    TemporaryAppData folders;
    ManualAnimationClock clock;
    GainAudioProcessor processor;
    GainAudioProcessorEditor editor(processor);
    editor.setEditorScale(1.0f);
    clock.advance(300); // past the resize window, so the backdrop is cached
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    auto paintWithin = [&](juce::Rectangle<int> clip)
    {
        juce::Graphics g(image);
        g.reduceClipRegion(clip);
        editor.paint(g);
    };

    auto* wump = processor.apvts.getParameter("wump");
    wump->setValueNotifyingHost(0.0f);
    paintWithin(editor.getLocalBounds());
    const auto narrow = editor.getDialInput().readoutHitArea;

    wump->setValueNotifyingHost(1.0f);
    paintWithin(editor.getInputMeter().getBoundsInParent());
    EXPECT_EQ(editor.getDialInput().readoutHitArea, narrow);

    paintWithin({300, 270, 100, 40});
    EXPECT_GT(editor.getDialInput().readoutHitArea.getWidth(), narrow.getWidth());
}
