/*
 * Drives ParticleOverlay through a subclass that fixes its bounds, intensity, direction, random
 * seed and centre. The tests call step with a fixed dt and read the spark and streak lists and the
 * timers directly. They cover the cut-off below the minimum intensity, the spawn rate, streak
 * lifetime and length, spark radius limits, the spark cap, the direction sampler and makeJitter.
 */
#include "editor/ParticleOverlay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Overlay : ParticleOverlay
{
    explicit Overlay(float a, bool out = false)
    {
        setBounds(215, 33, 267, 324);
        intensity = a;
        outward = out;
        // The fixed seed makes every run draw the same numbers, so the counts checked below
        // repeat.
        random.setSeed(12345);
        centreX = 349.5f;
        centreY = 192.0f;
    }
};

// The number of spawn turns over a run, read back from where the timer stands: each turn adds one interval.
int sparkTurns(float intensity, float seconds, float dt)
{
    Overlay o(intensity);
    int steps = (int)std::lround(seconds / dt);
    for (int i = 0; i < steps; ++i)
        o.step(dt);
    // Mirrors the spawn interval. Intensity 1 gives 0.01 s, or 100 turns a second; 0.5 gives 0.025
    // s, or 40; 0.05 gives 0.0385 s, about 26.
    const float interval = std::max(0.04f - 0.03f * intensity, 0.005f);
    // The steps took steps × dt off the timer, and each turn added one interval back. So the timer
    // plus the elapsed time, divided by the interval, counts the turns.
    return (int)std::lround((o.sparkTimer + (float)steps * dt) / interval);
}
} // namespace

TEST(ParticleOverlay, BelowTheMinimumNothingIsKept)
{
    Overlay o(0.049f);
    o.sparks.push_back({});
    o.streaks.push_back({});
    o.sparkTimer = 0.3f;
    o.step(0.016f);
    EXPECT_TRUE(o.sparks.empty());
    EXPECT_TRUE(o.streaks.empty());
    // At 0.049 the lists are emptied, but neither timer runs.
    EXPECT_FLOAT_EQ(o.sparkTimer, 0.3f); // the timers keep their values
}

TEST(ParticleOverlay, SpawnTurnsFollowTheIntensity)
{
    struct Case
    {
        float intensity;
        int turnsPerSecond;
    };
    // 0.05: every 38.5 ms; 1: every 10 ms (several per 16 ms tick).
    for (const auto& c : {Case{0.05f, 26}, Case{0.5f, 40}, Case{1.0f, 100}})
        EXPECT_NEAR(sparkTurns(c.intensity, 1.0f, 0.016f), c.turnsPerSecond, 1) << c.intensity;
}

TEST(ParticleOverlay, StreaksOnlyAboveThirtyPercentAndLiveFifteenHundredths)
{
    Overlay calm(0.3f);
    for (int i = 0; i < 100; ++i)
        calm.step(0.016f);
    EXPECT_TRUE(calm.streaks.empty());
    // At exactly 0.3 no streak appears and the streak timer stays at 0, so streaks need an
    // intensity above 0.3, not equal to it.
    EXPECT_EQ(calm.streakTimer, 0.0f);
    EXPECT_FALSE(calm.sparks.empty());

    Overlay hot(1.0f);
    size_t most = 0;
    for (int i = 0; i < 100; ++i)
    {
        hot.step(0.016f);
        most = std::max(most, hot.streaks.size());
        for (const auto& s : hot.streaks)
        {
            EXPECT_LT(s.age, 0.15f);
            EXPECT_GE(s.length, 80.0f + 80.0f);
            // Lengths must fall between 160 and 280.
            EXPECT_LE(s.length, 80.0f + 120.0f + 80.0f);
        }
    }
    // A turn every 50 ms, each streak living 150 ms: at most three or four at once.
    EXPECT_GE(most, 2u);
    EXPECT_LE(most, 4u);
}

TEST(ParticleOverlay, SparksStayBetweenTheDialAndTheReach)
{
    for (const bool outward : {false, true})
    {
        Overlay o(1.0f, outward);
        EXPECT_FLOAT_EQ(o.reach(), 226.8f);
        for (int i = 0; i < 200; ++i)
        {
            o.step(0.016f);
            ASSERT_LE(o.sparks.size(), (size_t)ParticleOverlay::maxSparks);
            for (const auto& s : o.sparks)
            {
                EXPECT_GE(s.radius, 50.0f);
                EXPECT_LE(s.radius, 226.8f + 1.0e-3f);
                EXPECT_GE(s.size, 0.3f);
                EXPECT_LE(s.size, 1.2f);
                // Inward sparks need a limit of at least half the reach: 226.8 / 2 = 113.4.
                if (!outward)
                    EXPECT_GE(s.limit, 113.4f - 1.0e-3f);
            }
        }
    }
}

TEST(ParticleOverlay, NoSparkIsAddedBeyondTheCap)
{
    Overlay o(1.0f, true);
    o.sparks.assign(160, ParticleOverlay::Spark{0.0f, 60.0f, 1000.0f, 1.0f, 0.0f, false});
    o.step(0.016f);
    EXPECT_EQ(o.sparks.size(), 160u);
    // At intensity 1 the interval is 0.01, so one step of 0.016 moves the timer to −0.016 + 0.01 =
    // −0.006. The turn was counted even though the full list took no spark.
    EXPECT_NEAR(o.sparkTimer, -0.016f + 0.01f, 1.0e-6f); // the spawn timer ran on: one turn, no spark
}

TEST(ParticleOverlay, RaysPointingDownAreRarerButNotForbidden)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    juce::Random random(7);
    int down = 0, up = 0, failed = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const auto angle = ParticleOverlay::sampleDirection(random);
        if (!angle)
        {
            ++failed;
            continue;
        }
        // An angle of pi / 2 counts as pointing down and 1.5 pi as up, each within pi / 8; an
        // empty result counts as a failed draw.
        const float fromDown = std::abs(*angle - pi / 2.0f);
        if (fromDown < pi / 8.0f)
            ++down;
        if (std::abs(*angle - 1.5f * pi) < pi / 8.0f)
            ++up;
    }
    EXPECT_GT(down, 0);
    // Down rays must be fewer than a third of up rays, and under 1 % of draws may fail.
    EXPECT_LT(down * 3, up);
    EXPECT_LT(failed, 20000 / 100);
}

TEST(ParticleOverlay, JitterIsZeroBelowItsThresholdAndBoundedAbove)
{
    juce::Random random(3);
    EXPECT_EQ(makeJitter(0.19f, 0.2f, 3.0f, random), juce::Point<float>());
    // No number was drawn below the threshold.
    juce::Random fresh(3);
    // The used generator and a freshly seeded one give the same next number. This shows the call
    // below the threshold drew no random numbers.
    EXPECT_EQ(random.nextInt(), fresh.nextInt());

    float largest = 0.0f;
    for (int i = 0; i < 1000; ++i)
    {
        const auto j = makeJitter(1.0f, 0.2f, 3.0f, random);
        largest = std::max({largest, std::abs(j.x), std::abs(j.y)});
    }
    // The bound is 0.8125 × 3 = 2.4375, and a largest value above 2.3 shows that the draws come
    // close to it.
    EXPECT_LE(largest, 0.8125f * 3.0f);
    EXPECT_GT(largest, 2.3f);
}
