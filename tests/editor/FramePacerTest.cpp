#include "editor/FramePacer.h"

#include <gtest/gtest.h>

TEST(FramePacer, MeasuredRatesBecomeEffectRates)
{
    struct Case
    {
        int frames;
        double seconds, previous, rate;
    };
    for (const auto& c :
         {Case{20, 1.0, 60.0, 17.0}, Case{55, 1.0, 30.0, 60.0}, Case{54, 1.0, 30.0, 45.9}, Case{9, 1.0, 60.0, 8.0},
          Case{3, 1.0, 42.0, 42.0}, Case{4, 0.1, 60.0, 13.6}, Case{10, 0.1, 30.0, 34.0}})
        EXPECT_NEAR(FramePacer::rateFromMeasurement(c.frames, c.seconds, c.previous), c.rate, 1.0e-9)
            << c.frames << " frames in " << c.seconds << " s";
}

TEST(FramePacer, AChosenRateSetsTheInterval)
{
    FramePacer pacer;
    EXPECT_DOUBLE_EQ(pacer.interval(30, 5.0), 1.0 / 30.0);
    EXPECT_DOUBLE_EQ(pacer.interval(1, 5.0), 1.0);

    // Effect repaints at 30 Hz: due no sooner than 1/30 - 1/120 s after the last.
    pacer.repainted(5.0);
    EXPECT_FALSE(pacer.isDue(true, 5.0 + 0.024, 1.0 / 30.0));
    EXPECT_TRUE(pacer.isDue(true, 5.0 + 0.025, 1.0 / 30.0));
    EXPECT_FALSE(pacer.isDue(false, 6.0, 1.0 / 30.0)); // nothing changed, nothing due
}

TEST(FramePacer, AutomaticModeMeasuresOneSecondInEleven)
{
    FramePacer pacer;
    double t = 100.0;
    EXPECT_DOUBLE_EQ(pacer.interval(0, t), 1.0 / 60.0); // first tick starts measuring
    EXPECT_TRUE(pacer.isMeasuring());

    // 20 frames painted during the measuring second: 17 Hz for the next ten seconds.
    for (int i = 0; i < 20; ++i)
        pacer.countFrame();
    t += 1.0;
    EXPECT_DOUBLE_EQ(pacer.interval(0, t), 1.0 / 17.0);
    EXPECT_FALSE(pacer.isMeasuring());
    EXPECT_DOUBLE_EQ(pacer.interval(0, t + 9.9), 1.0 / 17.0);

    // Then measuring again, at up to 60 Hz, from zero frames.
    EXPECT_DOUBLE_EQ(pacer.interval(0, t + 10.0), 1.0 / 60.0);
    EXPECT_TRUE(pacer.isMeasuring());
    EXPECT_EQ(pacer.getFrameCount(), 0);

    // A measuring period with too few frames keeps the previous rate.
    pacer.countFrame();
    EXPECT_DOUBLE_EQ(pacer.interval(0, t + 11.0), 1.0 / 17.0);
}
