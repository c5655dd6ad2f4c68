/*
 * Checks that animation::settle leaves a value resting at the end of the chosen direction, with no
 * run in progress, whatever progress and direction it held before. It also checks that a later
 * animation::run starts from that settled end. Each value comes from animation::make, and tickAt
 * advances it to a time given relative to lastTimeMs.
 */
#include "gui/AnimationSteps.h"

#include <gtest/gtest.h>

TEST(AnimationSteps, SettleStandsAtTheEndOfTheDirectionWithoutARun)
{
    // Each case sets progress and direction by hand, settles in a direction and expects the value
    // shown afterwards.
    const struct
    {
        float progressBefore;
        bool forwardBefore;
        bool settleForward;
        float expectedValue;
    } cases[] = {
        {0.0f, false, true, 1.0f},                             // fresh value, shown on at once
        {0.0f, false, false, 0.0f}, {0.4f, true, false, 0.0f}, // mid-run: the run is dropped
        {0.4f, false, true, 1.0f},  {1.0f, true, true, 1.0f},
    };
    for (const auto& c : cases)
    {
        auto value = animation::make(160, EaseCurve::sineOut, EaseCurve::sineOut);
        value.progress = c.progressBefore;
        value.forward = c.forwardBefore;

        animation::settle(value, c.settleForward);

        EXPECT_EQ(value.forward, c.settleForward);
        // On failure the message names the starting progress and the settle direction.
        EXPECT_FALSE(animation::isMoving(value)) << c.progressBefore << " " << c.settleForward;
        EXPECT_FLOAT_EQ(value.getValue(), c.expectedValue);
        // Time passing afterwards changes nothing: there is no run to finish.
        EXPECT_FLOAT_EQ(value.tickAt(value.lastTimeMs + 500), c.expectedValue);
    }
}

TEST(AnimationSteps, RunAfterSettleMovesFromTheSettledEnd)
{
    auto value = animation::make(100, EaseCurve::linear, EaseCurve::linear);
    animation::settle(value, true);
    animation::run(value, false);
    EXPECT_TRUE(animation::isMoving(value));
    // The curve is linear over 100 ms, so 25 ms into a backward run from 1 gives 1 - 25/100 =
    // 0.75.
    EXPECT_FLOAT_EQ(value.tickAt(value.lastTimeMs + 25), 0.75f);
    // 75 ms past the last tick makes 100 ms in all, so the run reaches 0 and is over.
    EXPECT_FLOAT_EQ(value.tickAt(value.lastTimeMs + 75), 0.0f);
    EXPECT_FALSE(animation::isMoving(value));
}
