/*
 * Checks the level meter and its readout. setLevel(peak, dt) turns a linear peak into a dB level
 * between -60 and the top of the scale, and that level sets the count of lit segments. A rise
 * shows at once, while a fall is timed only by the dt passed in. MeterReadout formats the level of
 * the meter it points to each time it is refreshed. The last test checks that the meter's partial
 * repaints add up to a full paint.
 */
#include "controls/LevelMeter.h"
#include "controls/MeterReadout.h"
#include "presets/Scheme.h"
#include "support/RepaintRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
float dbToPeak(float db)
{
    // Converts dB to a linear peak, for example -6 dB → 10^(-0.3) ≈ 0.501 and 0 dB → 1.
    return std::pow(10.0f, db / 20.0f);
}
} // namespace

TEST(LevelMeter, SegmentsLightFromMinusSixtyToPlusSix)
{
    const struct
    {
        float peak;
        int lit;
    } cases[] = {
        {0.0f, 0},
        {-1.0f, 0},
        {dbToPeak(-70.0f), 0},
        {dbToPeak(-59.0f), 1},
        {1.0f, 31},
        {dbToPeak(1.0f), 31},
        {dbToPeak(1.2f), 32},
        {dbToPeak(5.0f), 33},
        {dbToPeak(5.1f), 34},
        {dbToPeak(20.0f), 34},
        {std::nanf(""), 0},
    };
    for (const auto& c : cases)
    {
        LevelMeter meter;
        meter.setLevel(c.peak, 0.016f);
        EXPECT_EQ(meter.getLitCount(), c.lit) << c.peak;
    }
}

TEST(LevelMeter, RisesAtOnceAndReleasesWithASixtyMillisecondConstant)
{
    LevelMeter meter;
    // Before the first feed the count is -1, which no real level gives, so the first setLevel
    // always differs and repaints.
    EXPECT_EQ(meter.getLitCount(), -1) << "the first feed always repaints";
    meter.setLevel(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(meter.getLevelDb(), 0.0f) << "a rise is shown at once whatever dt is";

    meter.setLevel(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(meter.getLevelDb(), 0.0f) << "no time, no fall";

    // The meter's clock is the dt it is handed: one 16 ms tick falls by 1 -
    // exp(-16/60) of the way.
    meter.setLevel(0.0f, 0.016f);
    // One 16 ms tick is 0.016 / 0.06 ≈ 0.267 time constants, so the fall is 60 × (1 − e^-0.267) ≈
    // 60 × 0.234 ≈ 14.04 dB.
    EXPECT_NEAR(meter.getLevelDb(), -60.0f * (1.0f - std::exp(-0.016f / 0.06f)), 1e-4f);
    EXPECT_NEAR(meter.getLevelDb(), -14.04f, 0.01f);

    // About 31 more ticks follow, so the total reaches roughly half a second, over eight time
    // constants, and the level ends within 0.02 dB of -60.
    float elapsed = 0.016f;
    while (elapsed < 0.5f - 1e-6f)
    {
        meter.setLevel(0.0f, 0.016f);
        elapsed += 0.016f;
        EXPECT_GE(meter.getLevelDb(), -60.0f) << "never passes the target";
    }
    EXPECT_NEAR(meter.getLevelDb(), -60.0f, 0.02f);
}

TEST(LevelMeter, ALongPauseFallsNoFurtherThanAQuarterSecond)
{
    LevelMeter stalled, quarter;
    stalled.setLevel(1.0f, 0.016f);
    quarter.setLevel(1.0f, 0.016f);
    // A 3 s gap falls only as far as 0.25 s does. That is about 4.2 time constants, which leaves
    // the level near -59.1 dB, still short of -60.
    stalled.setLevel(0.0f, 3.0f);
    quarter.setLevel(0.0f, 0.25f);
    EXPECT_FLOAT_EQ(stalled.getLevelDb(), quarter.getLevelDb());
    EXPECT_GT(stalled.getLevelDb(), -60.0f);
}

TEST(LevelMeter, AnInfinitePeakIsIgnored)
{
    LevelMeter meter;
    meter.setLevel(0.5f, 0.016f);
    const float level = meter.getLevelDb();
    // After the infinite peak is ignored, a normal fall from the kept level must still give a
    // finite value.
    meter.setLevel(std::numeric_limits<float>::infinity(), 0.016f);
    EXPECT_FLOAT_EQ(meter.getLevelDb(), level);
    meter.setLevel(0.0f, 0.016f);
    EXPECT_TRUE(std::isfinite(meter.getLevelDb()));
}

TEST(LevelMeter, ResetEmptiesAtOnce)
{
    LevelMeter meter;
    meter.setLevel(0.5f, 0.016f);
    // reset goes straight to -60 dB with 0 lit segments, not back to the -1 a new meter reports.
    meter.reset();
    EXPECT_FLOAT_EQ(meter.getLevelDb(), -60.0f);
    EXPECT_EQ(meter.getLitCount(), 0);
}

TEST(MeterReadout, ShowsTheLevelWithOneDecimal)
{
    MeterReadout readout;
    readout.refresh();
    EXPECT_EQ(readout.getText(), "--") << "no meter yet";

    LevelMeter meter;
    readout.meter = &meter;
    const struct
    {
        float db;
        const char* text;
    } cases[] = {
        {-60.0f, "-inf"}, {-59.96f, "-inf"}, {-59.94f, "-59.9"}, {-12.34f, "-12.3"},
        {0.0f, "0.0"},    {-0.02f, "0.0"},   {4.2f, "4.2"},      {6.0f, "6.0"},
    };
    for (const auto& c : cases)
    {
        meter.reset();
        // reset() first lets a dt of 0 still show the target, because a rise from empty needs no
        // time. Levels of -60 dB or below are fed as a zero peak.
        meter.setLevel(c.db <= -60.0f ? 0.0f : dbToPeak(c.db), 0.0f);
        readout.refresh();
        EXPECT_EQ(readout.getText(), juce::String(c.text)) << c.db;
    }

    // Written without the heap, the text still rounds as juce::String does, halves included.
    for (float db = -59.9f; db <= 6.0f; db += 0.0137f)
    {
        meter.reset();
        meter.setLevel(dbToPeak(db), 0.0f);
        const auto expected = juce::String(meter.getLevelDb(), 1);
        readout.refresh();
        // The reference is juce::String with one decimal, with "-0.0" turned into "0.0" to match
        // the readout.
        EXPECT_EQ(readout.getText(), expected == "-0.0" ? juce::String("0.0") : expected) << meter.getLevelDb();
    }
}

// The meter repaints only the segments that changed; what the window then shows must be what a whole paint
// would show.
TEST(LevelMeter, RepaintsOnlyChangedSegmentsAndTheyAddUpToTheWholePicture)
{
    LevelMeter meter;
    meter.scheme = &getScheme(0);
    meter.setSize(21, 228);
    RepaintRecorder window(meter);
    // The first feed repaints the whole meter, and paintPending() applies that paint, so the loop
    // starts from a painted picture with no requests left over.
    meter.setLevel(0.0f, 0.016f);
    window.peer().paintPending();

    const float levels[] = {-30.0f, -29.0f, 3.0f, -10.0f, -12.0f, -60.0f, 6.0f, -45.0f};
    for (const float db : levels)
    {
        window.peer().requests.clear();
        const int before = meter.getLitCount();
        // A quarter-second dt is the longest fall the meter allows per call, so each step moves as
        // far as one call can.
        meter.setLevel(dbToPeak(db), 0.25f);
        const int changed = std::abs(meter.getLitCount() - before);
        window.peer().paintPending();
        int height = 0;
        for (const auto& r : window.peer().requests)
            height += r.getHeight();
        if (changed == 0)
            EXPECT_EQ(height, 0) << db;
        else
            EXPECT_LE(height, (int)std::ceil(changed * 222.0f / LevelMeter::numSegments) + 10) << db;
    }

    juce::Image whole(juce::Image::ARGB, 21, 228, true);
    {
        juce::Graphics g(whole);
        g.fillAll(juce::Colours::black);
        // A fresh full paint is compared pixel by pixel with what the recorded partial repaints
        // left in the window.
        meter.paintEntireComponent(g, false);
    }
    const auto& shown = window.peer().getImage();
    int differing = 0;
    for (int y = 0; y < 228; ++y)
        for (int x = 0; x < 21; ++x)
            if (shown.getPixelAt(x, y) != whole.getPixelAt(x, y))
                ++differing;
    EXPECT_EQ(differing, 0);
}
