#include "controls/AdvancedPanel.h"
#include "controls/ErosionPad.h"

#include "controls/ControlTestRig.h"
#include "plugin/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// Pictures to look at: the EQ curve over a live spectrum on each stage, the advanced panel, the fuzz-tone pad
// on, off and flat. Written as PNGs beside the test binary, under the build folder.
namespace
{
juce::File pictureFolder()
{
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile("eq-curve-pictures");
    folder.createDirectory();
    return folder;
}

void writePng(const juce::Image& image, const juce::String& name)
{
    auto file = pictureFolder().getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE(png.writeImageToStream(image, out));
}

juce::Image render(juce::Component& c, float scale = 2.0f)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(c.getWidth() * scale),
                      juce::roundToInt(c.getHeight() * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    c.paintEntireComponent(g, true);
    return image;
}

class EqCurvePictures : public ProcessorFixture
{
};

// A processor on its own thread plays a sine mixed with a little noise; the curve's analyser reads its ring.
TEST_F(EqCurvePictures, CurveWithALiveSineOnEachStage)
{
    GainAudioProcessor processor;
    constexpr double rate = 48000.0;
    processor.prepareToPlay(rate, 256);
    set(processor, "mix", 60.0f);
    set(processor, "out_eq1_gain", 6.0f);
    set(processor, "out_eq1_freq", 700.0f);
    set(processor, "out_hp", 120.0f);
    set(processor, "out_hp_slope", 1.0f);
    set(processor, "out_hp_res", 2.0f);
    set(processor, "out_lp", 9000.0f);
    set(processor, "out_lp_slope", 3.0f);
    set(processor, "in_eq2_gain", -9.0f);
    set(processor, "in_eq2_freq", 3000.0f);
    set(processor, "in_lp", 12000.0f);
    set(processor, "in_lp_slope", 2.0f);
    set(processor, "in_lp_shelf", -8.0f);
    set(processor, "dry_hp", 400.0f);
    set(processor, "dry_hp_slope", 0.0f);

    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            juce::Random random(7);
            long long t = 0;
            while (!stop.load())
            {
                for (int i = 0; i < 256; ++i, ++t)
                {
                    const float v = 0.3f * float(std::sin(2.0 * 3.14159265358979 * 1000.0 * double(t) / rate)) +
                                    0.02f * (random.nextFloat() - 0.5f);
                    buffer.setSample(0, i, v);
                    buffer.setSample(1, i, v);
                }
                processor.processBlock(buffer, midi);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    EqCurve curve(processor.apvts);
    curve.setBounds(0, 0, 432, 150);
    curve.analysisFifo = &processor.analysisFifo;
    curve.setScheme(&getScheme(0));
    curve.sampleRate = rate;
    struct Stage
    {
        bool dry, out;
        const char* name;
    };
    for (const Stage stage : {Stage{false, false, "curve-stage-in"}, Stage{false, true, "curve-stage-out"},
                              Stage{true, true, "curve-stage-dry"}})
    {
        curve.setStage(stage.dry, stage.out);
        for (int tick = 0; tick < 60; ++tick)
        {
            curve.updateAnalyser(0.016, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        EXPECT_TRUE(curve.analyser.hasData) << stage.name;
        curve.hoveredHandle = stage.dry ? 0 : 1;
        writePng(render(curve), stage.name);
        curve.hoveredHandle = -1;
    }
    curve.updateAnalyser(0.016, false);
    stop = true;
    audio.join();
}

TEST_F(EqCurvePictures, AdvancedPanel)
{
    auto host = controltest::makeHost();
    controltest::setPlain(host->tree(), "shift_on", 0.0f);
    controltest::setPlain(host->tree(), "mix", 50.0f);
    for (int schemeIndex : {0, 1})
    {
        AdvancedPanel panel(host->tree());
        panel.setBounds(0, 0, 700, 319);
        panel.scheme = &getScheme(schemeIndex);
        panel.curve.setScheme(panel.scheme);
        panel.refresh();
        writePng(render(panel, 1.5f), "advanced-panel-scheme" + juce::String(schemeIndex));
    }
}

TEST_F(EqCurvePictures, FuzzTonePadOnOffAndFlat)
{
    auto host = controltest::makeHost();
    ErosionPad pad(host->tree());
    pad.setBounds(0, 0, 158, 150);
    pad.scheme = &getScheme(0);
    controltest::setPlain(host->tree(), "buzz", 80.0f);
    controltest::setPlain(host->tree(), "fuzz_tone_freq", 2500.0f);
    pad.refresh();
    writePng(render(pad, 3.0f), "pad-off");

    controltest::setPlain(host->tree(), "fuzz_tone_on", 1.0f);
    controltest::setPlain(host->tree(), "fuzz_tone_width", 0.6f);
    pad.onLampStarted = false;
    pad.refresh();
    pad.handleHovered = true;
    writePng(render(pad, 3.0f), "pad-on");

    controltest::setPlain(host->tree(), "fuzz_tone_width", 3.0f);
    writePng(render(pad, 3.0f), "pad-flat");
}
} // namespace
