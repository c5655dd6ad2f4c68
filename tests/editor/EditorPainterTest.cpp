// The editor's cached layers never outlive what they show: after a change of scheme or scale the editor
// paints exactly what an editor opened that way paints.
#include "editor/GainAudioProcessorEditor.h"
#include "gui/PaintHelpers.h"

#include "plugin/GainAudioProcessor.h"
#include "presets/Scheme.h"
#include "support/ManualAnimationClock.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
class EditorPainterTest : public ::testing::Test
{
protected:
    TemporaryAppData folders;
    ManualAnimationClock clock;
    GainAudioProcessor processor;

    void SetUp() override { processor.apvts.getParameter("wump")->setValueNotifyingHost(1.0f); }

    // A full paint once the quarter second after the last resize is over, so the cached layers are in use, and
    // once the idle work that a first paint at a new size leaves (its grain texture) is done.
    juce::Image paintOf(GainAudioProcessorEditor& editor)
    {
        editor.stopTimer();
        clock.advance(300);
        editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
        editor.getPainter().advanceNoise(std::numeric_limits<int>::max());
        const int directBefore = editor.getPainter().getDirectStaticPaints();
        auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
        EXPECT_EQ(editor.getPainter().getDirectStaticPaints(), directBefore) << "the paint composites the cached layers";
        return image;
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

namespace
{
struct PainterCase
{
    const char* what;
    float scale;
    bool resizing;
    int rebuildsAfter; // of the background image, counted from a first cached paint at scale 1
    int directPaints;  // of the static layers, without the image
    int noiseRebuilds; // of the grain texture
    bool samePixelsAsFirst;
};

class PainterDuringResize : public ::testing::TestWithParam<PainterCase>
{
protected:
    static juce::Image paintAt(EditorPainter& painter, float scale, bool resizing)
    {
        EditorPainter::Frame frame(getScheme(0));
        frame.scale = scale;
        frame.resizing = resizing;
        juce::Image image(juce::Image::ARGB, (int)std::ceil(700.0f * scale), (int)std::ceil(358.0f * scale), true);
        juce::Graphics g(image);
        painter.paint(g, frame);
        return image;
    }
};
} // namespace

// The static layers are kept at the canvas's physical size: a resize that keeps that size (the panel animation
// changes only the window's height) goes on compositing them, and one that changes it draws them directly
// without making the image again until the resize is over.
TEST_P(PainterDuringResize, KeepsOrSkipsTheBackgroundImage)
{
    const auto& c = GetParam();
    EditorPainter painter;
    const auto first = paintAt(painter, 1.0f, false);
    ASSERT_EQ(painter.getBackgroundRebuilds(), 1);
    const auto image = painter.getBackgroundImage();

    const auto second = paintAt(painter, c.scale, c.resizing);
    EXPECT_EQ(painter.getBackgroundRebuilds(), c.rebuildsAfter) << c.what;
    EXPECT_EQ(painter.getDirectStaticPaints(), c.directPaints) << c.what;
    // The grain texture is made for the image only: direct paints stretch the one there is.
    EXPECT_EQ(painter.getNoiseRebuilds(), c.noiseRebuilds) << c.what;
    if (c.rebuildsAfter == 1)
        EXPECT_TRUE(painter.getBackgroundImage() == image) << c.what; // the same image, not a copy
    if (c.samePixelsAsFirst)
    {
        int differing = 0;
        for (int y = 0; y < first.getHeight(); ++y)
            for (int x = 0; x < first.getWidth(); ++x)
                differing += first.getPixelAt(x, y) != second.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EditorPainter, PainterDuringResize,
    ::testing::Values(PainterCase{"no resize, same size", 1.0f, false, 1, 0, 1, true},
                      PainterCase{"panel step: resizing at the same physical size", 1.0f, true, 1, 0, 1, true},
                      PainterCase{"scale changing: drawn directly, nothing made", 1.5f, true, 1, 1, 1, false},
                      PainterCase{"scale settled: drawn directly while its grain is made", 1.5f, false, 1, 1, 1,
                                  false}));

// After a change of scale the grain for the new size is made a slice at a time between paints, and the image is
// made with it on the first paint after the last slice.
TEST(EditorPainterGrain, IsMadeInSlicesAfterAScaleChange)
{
    EditorPainter painter;
    const auto paintAt = [&painter](float scale)
    {
        EditorPainter::Frame frame(getScheme(0));
        frame.scale = scale;
        juce::Image image(juce::Image::ARGB, (int)std::ceil(700.0f * scale), (int)std::ceil(358.0f * scale), true);
        juce::Graphics g(image);
        painter.paint(g, frame);
    };
    paintAt(1.0f);
    paintAt(1.5f);
    ASSERT_TRUE(painter.isNoisePending());
    int slices = 1;
    while (!painter.advanceNoise(500000))
        ++slices;
    const int rowsPerSlice = 500000 / 3150;
    EXPECT_EQ(slices, (1611 + rowsPerSlice - 1) / rowsPerSlice);
    EXPECT_FALSE(painter.isNoisePending());
    EXPECT_EQ(painter.getNoiseImage().getWidth(), 3150);
    EXPECT_EQ(painter.getNoiseImage().getHeight(), 1611);
    EXPECT_EQ(painter.getBackgroundRebuilds(), 1);
    paintAt(1.5f);
    EXPECT_EQ(painter.getBackgroundRebuilds(), 2);
    EXPECT_EQ(painter.getNoiseRebuilds(), 2);
    EXPECT_EQ(painter.getDirectStaticPaints(), 1);
}

// The grain is the pattern of juce::Random seeded with 20993, one nextFloat per pixel row by row, a pixel set
// below 0.3, whatever the painter does to make it quickly.
TEST(EditorPainterGrain, IsTheLibraryGeneratorsPattern)
{
    EditorPainter painter;
    EditorPainter::Frame frame(getScheme(0));
    juce::Image image(juce::Image::ARGB, 700, 358, true);
    juce::Graphics g(image);
    painter.paint(g, frame);
    const auto& noise = painter.getNoiseImage();
    ASSERT_EQ(noise.getWidth(), 2100);
    ASSERT_EQ(noise.getHeight(), 1074);

    const auto grain = isLightScheme(getScheme(0)) ? getScheme(0).text.withAlpha((juce::uint8)15)
                                                   : juce::Colours::black.withAlpha((juce::uint8)46);
    juce::Image reference(juce::Image::ARGB, noise.getWidth(), noise.getHeight(), true);
    {
        juce::Random random(20993);
        juce::Image::BitmapData data(reference, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < reference.getHeight(); ++y)
            for (int x = 0; x < reference.getWidth(); ++x)
                if (random.nextFloat() < 0.3f)
                    data.setPixelColour(x, y, grain);
    }
    const juce::Image::BitmapData a(noise, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(reference, juce::Image::BitmapData::readOnly);
    int differing = 0, set = 0;
    for (int y = 0; y < reference.getHeight(); ++y)
        for (int x = 0; x < reference.getWidth(); ++x)
        {
            differing += a.getPixelColour(x, y) != b.getPixelColour(x, y) ? 1 : 0;
            set += b.getPixelColour(x, y).getAlpha() != 0 ? 1 : 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_NEAR((double)set / (2100.0 * 1074.0), 0.3, 0.01);
}
