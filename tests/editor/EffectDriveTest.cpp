/*
 * Checks EffectDrive's pure mappings and its per-tick state: the macro (top at 127) becomes a
 * drive, a peak becomes a decibel-scaled level, and step() moves drive, level and the smoothed
 * macro on by a tick length that takeTickStep clamps.
 */
#include "editor/EffectDrive.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(EffectDrive, MacroDriveStartsAtFortyPercentAndIsFullAtTheTop)
{
    struct Case
    {
        float macro, drive;
    };
    // 50.8 is 40% of 127, where drive begins; 0.7 × 127 lies halfway from 40% to the top, so drive
    // is 0.5.
    for (const auto& c : {Case{0.0f, 0.0f}, Case{50.8f, 0.0f}, Case{0.7f * 127.0f, 0.5f}, Case{127.0f, 1.0f}})
        EXPECT_NEAR(EffectDrive::driveFromMacro(c.macro), c.drive, 1.0e-5f) << c.macro;
}

TEST(EffectDrive, LevelMapsMinusSixtyToZeroDecibels)
{
    struct Case
    {
        float peak, target;
    };
    // 0.001 is -60 dB and reads 0, 0.0316228 is -30 dB and reads 0.5, peaks above 1 clamp to 1,
    // and zero or negative peaks read 0.
    for (const auto& c : {Case{0.0f, 0.0f}, Case{-1.0f, 0.0f}, Case{0.0001f, 0.0f}, Case{0.001f, 0.0f},
                          Case{0.0316228f, 0.5f}, Case{1.0f, 1.0f}, Case{4.0f, 1.0f}})
        EXPECT_NEAR(EffectDrive::levelTarget(c.peak), c.target, 1.0e-4f) << c.peak;
}

TEST(EffectDrive, LevelRisesAtOnceAndFallsWithItsTimeConstant)
{
    EffectDrive d;
    d.outputLevel = 0.2f;
    d.step(127.0f, 1.0f, false, 0.016f);
    EXPECT_FLOAT_EQ(d.outputLevel, 1.0f);
    EXPECT_FLOAT_EQ(d.vfxDrive, 1.0f);

    // Silence: after one time constant (0.15 s in 50 ms steps) 1/e of the way remains.
    for (int i = 0; i < 3; ++i)
        d.step(127.0f, 0.0f, false, 0.05f);
    EXPECT_NEAR(d.outputLevel, std::exp(-1.0f), 1.0e-4f);
    for (int i = 0; i < 100; ++i)
        d.step(127.0f, 0.0f, false, 0.05f);
    EXPECT_EQ(d.outputLevel, 0.0f); // snapped once within 0.0005
    EXPECT_EQ(d.vfxDrive, 0.0f);

    // A peak that is not a number reads as silence.
    d.step(127.0f, std::nanf(""), false, 0.05f);
    EXPECT_EQ(d.outputLevel, 0.0f);
}

TEST(EffectDrive, BypassZeroesDriveAndLevel)
{
    EffectDrive d;
    d.step(127.0f, 1.0f, true, 0.016f);
    EXPECT_EQ(d.macroDrive, 0.0f);
    EXPECT_EQ(d.outputLevel, 0.0f);
    EXPECT_EQ(d.vfxDrive, 0.0f);
}

TEST(EffectDrive, SmoothedMacroGlidesAQuarterPerTickAndSnaps)
{
    EffectDrive d;
    d.step(127.0f, 0.0f, false, 0.016f);
    EXPECT_FLOAT_EQ(d.smoothedMacro, 0.25f);
    d.step(127.0f, 0.0f, false, 0.016f);
    // The target is 1 with the macro at the top: 0 + 0.25 × 1 = 0.25, then 0.25 + 0.25 × 0.75 =
    // 0.4375.
    EXPECT_FLOAT_EQ(d.smoothedMacro, 0.4375f);
    int ticks = 2;
    while (d.smoothedMacro != 1.0f && ticks < 100)
    {
        d.step(127.0f, 0.0f, false, 0.016f);
        ++ticks;
    }
    EXPECT_LT(ticks, 30);
}

TEST(EffectDrive, TickStepIsClampedToFiftyMilliseconds)
{
    struct Case
    {
        double last, now, step;
    };
    // Each step is now minus last, held between 0 and 0.05, so 2 s gives 0.05 and a clock going
    // back gives 0; last becomes now.
    for (const auto& c : {Case{10.0, 10.016, 0.016}, Case{10.0, 12.0, 0.05}, Case{10.0, 9.0, 0.0}})
    {
        double last = c.last;
        EXPECT_NEAR(takeTickStep(c.now, last), c.step, 1.0e-9) << c.now;
        EXPECT_EQ(last, c.now);
    }
}
