#include "controls/EqCurve.h"
#include "controls/EqCurveGeometry.h"
#include "controls/FrequencyText.h"

#include "controls/ControlTestRig.h"
#include "support/ManualAnimationClock.h"
#include "support/RepaintRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using controltest::Mouse;
using controltest::plain;
using controltest::setPlain;

class EqCurveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = controltest::makeHost();
        curve = std::make_unique<EqCurve>(host->tree());
        curve->setBounds(0, 0, 432, 150);
        curve->soloModeTarget = &soloMode;
        curve->analysisFifo = fifo.get();
        counter = std::make_unique<GestureLog>(*host);
        mouse = std::make_unique<Mouse>(*curve);
    }
    void TearDown() override
    {
        mouse.reset();
        counter.reset();
        curve.reset();
        host.reset();
    }

    juce::Point<float> handle(int h) const { return curve->handlePosition(h, {1.0f, 1.0f, 430.0f, 148.0f}); }
    float value(const char* id) { return plain(host->tree(), id); }
    void set(const char* id, float v) { setPlain(host->tree(), id, v); }

    std::unique_ptr<ParameterTreeHost> host;
    std::unique_ptr<EqCurve> curve;
    std::unique_ptr<GestureLog> counter;
    std::unique_ptr<Mouse> mouse;
    std::atomic<int> soloMode{0};
    std::unique_ptr<AnalysisFifo> fifo = std::make_unique<AnalysisFifo>();
};

TEST_F(EqCurveTest, StartsOnTheOutStageWithItsParameters)
{
    EXPECT_TRUE(curve->isOut);
    EXPECT_FALSE(curve->isDry);
    EXPECT_EQ(curve->hpFreq, host->tree().getParameter("out_hp"));
    EXPECT_EQ(curve->bells[1].q, host->tree().getParameter("out_eq2_q"));
    curve->setStage(true, true);
    EXPECT_EQ(curve->lpShelf, host->tree().getParameter("dry_lp_shelf"));
}

TEST_F(EqCurveTest, BellDragMovesFrequencyByRatioAndGainByHeightInOneGesture)
{
    set("out_eq1_freq", 500.0f);
    counter->clear();
    const auto start = handle(1);
    mouse->down(start);
    EXPECT_EQ(curve->draggedHandle, 1);
    // 34 px up is half the scale: +9 dB; 60 px right multiplies by 1000^(60 / 430).
    mouse->drag(start + juce::Point<float>(30.0f, -20.0f));
    mouse->drag(start + juce::Point<float>(60.0f, -34.0f));
    mouse->up(start + juce::Point<float>(60.0f, -34.0f));
    EXPECT_NEAR(value("out_eq1_freq"), 500.0f * std::pow(1000.0f, 60.0f / 430.0f), 0.2f);
    EXPECT_NEAR(value("out_eq1_gain"), 9.0f, 0.051f);
    for (const char* id : {"out_eq1_freq", "out_eq1_gain"})
    {
        EXPECT_EQ(counter->of(id).begins, 1) << id;
        EXPECT_EQ(counter->of(id).ends, 1) << id;
    }
    EXPECT_EQ(counter->all().begins, 2) << "the Q the drag leaves alone hears nothing";
    EXPECT_EQ(counter->all().changesOutside, 0);
    EXPECT_FALSE(counter->anyOpen());
}

TEST_F(EqCurveTest, FilterDragKeepsAnOctaveAndFollowsTheHandsRise)
{
    set("out_hp", 200.0f);
    set("out_lp", 5000.0f);
    set("out_lp_slope", 0.0f);
    const auto start = handle(3);
    const float cornerDb = curve->filterResponseDb(eqresponse::lowPass, value("out_lp"));
    mouse->down(start);
    // Far to the left: the low-pass would go below 300 Hz, the high-pass gives way an octave below it.
    const float target = eqgeometry::xForFrequency(300.0f, 1.0f, 430.0f);
    mouse->drag({target, start.y});
    EXPECT_NEAR(value("out_lp"), 300.0f, 0.5f);
    EXPECT_NEAR(value("out_hp"), 150.0f, 0.3f);
    // Up by 34 px, half the scale: the low-pass's own reading at its corner rises by 9 dB, through its resonance.
    mouse->drag({target, start.y - 34.0f});
    EXPECT_NEAR(curve->filterResponseDb(eqresponse::lowPass, value("out_lp")), cornerDb + 9.0f, 0.1f);
    mouse->up({target, start.y - 34.0f});
    for (const char* id : {"out_hp", "out_lp", "out_lp_res"})
        EXPECT_EQ(counter->of(id).begins, 1) << id;
    for (const char* id : {"out_hp_res", "out_lp_slope", "out_lp_shelf"})
        EXPECT_EQ(counter->of(id).begins, 0) << id;
    EXPECT_FALSE(counter->anyOpen());
}

TEST_F(EqCurveTest, FilterAtItsOffEndOnlyMovesInFrequency)
{
    set("out_hp", 100.0f);
    set("out_hp_slope", 0.0f);
    const float res = value("out_hp_res");
    const auto start = handle(0);
    mouse->down(start);
    mouse->drag({1.0f, start.y - 60.0f});
    mouse->up({1.0f, start.y - 60.0f});
    EXPECT_FLOAT_EQ(value("out_hp"), 20.0f);
    EXPECT_FLOAT_EQ(value("out_hp_res"), res);
}

TEST_F(EqCurveTest, ShelfDragSetsTwiceTheWantedGain)
{
    set("out_hp", 300.0f);
    set("out_hp_slope", 2.0f);
    set("out_lp", 20000.0f);
    const auto start = handle(0);
    mouse->down(start);
    mouse->drag({start.x, 75.0f - 17.0f}); // +4.5 dB at the corner: a +9 dB shelf
    mouse->up({start.x, 75.0f - 17.0f});
    EXPECT_NEAR(value("out_hp_shelf"), 9.0f, 0.11f);
}

// A filter handle keeps where the hand took it, as a bell does: across, its frequency follows the hand; its height
// (the shelf gain, or the resonance of a cut) follows only the hand's vertical movement from the press, never the
// pointer's own height nor the shape of the summed curve the handle sits on.
TEST_F(EqCurveTest, AFilterPressedOffItsCentreAndDrawnAcrossMovesOnlyInFrequency)
{
    struct Row
    {
        const char* filter;
        int handle;
        float across; // inward, clear of the other filter's octave
    };
    const Row filters[] = {{"low-pass", EqCurve::lowPassHandle, -30.0f}, {"high-pass", EqCurve::highPassHandle, 30.0f}};
    const std::pair<const char*, float> slopes[] = {{"shelf", 2.0f}, {"24 dB/oct", 1.0f}};
    const float offCentre[] = {-8.0f, -4.0f, 0.0f, 4.0f, 8.0f}; // px, negative above the handle
    for (const auto& f : filters)
        for (const auto& [slopeName, slope] : slopes)
            for (const float dy : offCentre)
            {
                SCOPED_TRACE(juce::String(f.filter) + ", " + slopeName + ", pressed " + juce::String(dy) + " px");
                const juce::String id = f.handle == EqCurve::highPassHandle ? "out_hp" : "out_lp";
                set("out_hp", 100.0f);
                set("out_lp", 8000.0f);
                set((id + "_slope").toRawUTF8(), slope);
                set((id + "_shelf").toRawUTF8(), 3.0f);
                set((id + "_res").toRawUTF8(), 1.2f);
                const float freq = value(id.toRawUTF8());
                counter->clear();
                mouse->dragBy(handle(f.handle) + juce::Point<float>(0.0f, dy), {f.across, 0.0f});
                EXPECT_GT(std::abs(value(id.toRawUTF8()) / freq - 1.0f), 0.2f) << "the frequency stayed";
                EXPECT_FLOAT_EQ(value((id + "_shelf").toRawUTF8()), 3.0f);
                EXPECT_FLOAT_EQ(value((id + "_res").toRawUTF8()), 1.2f);
                controltest::expectGesturesOnlyOn(
                    *counter, {id, id + "_shelf", id + "_res", id + "_slope", "out_hp", "out_lp"}, {id});
            }
}

// The high-pass sits on the summed curve, lifted here by a bell boosted just above it: drawn across, it writes
// no shelf, and no resonance when it is a cut.
TEST_F(EqCurveTest, AHighPassDrawnAcrossUnderABoostedBellWritesNoHeight)
{
    for (const float slope : {2.0f, 0.0f})
    {
        SCOPED_TRACE(slope == 2.0f ? "shelf" : "12 dB/oct");
        set("out_eq1_freq", 168.0f);
        set("out_eq1_gain", 8.0f);
        set("out_hp", 80.0f);
        set("out_lp", 20000.0f);
        set("out_hp_slope", slope);
        set("out_hp_shelf", 0.0f);
        set("out_hp_res", 0.71f);
        counter->clear();
        const auto start = handle(0);
        mouse->down(start);
        // To 152 Hz in ten steps, under the bell's rise.
        const float to = eqgeometry::xForFrequency(152.0f, 1.0f, 430.0f);
        for (int step = 1; step <= 10; ++step)
            mouse->drag({start.x + (to - start.x) * float(step) / 10.0f, start.y});
        mouse->up({to, start.y});
        EXPECT_NEAR(value("out_hp"), 152.0f, 1.0f);
        EXPECT_FLOAT_EQ(value("out_hp_shelf"), 0.0f);
        EXPECT_FLOAT_EQ(value("out_hp_res"), 0.71f);
        controltest::expectGesturesOnlyOn(*counter, {"out_hp", "out_hp_shelf", "out_hp_res", "out_lp"}, {"out_hp"});
    }
}

// Straight up or down, a filter's height follows the hand's movement from the press, wherever on the handle it was
// pressed and whatever the curve does there: 17 px are a quarter of the scale, 4.5 dB at the corner, which a shelf
// reads at half its gain and a cut at its resonance.
TEST_F(EqCurveTest, AFilterDrawnUpOrDownMovesItsHeightByTheHandsMovementFromThePress)
{
    struct Row
    {
        const char* name;
        int handle;
        float slope;
        float pressedAt; // px from the handle's centre, negative above
        float moved;     // px, negative up
    };
    const Row rows[] = {
        {"high-pass shelf, pressed above, up", EqCurve::highPassHandle, 2.0f, -6.0f, -17.0f},
        {"high-pass shelf, pressed below, down", EqCurve::highPassHandle, 2.0f, 6.0f, 17.0f},
        {"high-pass 12 dB/oct, pressed below, up", EqCurve::highPassHandle, 0.0f, 8.0f, -17.0f},
        {"low-pass shelf, pressed below, up", EqCurve::lowPassHandle, 2.0f, 4.0f, -17.0f},
        {"low-pass 48 dB/oct, pressed above, down", EqCurve::lowPassHandle, 3.0f, -8.0f, 17.0f},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        const juce::String id = r.handle == EqCurve::highPassHandle ? "out_hp" : "out_lp";
        // A bell boosted beside each filter bends the curve under it.
        set("out_eq1_freq", 168.0f);
        set("out_eq1_gain", 8.0f);
        set("out_eq2_freq", 4000.0f);
        set("out_eq2_gain", -6.0f);
        set("out_hp", 80.0f);
        set("out_lp", 6000.0f);
        set((id + "_slope").toRawUTF8(), r.slope);
        set((id + "_shelf").toRawUTF8(), 2.0f);
        set((id + "_res").toRawUTF8(), 1.0f);
        const float freq = value(id.toRawUTF8());
        counter->clear();
        const auto from = handle(r.handle) + juce::Point<float>(0.0f, r.pressedAt);
        mouse->dragBy(from, {0.0f, r.moved});
        const float risenDb = -r.moved / 68.0f * 18.0f;
        EXPECT_FLOAT_EQ(value(id.toRawUTF8()), freq);
        if (r.slope == 2.0f)
        {
            EXPECT_NEAR(value((id + "_shelf").toRawUTF8()), 2.0f + 2.0f * risenDb, 0.051f);
            controltest::expectGesturesOnlyOn(*counter, {id, id + "_shelf", id + "_res"}, {id + "_shelf"});
        }
        else
        {
            EXPECT_NEAR(value((id + "_res").toRawUTF8()), std::pow(10.0f, risenDb / 20.0f), 0.0051f);
            controltest::expectGesturesOnlyOn(*counter, {id, id + "_shelf", id + "_res"}, {id + "_res"});
        }
    }
}

TEST_F(EqCurveTest, CtrlDragStepsTheSlopeEveryThirtyPixels)
{
    set("out_lp_slope", 0.0f);
    set("out_lp", 5000.0f);
    const auto start = handle(3);
    mouse->down(start, Mouse::left(true));
    const std::pair<float, int> steps[] = {{-14.0f, 0}, {-15.0f, 1}, {-44.0f, 1}, {-45.0f, 3}, {-200.0f, 3},
                                           {-15.0f, 1}, {15.0f, 2},  {200.0f, 2}, {0.0f, 0}};
    for (const auto& [dy, slope] : steps)
    {
        mouse->drag(start + juce::Point<float>(40.0f, dy), true);
        EXPECT_EQ(EqCurve::getChoiceIndex(curve->lpSlope), slope) << dy;
    }
    EXPECT_NEAR(value("out_lp"), 5000.0f, 0.1f); // Ctrl mode leaves the frequency alone
    mouse->up(start);
    EXPECT_EQ(counter->of("out_lp_slope").begins, 1);
    EXPECT_FALSE(counter->anyOpen());
}

TEST_F(EqCurveTest, CtrlInTheMiddleOfABellDragContinuesWithQ)
{
    set("out_eq2_gain", 3.0f);
    const auto start = handle(2);
    mouse->down(start);
    mouse->drag(start + juce::Point<float>(20.0f, -10.0f));
    const float freq = value("out_eq2_freq"), gain = value("out_eq2_gain");
    const float q0 = host->tree().getParameter("out_eq2_q")->getValue();
    mouse->drag(start + juce::Point<float>(20.0f, -10.0f), true); // Ctrl pressed: a new anchor, no jump
    EXPECT_FLOAT_EQ(host->tree().getParameter("out_eq2_q")->getValue(), q0);
    mouse->drag(start + juce::Point<float>(80.0f, -55.0f), true); // 45 px up: half the Q range
    EXPECT_FLOAT_EQ(value("out_eq2_freq"), freq);
    EXPECT_FLOAT_EQ(value("out_eq2_gain"), gain);
    EXPECT_NEAR(host->tree().getParameter("out_eq2_q")->getValue(), q0 + 0.5f, 0.002f);
    mouse->up(start);
    EXPECT_EQ(counter->of("out_eq2_q").begins, 1);
    EXPECT_EQ(counter->of("out_eq2_q").ends, 1);
}

TEST_F(EqCurveTest, WheelStepsQAndAccumulatesSlopeSteps)
{
    set("out_eq1_gain", 6.0f);
    counter->clear();
    const float q0 = host->tree().getParameter("out_eq1_q")->getValue();
    mouse->wheel(handle(1), 0.1f);
    EXPECT_NEAR(host->tree().getParameter("out_eq1_q")->getValue(), q0 + 0.06f, 0.002f);
    mouse->wheel(handle(1), 0.1f, true);
    EXPECT_NEAR(host->tree().getParameter("out_eq1_q")->getValue(), q0, 0.002f);
    EXPECT_EQ(counter->of("out_eq1_q").begins, 2);

    set("out_lp_slope", 0.0f);
    counter->clear();
    mouse->wheel(handle(3), 0.1f);
    mouse->wheel(handle(3), 0.1f);
    EXPECT_EQ(EqCurve::getChoiceIndex(curve->lpSlope), 0); // 0.2 so far
    mouse->wheel(handle(3), 0.1f);
    EXPECT_EQ(EqCurve::getChoiceIndex(curve->lpSlope), 1); // 0.3: one step, 0.05 kept
    mouse->wheel(handle(3), -0.2f);                        // reversing throws the rest away
    EXPECT_EQ(EqCurve::getChoiceIndex(curve->lpSlope), 1);
    mouse->wheel(handle(3), -0.1f);
    EXPECT_EQ(EqCurve::getChoiceIndex(curve->lpSlope), 0);
    mouse->wheel(handle(3), -1.0f);
    EXPECT_EQ(EqCurve::getChoiceIndex(curve->lpSlope), 2); // four steps down stop at Shelf
    EXPECT_EQ(counter->of("out_lp_slope").begins, 3);
    EXPECT_EQ(counter->all().changesOutside, 0);
}

TEST_F(EqCurveTest, DoubleClickResetsGainOrFilterButKeepsTheSlope)
{
    set("out_eq1_gain", -7.0f);
    set("out_eq1_freq", 700.0f);
    mouse->doubleClick(handle(1));
    EXPECT_FLOAT_EQ(value("out_eq1_gain"), 0.0f);
    EXPECT_NEAR(value("out_eq1_freq"), 700.0f, 0.05f);

    set("out_hp", 400.0f);
    set("out_hp_slope", 3.0f);
    set("out_hp_res", 3.0f);
    counter->clear();
    mouse->doubleClick(handle(0));
    EXPECT_NEAR(value("out_hp"), 80.0f, 0.05f);
    EXPECT_NEAR(value("out_hp_res"), 0.70710677f, 0.01f);
    EXPECT_EQ(EqCurve::getChoiceIndex(curve->hpSlope), 3);
    EXPECT_EQ(counter->of("out_hp").begins, 1);
    EXPECT_EQ(counter->of("out_hp_res").begins, 1);
    EXPECT_EQ(counter->of("out_hp_shelf").begins, 0) << "the shelf gain was at its default already";
}

TEST_F(EqCurveTest, RightClickOpensTheEntryAndTypedFrequenciesApply)
{
    set("out_eq1_gain", 0.0f);
    const auto p = handle(1);
    mouse->down(p, Mouse::right());
    ASSERT_TRUE(curve->frequencyEntry.isOpen());
    const auto field = curve->frequencyEntry.editor->getBounds();
    EXPECT_EQ(field, juce::Rectangle<int>(juce::roundToInt(p.x) - 31, juce::roundToInt(p.y) - 8, 62, 16));
    EXPECT_EQ(curve->frequencyEntry.editor->getText(), formatFrequency(value("out_eq1_freq")));
    EXPECT_EQ(curve->draggedHandle, -1);

    curve->applyEnteredFrequency(1, "2k");
    EXPECT_FLOAT_EQ(value("out_eq1_freq"), 2000.0f);

    // Low-pass typed below the high-pass: clamped to 20 Hz, then an octave kept.
    set("out_hp", 80.0f);
    curve->applyEnteredFrequency(3, "1");
    EXPECT_FLOAT_EQ(value("out_hp"), 20.0f);
    EXPECT_FLOAT_EQ(value("out_lp"), 40.0f);

    // No number keeps the value; an absurdly long number takes the range's end, never a NaN or infinity.
    set("out_eq2_freq", 1234.0f);
    curve->applyEnteredFrequency(2, "abc");
    EXPECT_NEAR(value("out_eq2_freq"), 1234.0f, 0.05f);
    curve->applyEnteredFrequency(2, juce::String::repeatedString("9", 400));
    EXPECT_FLOAT_EQ(value("out_eq2_freq"), 20000.0f);
    for (auto* param : host->tree().processor.getParameters())
        EXPECT_TRUE(std::isfinite(param->getValue()));

    // Right-click away from every handle does nothing.
    mouse->down({200.0f, 140.0f}, Mouse::right());
}

TEST_F(EqCurveTest, SoloFollowsTheStageAndNeverOutlivesTheCurve)
{
    set("mix", 50.0f);
    mouse->down({30.0f, 10.0f}); // SOLO
    EXPECT_TRUE(curve->soloOn);
    EXPECT_EQ(soloMode.load(), 2);
    mouse->down({410.0f, 10.0f}); // DRY/WET: the dry stage, soloed dry
    EXPECT_TRUE(curve->isDry);
    EXPECT_EQ(soloMode.load(), 1);
    mouse->down({410.0f, 10.0f});
    EXPECT_TRUE(curve->isOut); // back to the stage shown before
    EXPECT_EQ(soloMode.load(), 2);

    fifo->selectedTap = AnalysisFifo::output;
    curve.reset();
    EXPECT_EQ(soloMode.load(), 0);
    EXPECT_EQ(fifo->selectedTap.load(), 0);
}

TEST_F(EqCurveTest, HidingReleasesSoloAndTap)
{
    juce::Component parent;
    parent.setBounds(0, 0, 500, 200);
    parent.addAndMakeVisible(*curve);
    set("mix", 50.0f);
    curve->soloOn = true;
    curve->applySolo();
    fifo->selectedTap = AnalysisFifo::output;
    ASSERT_EQ(soloMode.load(), 2);
    curve->setVisible(false);
    EXPECT_EQ(soloMode.load(), 0);
    EXPECT_EQ(fifo->selectedTap.load(), 0);
    EXPECT_FALSE(curve->soloOn);

    curve->setVisible(true);
    curve->soloOn = true;
    curve->applySolo();
    parent.removeChildComponent(curve.get());
    EXPECT_EQ(soloMode.load(), 0);
}

TEST_F(EqCurveTest, SoloIsAbsentAtFullOrNoMix)
{
    for (float mix : {0.0f, 100.0f})
    {
        set("mix", mix);
        EXPECT_FALSE(curve->isSoloAvailable());
        mouse->down({30.0f, 10.0f});
        EXPECT_FALSE(curve->soloOn);
        EXPECT_EQ(soloMode.load(), 0);
    }
}

TEST_F(EqCurveTest, OnOffBoxIsOneGesture)
{
    mouse->down({10.0f, 10.0f});
    EXPECT_FALSE(curve->isStageEnabled());
    mouse->down({10.0f, 10.0f});
    EXPECT_TRUE(curve->isStageEnabled());
    EXPECT_EQ(counter->of("out_eq_on").begins, 2);
    EXPECT_EQ(counter->of("out_eq_on").ends, 2);
    EXPECT_EQ(counter->all().changesOutside, 0);
}

TEST_F(EqCurveTest, GoingInTheMiddleOfADragEndsItsGestures)
{
    const auto start = handle(2);
    mouse->down(start);
    mouse->drag(start + juce::Point<float>(10.0f, -10.0f));
    EXPECT_TRUE(counter->anyOpen());
    curve.reset();
    EXPECT_FALSE(counter->anyOpen());
}

// A host in touch mode records a parameter from its gesture's begin to its end, over whatever automation it had:
// the curve begins a gesture only on a parameter it is about to change, and writes nothing a parameter holds.
TEST_F(EqCurveTest, HostAutomationOnTheOtherFilterStandsWhileTheDragKeepsAnOctaveAway)
{
    set("out_hp", 100.0f);
    set("out_lp", 8000.0f);
    set("out_lp_slope", 0.0f);
    counter->clear();
    const auto start = handle(3);
    mouse->down(start);
    float x = start.x;
    for (float hz : {150.0f, 300.0f, 220.0f, 400.0f, 180.0f})
    {
        set("out_hp", hz); // the host's automation, between two moves of the hand
        x -= 6.0f;
        mouse->drag({x, start.y - 3.0f});
        EXPECT_NEAR(value("out_hp"), hz, 0.05f) << "the drag wrote over the host's high-pass";
    }
    mouse->up({x, start.y - 3.0f});
    EXPECT_NEAR(value("out_hp"), 180.0f, 0.05f);
    EXPECT_LT(value("out_lp"), 6000.0f);
    EXPECT_EQ(counter->of("out_hp").begins, 0);
    EXPECT_EQ(counter->of("out_hp").changes, 5) << "the host's writes and no other";
    EXPECT_EQ(counter->of("out_lp").begins, 1);
    EXPECT_FALSE(counter->anyOpen());
}

TEST_F(EqCurveTest, TheOtherFilterIsPushedInItsOwnGestureAndGivenBackWhenTheRuleLetsGo)
{
    set("out_hp", 200.0f);
    set("out_lp", 5000.0f);
    counter->clear();
    const auto start = handle(3);
    mouse->down(start);
    mouse->drag({start.x - 20.0f, start.y}); // still an octave apart
    EXPECT_EQ(counter->of("out_hp").begins, 0);
    mouse->drag({eqgeometry::xForFrequency(300.0f, 1.0f, 430.0f), start.y});
    EXPECT_NEAR(value("out_hp"), 150.0f, 0.3f);
    EXPECT_EQ(counter->of("out_hp").begins, 1);
    mouse->drag(start); // back where it began: the high-pass returns to where the drag found it
    EXPECT_NEAR(value("out_hp"), 200.0f, 0.3f);
    mouse->up(start);
    EXPECT_EQ(counter->of("out_hp").begins, 1);
    EXPECT_EQ(counter->of("out_hp").ends, 1);
    EXPECT_EQ(counter->all().empty, 0);
    EXPECT_TRUE(counter->balanced());
}

TEST_F(EqCurveTest, ABellDragGesturesOnlyWhatItMoves)
{
    set("out_eq1_freq", 800.0f);
    set("out_eq1_gain", 2.0f);
    const controltest::DragCase cases[] = {
        {"across and up", {25.0f, -12.0f}, false, {"out_eq1_freq", "out_eq1_gain"}},
        {"straight up", {0.0f, -12.0f}, false, {"out_eq1_gain"}},
        {"straight across", {25.0f, 0.0f}, false, {"out_eq1_freq"}},
        {"fine", {8.0f, -20.0f}, true, {"out_eq1_q"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        counter->clear();
        mouse->dragBy(handle(1), c.move, c.fine);
        controltest::expectGesturesOnlyOn(*counter, {"out_eq1_freq", "out_eq1_gain", "out_eq1_q"}, c.moved);
    }
}

TEST_F(EqCurveTest, AFilterDragGesturesNoneOnWhatItDoesNotEdit)
{
    struct Case
    {
        const char* name;
        int handle;
        float slope;
        bool fine;
        std::vector<juce::String> moved;
    };
    const Case cases[] = {
        {"high-pass, 12 dB/oct", 0, 0.0f, false, {"out_hp", "out_hp_res"}},
        {"high-pass, shelf", 0, 2.0f, false, {"out_hp", "out_hp_shelf"}},
        {"low-pass, 48 dB/oct", 3, 3.0f, false, {"out_lp", "out_lp_res"}},
        {"low-pass, fine", 3, 0.0f, true, {"out_lp_slope"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        set("out_hp", 100.0f);
        set("out_lp", 8000.0f);
        set(c.handle == 0 ? "out_hp_slope" : "out_lp_slope", c.slope);
        counter->clear();
        mouse->dragBy(handle(c.handle), {c.handle == 0 ? 20.0f : -20.0f, -20.0f}, c.fine);
        controltest::expectGesturesOnlyOn(*counter,
                                          {"out_hp", "out_hp_res", "out_hp_slope", "out_hp_shelf", "out_lp",
                                           "out_lp_res", "out_lp_slope", "out_lp_shelf"},
                                          c.moved);
    }
}

TEST_F(EqCurveTest, AResetOrATypedFrequencyOfWhatIsAlreadyThereSendsNothing)
{
    // Every parameter of the stage at its default.
    for (int h : {0, 1, 2, 3})
        mouse->doubleClick(handle(h));
    set("out_eq2_freq", 2000.0f);
    counter->clear();
    for (int h : {0, 1, 2, 3})
        mouse->doubleClick(handle(h));
    curve->applyEnteredFrequency(2, "2k");
    curve->applyEnteredFrequency(3, formatFrequency(value("out_lp")));
    EXPECT_EQ(counter->all().begins, 0);
    EXPECT_EQ(counter->all().changes, 0);

    // A typed low-pass an octave clear of the high-pass leaves the high-pass alone.
    set("out_hp", 100.0f);
    counter->clear();
    curve->applyEnteredFrequency(3, "8k");
    EXPECT_FLOAT_EQ(value("out_lp"), 8000.0f);
    EXPECT_EQ(counter->of("out_lp").begins, 1);
    EXPECT_EQ(counter->of("out_hp").begins, 0);
    EXPECT_EQ(counter->of("out_hp").changes, 0);
    EXPECT_TRUE(counter->balanced());
}

TEST_F(EqCurveTest, HandleLabelTexts)
{
    set("out_eq2_freq", 1250.0f);
    set("out_eq2_gain", -3.5f);
    set("out_eq2_q", 0.9f);
    EXPECT_EQ(curve->handleLabelText(2), formatFrequency(1250.0f) + "  -3.5 dB  Q 0.90");
    set("out_eq1_gain", 0.0f);
    EXPECT_EQ(curve->handleLabelText(1), formatFrequency(value("out_eq1_freq")) + "  +0.0 dB  Q 0.90");

    set("out_hp_slope", 2.0f);
    set("out_hp_shelf", -6.0f);
    EXPECT_EQ(curve->handleLabelText(0), formatFrequency(value("out_hp")) + " - Shelf  -6.0 dB");
    set("out_hp_shelf", 4.2f);
    EXPECT_EQ(curve->handleLabelText(0), formatFrequency(value("out_hp")) + " - Shelf  +4.2 dB");
    const std::pair<float, const char*> cuts[] = {{0.0f, "12 dB/oct"}, {1.0f, "24 dB/oct"}, {3.0f, "48 dB/oct"}};
    set("out_lp_res", 1.5f);
    for (const auto& [slope, text] : cuts)
    {
        set("out_lp_slope", slope);
        EXPECT_EQ(curve->handleLabelText(3), formatFrequency(value("out_lp")) + " - " + text + "  Q 1.50");
    }
}

TEST_F(EqCurveTest, TooltipsNameSlopeOrQ)
{
    set("out_hp", 200.0f);
    mouse->move(handle(0));
    EXPECT_TRUE(curve->getTooltip().contains("change slope"));
    mouse->move(handle(1));
    EXPECT_TRUE(curve->getTooltip().contains("change Q"));
    mouse->move({410.0f, 10.0f});
    EXPECT_TRUE(curve->getTooltip().startsWith("WET - "));
    mouse->move({200.0f, 140.0f});
    EXPECT_TRUE(curve->getTooltip().isEmpty());
}

TEST_F(EqCurveTest, HandlesOfAFlatStageSitOnTheZeroLine)
{
    set("out_hp", 20.0f);
    set("out_lp", 20000.0f);
    for (int h = 0; h < 4; ++h)
        EXPECT_FLOAT_EQ(handle(h).y, 75.0f) << h;
    set("out_eq1_gain", 18.0f);
    EXPECT_FLOAT_EQ(handle(1).y, 75.0f - 68.0f);
}
} // namespace

namespace
{
TEST(EqCurveAnimation, SwitchingTheStageOffDimsOverOneHundredSixtyMilliseconds)
{
    ManualAnimationClock clock;
    auto host = controltest::makeHost();
    EqCurve curve(host->tree());
    EXPECT_EQ(curve.dimLevel.progress, 1.0f); // the first state shows without animating
    controltest::setPlain(host->tree(), "out_eq_on", 0.0f);
    curve.pollParameters();
    EXPECT_FALSE(curve.stageEnabled);
    clock.advance(80);
    const float half = curve.dimLevel.tick();
    EXPECT_GT(half, 0.0f);
    EXPECT_LT(half, 1.0f);
    clock.advance(80);
    EXPECT_EQ(curve.dimLevel.tick(), 0.0f);
    EXPECT_EQ(curve.enabledLevel.tick(), 0.0f);
}

// With music the levels change on every 16 ms tick and the curve is redrawn at every tick; a stop of the
// analyser clears the display at once.
TEST_F(EqCurveTest, SpectrumFollowsEveryTick)
{
    RepaintRecorder window(*curve);
    juce::Random random(3);
    juce::AudioBuffer<float> block(2, 768);
    int redraws = 0;
    for (int tick = 0; tick < 60; ++tick)
    {
        // A tap is chosen by the first update; from then on every tick brings 768 new samples of noise whose
        // level alternates by 20 dB.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample(ch, i, (random.nextFloat() - 0.5f) * (tick % 2 == 0 ? 1.0f : 0.1f));
        fifo->push(block, block.getNumSamples(), fifo->selectedTap.load());
        window.peer().requests.clear();
        curve->updateAnalyser(0.016, true);
        redraws += window.peer().requests.empty() ? 0 : 1;
        window.peer().paintPending();
    }
    EXPECT_TRUE(curve->analyser.hasData);
    // The first five ticks gather the first 4096 samples; every tick after them moves the levels.
    EXPECT_GE(redraws, 54);

    window.peer().requests.clear();
    curve->updateAnalyser(0.016, false);
    EXPECT_FALSE(window.peer().requests.empty());
    EXPECT_FALSE(curve->analyser.hasData);
}

// Each tick runs the analyser's steps in full, however short: a 16 ms tick selects the stage's tap, a stage
// switch is heard by the very next tick, and without new audio the levels fall by that tick's share.
TEST_F(EqCurveTest, EveryTickSelectsTheTapAndMovesTheLevels)
{
    curve->updateAnalyser(0.016, true);
    EXPECT_EQ(fifo->selectedTap.load(), AnalysisFifo::output);
    curve->setStage(false, false);
    curve->updateAnalyser(0.016, true);
    EXPECT_EQ(fifo->selectedTap.load(), AnalysisFifo::input);
    curve->setStage(true, true);
    curve->updateAnalyser(0.016, true);
    EXPECT_EQ(fifo->selectedTap.load(), AnalysisFifo::dry);

    // On stage "out" (the dry stage reads as heard, and this tree has no dry level): a frame of a loud tone, then
    // a silent one, which lowers every lit level by 42 dB/s x 16 ms at the next tick.
    curve->setStage(false, true);
    curve->updateAnalyser(0.016, true);
    EXPECT_EQ(fifo->selectedTap.load(), AnalysisFifo::output);
    juce::AudioBuffer<float> tone(2, 4096);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample(ch, i, 0.9f * std::sin(0.13f * float(i)));
    fifo->push(tone, tone.getNumSamples(), fifo->selectedTap.load());
    for (int i = 0; i < 30; ++i)
        curve->updateAnalyser(0.016, true); // the same frame again: the levels settle on it
    ASSERT_TRUE(curve->analyser.hasData);
    const auto peak = *std::max_element(curve->analyser.levels.begin(), curve->analyser.levels.end());
    ASSERT_GT(peak, SpectrumAnalyser::floorDb + 20.0f);

    // A silent frame: at the next tick every lit level falls by exactly that tick's share.
    juce::AudioBuffer<float> silence(2, 4096);
    silence.clear();
    fifo->push(silence, 4096, fifo->selectedTap.load());
    const auto before = curve->analyser.levels;
    curve->updateAnalyser(0.016, true);
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] > SpectrumAnalyser::floorDb + 1.0f)
            EXPECT_NEAR(curve->analyser.levels[i], before[i] - 0.016f * SpectrumAnalyser::fallDbPerSecond, 1.0e-3f)
                << i;
}

// A moving spectrum repaints only where its line moved, patch by patch, from a kept picture: what the window
// shows after many such frames is what a fresh paint of the same spectrum shows (nothing stale where the line
// was, nothing cut where it is now), at scale 1 and 2.5.
TEST_F(EqCurveTest, SpectrumPatchesLeaveWhatAFreshPaintWouldShow)
{
    curve->setScheme(&getScheme(0));
    for (const float scale : {1.0f, 2.5f})
    {
        SCOPED_TRACE(scale);
        juce::Component holder;
        holder.setSize(juce::roundToInt(432.0f * scale), juce::roundToInt(150.0f * scale));
        holder.addAndMakeVisible(*curve);
        curve->setTransform(juce::AffineTransform::scale(scale));
        RepaintRecorder window(holder);
        window.peer().paintPending();

        juce::Random random(11);
        auto levels = curve->analyser.levels;
        levels.fill(-40.0f);
        curve->analyser.hasData = true;
        const int wholeBefore = curve->picture.getWholeRenders();
        for (int frame = 0; frame < 40; ++frame)
        {
            // A few bins a frame, mostly by small steps and now and then across the scale; every fifth frame still.
            if (frame % 5 != 4)
                for (int k = 0; k < 3; ++k)
                {
                    auto& level = levels[(size_t)random.nextInt((int)levels.size())];
                    const float reach = random.nextInt(4) == 0 ? 80.0f : 8.0f;
                    level = juce::jlimit(-90.0f, 10.0f, level + (random.nextFloat() - 0.5f) * reach);
                }
            curve->analyser.levels = levels;
            const auto area = curve->showAnalyserLevels();
            if (frame % 5 == 4)
                EXPECT_TRUE(area.isEmpty());
            window.peer().paintPending();
        }
        // The spectrum's first frame is a patch over the whole curve; the picture itself is kept throughout.
        EXPECT_EQ(curve->picture.getWholeRenders(), wholeBefore);
        EXPECT_GT(curve->picture.getPatchRenders(), 20);

        const auto patched = window.peer().getImage().createCopy();
        curve->picture.reset();
        holder.repaint();
        window.peer().paintPending();
        const auto& fresh = window.peer().getImage();
        // JUCE's rasteriser is not quite clip-invariant: where a clip's edge cuts a filled shape or the line, the
        // pixels beside it can come out a level or two apart. A stale or cut line is tens of levels off.
        int worst = 0;
        for (int y = 0; y < fresh.getHeight(); ++y)
            for (int x = 0; x < fresh.getWidth(); ++x)
            {
                const auto a = patched.getPixelAt(x, y), b = fresh.getPixelAt(x, y);
                for (const auto [p, q] : {std::pair{a.getRed(), b.getRed()}, std::pair{a.getGreen(), b.getGreen()},
                                          std::pair{a.getBlue(), b.getBlue()}, std::pair{a.getAlpha(), b.getAlpha()}})
                    worst = std::max(worst, std::abs((int)p - (int)q));
            }
        EXPECT_LE(worst, 2);
        holder.removeChildComponent(curve.get());
        curve->setTransform({});
    }
}
} // namespace
