/*
 * Tests the shift-sync helpers: a clamped table of 19 note divisions, and the 0 to 127 shift value
 * split into 19 bands on each side of centre 64. They also cover tempo-synced rates, a linear Hz
 * mapping and transient decay conversions.
 */
#include "plugin/ShiftSync.h"

#include <gtest/gtest.h>

TEST(ShiftSync, DivisionTableClampsItsIndex)
{
    EXPECT_EQ(getNumShiftSyncDivisions(), 19);
    EXPECT_STREQ(getShiftSyncDivision(-1).label, "4 BAR");
    EXPECT_EQ(getShiftSyncDivision(-1).beats, 16.0f);
    EXPECT_STREQ(getShiftSyncDivision(19).label, "1/64");
    EXPECT_STREQ(getShiftSyncDivision(5).label, "1/2T");
    EXPECT_FLOAT_EQ(getShiftSyncDivision(17).beats, 0.083333336f);
}

TEST(ShiftSync, IndexFromValueBands)
{
    // Each band is 63 / 19 ≈ 3.316 wide, so band 0 runs from 64 to about 67.316. Values under 64
    // mirror the bands downward, which is why 1 and 0 both land in band 18.
    const std::pair<float, int> cases[] = {{64, 0},       {67.3f, 0}, {67.32f, 1}, {123.68f, 17},
                                           {123.69f, 18}, {127, 18},  {1, 18},     {0, 18}};
    for (auto [v, index] : cases)
        EXPECT_EQ(shiftSyncIndexFromValue(v), index) << v;
}

TEST(ShiftSync, BandMiddlesRoundTrip)
{
    // Band middle: 64 + 7.5 × 3.316 ≈ 88.868, and the negative side gives 64 − 24.868 ≈ 39.132.
    EXPECT_NEAR(shiftValueFromSyncIndex(7, false), 88.868423f, 1e-4f);
    EXPECT_NEAR(shiftValueFromSyncIndex(7, true), 39.131577f, 1e-4f);
    EXPECT_NEAR(shiftValueFromSyncIndex(0, false), 65.6579f, 1e-4f);
    EXPECT_NEAR(shiftValueFromSyncIndex(18, true), 2.6579f, 1e-4f);
    for (int i = 0; i < 19; ++i)
        for (bool negative : {false, true})
            EXPECT_EQ(shiftSyncIndexFromValue(shiftValueFromSyncIndex(i, negative)), i);
}

// At 90 bpm, band 5 at 1/2T gives 1.5 beats per second divided by 4/3 beats, which is 1.125 Hz. A
// value of 64.02 counts as centred and gives 0.
TEST(ShiftSync, SyncedRates)
{
    const struct
    {
        float v;
        double bpm;
        float hz;
    } cases[] = {{88.868423f, 120, 2},     {39.131577f, 120, -2}, {65.657898f, 120, 0.125f}, {125.342102f, 120, 32},
                 {82.236839f, 90, 1.125f}, {64.02f, 120, 0},      {64.02f, 300, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(computeShiftSyncRateHz(c.v, c.bpm), c.hz, 1e-5f) << c.v;
}

TEST(ShiftSync, HzConversions)
{
    // 64 + 500 × 63 / 1000 = 95.5. Results are clamped to the range 1 to 127.
    const std::pair<float, float> toValue[] = {{500, 95.5f}, {-250, 48.25f}, {0, 64}, {-1000, 1}, {2500, 127}};
    for (auto [hz, v] : toValue)
        EXPECT_FLOAT_EQ(shiftValueFromHz(hz), v) << hz;

    const std::pair<float, float> toHz[] = {{0, -1000}, {1, -1000}, {127, 1000}, {95.5f, 500}};
    for (auto [v, hz] : toHz)
        EXPECT_FLOAT_EQ(shiftHzFromValue(v), hz) << v;

    EXPECT_TRUE(isShiftCentred(63.97f));
    EXPECT_TRUE(isShiftCentred(64.03f));
    EXPECT_FALSE(isShiftCentred(63.96f));
    EXPECT_FALSE(isShiftCentred(64.04f));
}

TEST(ShiftSync, TransientDecayConversions)
{
    // The speed times the decay in ms stays at 3953.5. Decays are clamped to 7 ms at the short end
    // and 200 ms at the long end.
    EXPECT_NEAR(transientSpeedFromDecayMs(50), 79.07f, 1e-4f);
    EXPECT_FLOAT_EQ(transientSpeedFromDecayMs(5), 564.7857f);
    EXPECT_FLOAT_EQ(transientSpeedFromDecayMs(500), 19.7675f);
    EXPECT_FLOAT_EQ(transientDecayMsFromSpeed(0), 3953.5f);

    const std::pair<float, const char*> texts[] = {
        {100, "39.53 ms"},    {200, "19.76 ms"}, {19.7675f, "200.00 ms"}, {564.7857f, "7.00 ms"},
        {79.07f, "50.00 ms"}, {25, "158.14 ms"}, {4000, "0.98 ms"}};
    for (auto [speed, text] : texts)
        EXPECT_EQ(formatTransientDecay(speed), text) << speed;
}
