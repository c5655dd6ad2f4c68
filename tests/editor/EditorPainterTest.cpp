// The editor's cached layers never outlive what they show: after a change of scheme or scale the editor
// paints exactly what an editor opened that way paints.
#include "editor/GainAudioProcessorEditor.h"

#include "plugin/GainAudioProcessor.h"
#include "presets/Scheme.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
class EditorPainterTest : public ::testing::Test
{
protected:
    TemporaryAppData folders;
    GainAudioProcessor processor;

    void SetUp() override { processor.apvts.getParameter("wump")->setValueNotifyingHost(1.0f); }

    // A full paint once the quarter second after the last resize is over, so the cached layers are in use.
    static juce::Image paintOf(GainAudioProcessorEditor& editor)
    {
        editor.stopTimer();
        juce::Thread::sleep(300);
        return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    }

    static int pixelsThatDiffer(const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    ++count;
        return count;
    }
};
} // namespace

TEST_F(EditorPainterTest, AfterASchemeChangeItPaintsAsIfOpenedInThatScheme)
{
    const int dark = findSchemeIndex("Void"), light = findSchemeIndex("Prism");
    ASSERT_GE(dark, 0);
    ASSERT_GE(light, 0);

    GainAudioProcessorEditor changed(processor);
    changed.applyColourScheme(dark);
    const auto before = paintOf(changed);
    const int layersBefore = changed.getPainter().getDialLayer().getRebuilds();
    changed.applyColourScheme(light);
    const auto after = paintOf(changed);
    EXPECT_EQ(changed.getPainter().getDialLayer().getRebuilds(), layersBefore + 1);

    GainAudioProcessorEditor fresh(processor);
    fresh.applyColourScheme(light);
    const auto reference = paintOf(fresh);

    ASSERT_EQ(after.getBounds(), reference.getBounds());
    EXPECT_EQ(pixelsThatDiffer(after, reference), 0);
    // The dark scheme's title glow is gone: above the title the light scheme shows its plain panel.
    EXPECT_NE(before.getPixelAt(349, 56), after.getPixelAt(349, 56));
}

TEST_F(EditorPainterTest, AfterAScaleChangeItPaintsAsIfOpenedAtThatScale)
{
    GainAudioProcessorEditor changed(processor);
    changed.applyEditorScale(1.0f);
    paintOf(changed);
    changed.applyEditorScale(2.5f);
    const auto after = paintOf(changed);

    // The dial's layer was made again at the new scale.
    const auto area = EditorPainter::dialHitArea();
    const auto& layer = changed.getPainter().getDialLayer().getImage();
    EXPECT_GE(layer.getWidth(), (int)std::floor(2.5f * (float)area.getWidth()));
    EXPECT_LE(layer.getWidth(), (int)std::ceil(2.5f * (float)(area.getWidth() + 50)));

    GainAudioProcessorEditor fresh(processor);
    fresh.applyEditorScale(2.5f);
    const auto reference = paintOf(fresh);

    ASSERT_EQ(after.getBounds(), reference.getBounds());
    EXPECT_EQ(pixelsThatDiffer(after, reference), 0);
}
