#include "controls/AdvancedPanel.h"
#include "controls/ErosionPad.h"

#include "controls/ControlTestRig.h"
#include "controls/EqCurveGeometry.h"
#include "plugin/ProcessorFixture.h"
#include "support/ManualAnimationClock.h"
#include "support/PictureMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace WUMP_UNIT_ID
{

// Pictures to look at: the EQ curve over a live spectrum on each stage, the advanced panel, the fuzz-tone pad
// on, off and flat. Written as PNGs beside the test binary, under the build folder; each test also measures
// what its pictures must show.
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
protected:
    // Nothing on these pictures moves by itself: hovers and fades stand still at their ends.
    ManualAnimationClock clock;
};

// One block of a 1 kHz sine mixed with a little noise, as a host's audio thread would hand it over.
void playSineBlock(GainAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::Random& random, long long& t,
                   double rate)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++t)
    {
        const float v = 0.3f * float(std::sin(2.0 * 3.14159265358979 * 1000.0 * double(t) / rate)) +
                        0.02f * (random.nextFloat() - 0.5f);
        buffer.setSample(0, i, v);
        buffer.setSample(1, i, v);
    }
    processor.processBlock(buffer, midi);
}

// The processor plays a sine mixed with a little noise, three blocks (16 ms at 48 kHz) per tick of the
// curve's analyser, which reads the processor's ring. On each stage the picture must show the spectrum
// peaking at 1 kHz at the height its levels give, and the picture built up from the patches of every tick
// must be the one a fresh curve paints at once.
TEST_F(EqCurvePictures, CurveWithALiveSineOnEachStage)
{
    GainAudioProcessor processor;
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr float scale = 2.0f;
    processor.prepareToPlay(rate, block);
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
    juce::AudioBuffer<float> buffer(2, block);
    juce::Random random(7);
    long long t = 0;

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
        SCOPED_TRACE(stage.name);
        curve.setStage(stage.dry, stage.out);
        curve.hoveredHandle = stage.dry ? 0 : 1;
        for (int tick = 0; tick < 60; ++tick)
        {
            curve.updateAnalyser(0.016, true);
            for (int b = 0; b < 3; ++b)
                playSineBlock(processor, buffer, random, t, rate);
            render(curve, scale); // the patched picture follows every tick, as on screen
        }
        curve.updateAnalyser(0.016, true);
        ASSERT_TRUE(curve.analyser.hasData);
        const auto picture = render(curve, scale);
        writePng(picture, stage.name);

        // The same state on a curve that has never painted, once without its spectrum and once with it.
        EqCurve fresh(processor.apvts);
        fresh.setBounds(curve.getBounds());
        fresh.setScheme(curve.scheme);
        fresh.sampleRate = rate;
        fresh.setStage(stage.dry, stage.out);
        fresh.hoveredHandle = curve.hoveredHandle;
        const auto bare = render(fresh, scale);
        fresh.analyser.levels = curve.analyser.levels;
        fresh.analyser.hasData = true;
        fresh.showAnalyserLevels();
        // A patch is composed over the kept picture, so its edges may round a step or two apart from a paint of
        // the whole; anything more is a patch that missed or misplaced a change.
        EXPECT_TRUE(picturemeasure::differenceBounds(render(fresh, scale), picture, 2).isEmpty());

        // Where the spectrum rises highest on the picture: its line's top row in every column of the display.
        const float areaW = eqgeometry::areaWidth(432.0f), areaH = eqgeometry::areaHeight(150.0f);
        int peakX = -1, peakY = picture.getHeight();
        for (int x = int(scale * 2.0f); x < int(scale * areaW); ++x)
            if (const int y = picturemeasure::topmostDifference(picture, bare, x, 0, picture.getHeight());
                y >= 0 && y < peakY)
            {
                peakX = x;
                peakY = y;
            }
        const int bin = int(std::max_element(curve.analyser.levels.begin(), curve.analyser.levels.end()) -
                            curve.analyser.levels.begin());
        EXPECT_NEAR(bin, 108, 1); // 20 Hz x 1000^(108 / 191) = 1 kHz
        const auto top =
            eqgeometry::spectrumPoint(bin, SpectrumAnalyser::numBins,
                                      eqgeometry::spectrumFraction(curve.analyser.levels[size_t(bin)]), areaW, areaH);
        EXPECT_NEAR(float(peakX), scale * eqgeometry::xForFrequency(1000.0f, 1.0f, areaW), 2.0f * scale * 2.3f);
        EXPECT_NEAR(float(peakY), scale * top.y, 2.0f * scale);
        curve.hoveredHandle = -1;
    }
    curve.updateAnalyser(0.016, false);
    EXPECT_EQ(processor.analysisFifo.selectedTap.load(), AnalysisFifo::none);
}

// With FREQ SHIFT switched off, its group (frame, title and key) is drawn dimmed and nothing else changes:
// the picture differs from the panel with every group on only inside that group.
TEST_F(EqCurvePictures, AdvancedPanel)
{
    constexpr float scale = 1.5f;
    auto host = controltest::makeHost();
    controltest::setPlain(host->tree(), "mix", 50.0f);
    for (int schemeIndex : {0, 1})
    {
        SCOPED_TRACE(schemeIndex);
        const auto paintPanel = [&](bool shiftOn)
        {
            controltest::setPlain(host->tree(), "shift_on", shiftOn ? 1.0f : 0.0f);
            AdvancedPanel panel(host->tree());
            panel.setBounds(0, 0, 700, 319);
            panel.scheme = &getScheme(schemeIndex);
            panel.curve.setScheme(panel.scheme);
            panel.refresh();
            return std::make_pair(render(panel, scale),
                                  juce::Rectangle<float>(panel.groupLeft(1) - 12.0f, 160.0f, 224.0f, 156.0f));
        };
        const auto [allOn, shiftGroup] = paintPanel(true);
        const auto [shiftOff, unused] = paintPanel(false);
        writePng(shiftOff, "advanced-panel-scheme" + juce::String(schemeIndex));

        const auto changed = picturemeasure::differenceBounds(allOn, shiftOff);
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_TRUE((shiftGroup * scale).getSmallestIntegerContainer().contains(changed)) << changed.toString();
    }
}

// The tone filter's response as the pad draws it. Off: a flat line at the handle's height and an unlit key.
// On and narrow: a peak at the handle and the line down at the floor two octaves away, over a fill. Flat
// (width 3): the line at the handle's height again, over the fill.
TEST_F(EqCurvePictures, FuzzTonePadOnOffAndFlat)
{
    constexpr float scale = 3.0f;
    auto host = controltest::makeHost();
    ErosionPad pad(host->tree());
    pad.setBounds(0, 0, 158, 150);
    const auto& scheme = getScheme(0);
    pad.scheme = &scheme;
    controltest::setPlain(host->tree(), "buzz", 80.0f);
    controltest::setPlain(host->tree(), "fuzz_tone_freq", 2500.0f);
    pad.refresh();
    const auto off = render(pad, scale);
    writePng(off, "pad-off");

    controltest::setPlain(host->tree(), "fuzz_tone_on", 1.0f);
    controltest::setPlain(host->tree(), "fuzz_tone_width", 0.6f);
    pad.onLampStarted = false;
    pad.refresh();
    pad.handleHovered = true;
    const auto on = render(pad, scale);
    writePng(on, "pad-on");

    controltest::setPlain(host->tree(), "fuzz_tone_width", 3.0f);
    const auto flat = render(pad, scale);
    writePng(flat, "pad-flat");

    const auto handle = pad.handlePosition();
    const float bottom = float(pad.getHeight()) - 4.0f; // the floor of the drawing area
    const int top = int(4.0f * scale), floorRow = int(bottom * scale);
    // The row where the response line crosses the column of a frequency, in the picture's pixels.
    const auto lineAt = [&](const juce::Image& image, float hz)
    { return picturemeasure::mostDistinctRow(image, scheme.bg, int(pad.xForFrequency(hz) * scale), top, floorRow); };
    // Away from the key, the handle and the grid's frequency lines.
    for (const float hz : {400.0f, 700.0f, 7000.0f, 14000.0f})
    {
        SCOPED_TRACE(hz);
        EXPECT_NEAR(float(lineAt(off, hz)), handle.y * scale, 1.5f * scale);
        EXPECT_NEAR(float(lineAt(flat, hz)), handle.y * scale, 1.5f * scale);
        // The fill under the line, halfway down, is there only while the filter is on.
        const juce::Point<int> below(int(pad.xForFrequency(hz) * scale), int((handle.y + bottom) * 0.5f * scale));
        EXPECT_EQ(off.getPixelAt(below.x, below.y), scheme.bg);
        EXPECT_NE(flat.getPixelAt(below.x, below.y), scheme.bg);
    }
    for (const float hz : {500.0f, 12000.0f}) // over two octaves from 2.5 kHz
        EXPECT_NEAR(float(lineAt(on, hz)), bottom * scale, 2.0f * scale) << hz;
    // The key at the top left is lit while the filter is on, and only the pad's drawing changed with it.
    const juce::Rectangle<int> key(int(4.0f * scale), int(4.0f * scale), int(15.0f * scale), int(15.0f * scale));
    EXPECT_GT(picturemeasure::countDifferences(off, on, key), 0);
    EXPECT_EQ(picturemeasure::countDifferences(on, flat, key), 0);
}
} // namespace
} // namespace WUMP_UNIT_ID
