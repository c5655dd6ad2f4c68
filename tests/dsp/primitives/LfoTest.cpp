/*
 * Tests the Lfo: each shape's value at fixed phases, phase growth per sample, the seeded random
 * shapes and the wander glide. It also checks how out-of-range increments and rates are held in
 * range. Finally, block stepping and advance() must leave exactly the state that single next()
 * steps leave, as inStepWith judges it.
 */
#include "dsp/primitives/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using cmz::dsp::Lfo;

namespace
{
// The fields are set before prepare(), which derives the increment from rateHz. reset() then puts
// the phase at 0 and the random state at defaultSeed.
Lfo makeLfo(int shape, float rateHz, double sampleRate = 48000.0)
{
    Lfo lfo;
    lfo.shape = shape;
    lfo.rateHz = rateHz;
    lfo.prepare(sampleRate);
    lfo.reset();
    return lfo;
}

float valueAt(int shape, float phase)
{
    Lfo lfo = makeLfo(shape, 1.0f);
    lfo.setPhase(phase);
    return lfo.value();
}
} // namespace

// Triangle climbs from -1 at 0 to 1 at 0.5. The ramp runs -1 + 2 x phase, so 0.75 gives 0.5. The
// square flips from 1 to -1 at 0.5, and shapes outside the known set give 0.
TEST(Lfo, ShapesAtKnownPhases)
{
    struct Case
    {
        int shape;
        float phase;
        float expected;
    };
    const Case cases[] = {
        {Lfo::sine, 0.0f, 0.0f},
        {Lfo::sine, 0.25f, 1.0f},
        {Lfo::sine, 0.75f, -1.0f},
        {Lfo::triangle, 0.0f, -1.0f},
        {Lfo::triangle, 0.25f, 0.0f},
        {Lfo::triangle, 0.5f, 1.0f},
        {Lfo::triangle, 0.75f, 0.0f},
        {Lfo::ramp, 0.0f, -1.0f},
        {Lfo::ramp, 0.75f, 0.5f},
        {Lfo::square, 0.0f, 1.0f},
        {Lfo::square, 0.49f, 1.0f},
        {Lfo::square, 0.5f, -1.0f},
        {17, 0.3f, 0.0f},
        {-1, 0.3f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(valueAt(c.shape, c.phase), c.expected, 1.0e-6f) << "shape " << c.shape << " at " << c.phase;
}

// 100 Hz at 48 kHz moves 100 / 48000 of a cycle per sample, so 240 steps reach 240 x 100 / 48000 =
// 0.5.
TEST(Lfo, OneCycleTakesRateSamples)
{
    Lfo lfo = makeLfo(Lfo::ramp, 100.0f, 48000.0);
    for (int i = 0; i < 240; ++i)
        lfo.next();
    EXPECT_NEAR(lfo.phase, 0.5, 1.0e-9);
    EXPECT_NEAR(lfo.increment, 100.0 / 48000.0, 1.0e-15);
}

// Sample-and-hold reads 0 straight after reset. The first step draws a value although no wrap
// happened, and later steps inside the same cycle keep that draw.
TEST(Lfo, FirstStepAfterResetDrawsNewValues)
{
    Lfo lfo = makeLfo(Lfo::sampleAndHold, 2.0f);
    EXPECT_EQ(lfo.value(), 0.0f);
    lfo.next();
    EXPECT_NE(lfo.heldValue, 0.0f);
    const float held = lfo.heldValue;
    lfo.next(); // mid-cycle: nothing new
    EXPECT_EQ(lfo.heldValue, held);
}

// With rate 0 there is no wrap, so there is no draw, and the random state stays at defaultSeed.
TEST(Lfo, ZeroIncrementNeverAdvancesNorDraws)
{
    Lfo lfo = makeLfo(Lfo::sampleAndHold, 0.0f);
    for (int i = 0; i < 1000; ++i)
        lfo.next();
    EXPECT_EQ(lfo.phase, 0.0);
    EXPECT_EQ(lfo.heldValue, 0.0f);
    EXPECT_EQ(lfo.rngState, Lfo::defaultSeed);
}

// Equal seeds give equal sequences, and values stay within [-1, 1). 50 Hz over 48000 samples is 50
// cycles, so more than 40 changes show that the values move.
TEST(Lfo, RandomShapesAreDeterministicAndBounded)
{
    for (const int shape : {Lfo::sampleAndHold, Lfo::wander})
    {
        Lfo a = makeLfo(shape, 50.0f), b = makeLfo(shape, 50.0f);
        std::vector<float> seen;
        for (int i = 0; i < 48000; ++i)
        {
            const float va = a.next();
            ASSERT_EQ(va, b.next());
            ASSERT_GE(va, -1.0f);
            ASSERT_LT(va, 1.0f);
            if (seen.empty() || seen.back() != va)
                seen.push_back(va);
        }
        EXPECT_GT(seen.size(), 40u) << "shape " << shape; // the values move
    }

    // Another seed, another sequence; a reset gives the sequence again.
    Lfo a = makeLfo(Lfo::sampleAndHold, 1000.0f), b = makeLfo(Lfo::sampleAndHold, 1000.0f);
    b.reset(0.0, 12345u);
    std::vector<float> first;
    int differing = 0;
    for (int i = 0; i < 4800; ++i)
    {
        first.push_back(a.next());
        differing += first.back() != b.next() ? 1 : 0;
    }
    EXPECT_GT(differing, 4000);
    // reset() with no seed returns to the default seed and so brings back the first sequence.
    a.reset();
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ(a.next(), first[(size_t)i]);
}

// A seed of 0 passed to reset() is replaced by a nonzero state. A 0 written directly must still
// give moving values: over 50 changes across 4800 samples at 1000 Hz, which is 100 cycles.
TEST(Lfo, ZeroSeedStillProducesRandomValues)
{
    Lfo lfo = makeLfo(Lfo::sampleAndHold, 1000.0f);
    lfo.reset(0.0, 0u);
    EXPECT_NE(lfo.rngState, 0u);
    lfo.rngState = 0; // written directly by an owner
    float previous = 2.0f;
    int changes = 0;
    for (int i = 0; i < 4800; ++i)
    {
        const float v = lfo.next();
        changes += v != previous ? 1 : 0;
        previous = v;
    }
    EXPECT_GT(changes, 50);
}

// Increments of one cycle or more, negative, NaN or infinite must still keep the phase in [0, 1)
// and the output finite.
TEST(Lfo, PhaseStaysInRangeForAnyIncrement)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double increment : {1.0, 1.75, 3.0, 1.0e9, -0.3, -2.5, nan, inf})
    {
        Lfo lfo = makeLfo(Lfo::sine, 1.0f);
        lfo.increment = increment;
        for (int i = 0; i < 100; ++i)
        {
            const float v = lfo.next();
            ASSERT_GE(lfo.phase, 0.0) << increment;
            ASSERT_LT(lfo.phase, 1.0) << increment;
            ASSERT_TRUE(std::isfinite(v)) << increment;
        }
    }
    // 0.5 + 1.25 = 1.75, whose fraction is 0.75.
    Lfo lfo = makeLfo(Lfo::ramp, 1.0f);
    lfo.setPhase(0.5f);
    lfo.increment = 1.25;
    lfo.advance();
    EXPECT_NEAR(lfo.phase, 0.75, 1.0e-12);
}

// Positive inputs keep their fraction (1.25 gives 0.25, 3 gives 0), while a negative input gives 0
// rather than a wrapped fraction.
TEST(Lfo, SetPhaseKeepsTheFraction)
{
    Lfo lfo;
    for (const auto [x, expected] :
         {std::pair{-0.5f, 0.0}, std::pair{0.3f, double(0.3f)}, std::pair{1.25f, 0.25}, std::pair{3.0f, 0.0}})
    {
        lfo.setPhase(x);
        EXPECT_EQ(lfo.phase, expected) << x;
    }
}

// The glide coefficient is exp(-1 / period in samples), and 10 Hz at 48 kHz is a period of 4800
// samples. Periods under 10 ms use 480 samples, and rate 0 counts as 0.0001 Hz, which puts the
// coefficient at about 1.
TEST(Lfo, WanderGlidesWithAPeriodLongTimeConstant)
{
    Lfo lfo = makeLfo(Lfo::wander, 10.0f, 48000.0);
    EXPECT_NEAR(lfo.wanderCoefficient, std::exp(-1.0 / 4800.0), 1.0e-7);

    Lfo fast = makeLfo(Lfo::wander, 1000.0f, 48000.0); // period below 10 ms: the 10 ms floor
    EXPECT_NEAR(fast.wanderCoefficient, std::exp(-1.0 / 480.0), 1.0e-7);

    Lfo still = makeLfo(Lfo::wander, 0.0f, 44100.0); // 0 Hz: the 0.0001 Hz floor
    EXPECT_NEAR(still.wanderCoefficient, 1.0f, 1.0e-6f);

    // The glide has no jumps bigger than the coefficient allows.
    float previous = lfo.next();
    for (int i = 0; i < 48000; ++i)
    {
        const float v = lfo.next();
        // The bound is (1 - coefficient) times 2, the widest gap between two values in [-1, 1).
        ASSERT_LE(std::abs(v - previous), 2.0f * (1.0f - lfo.wanderCoefficient) + 1.0e-6f);
        previous = v;
    }
}

// advance() must move the glide just as next() does, or skipping output would change later values.
TEST(Lfo, AdvanceKeepsTheWanderGliding)
{
    Lfo a = makeLfo(Lfo::wander, 20.0f), b = makeLfo(Lfo::wander, 20.0f);
    for (int i = 0; i < 5000; ++i)
    {
        a.next();
        b.advance();
    }
    EXPECT_EQ(a.wanderValue, b.wanderValue);
    EXPECT_EQ(a.phase, b.phase);
}

TEST(Lfo, NonFiniteRateCountsAsStill)
{
    Lfo lfo = makeLfo(Lfo::sine, 1.0f);
    lfo.setRate(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(lfo.increment, 0.0);
    EXPECT_TRUE(std::isfinite(lfo.wanderCoefficient));
}

// The block forms give what the same number of single steps gives, for every shape (and one outside the range).
TEST(Lfo, BlocksMatchSingleSteps)
{
    for (int shape = 0; shape <= 6; ++shape)
    {
        Lfo stepped = makeLfo(shape, 7.3f), blocked = makeLfo(shape, 7.3f), skipped = makeLfo(shape, 7.3f);
        std::vector<float> block(997);
        for (int round = 0; round < 20; ++round)
        {
            blocked.nextBlock(block.data(), (int)block.size());
            skipped.advanceBlock((int)block.size());
            for (size_t i = 0; i < block.size(); ++i)
                ASSERT_EQ(block[i], stepped.next()) << "shape " << shape << ", round " << round << ", at " << i;
            EXPECT_TRUE(blocked.inStepWith(stepped)) << shape;
            EXPECT_TRUE(skipped.inStepWith(stepped)) << shape;
        }
    }
}

// Phase, rate and random state each count, so changing any one of them alone breaks the match.
TEST(Lfo, InStepOnlyWhenEveryFieldAgrees)
{
    Lfo a = makeLfo(Lfo::triangle, 2.0f), b = makeLfo(Lfo::triangle, 2.0f);
    EXPECT_TRUE(a.inStepWith(b));
    b.setPhase(0.25f);
    EXPECT_FALSE(a.inStepWith(b));
    b = a;
    b.setRate(2.5f);
    EXPECT_FALSE(a.inStepWith(b));
    b = a;
    b.rngState ^= 1u;
    EXPECT_FALSE(a.inStepWith(b));
}

// The second setRate(3) repeats the last rate but must still recompute for the new sample rate,
// giving 3 / 96000 per sample rather than 3 / 48000.
TEST(Lfo, RepeatedRateAfterARateChangeMatchesAFreshOscillator)
{
    Lfo reused;
    reused.prepare(48000.0);
    reused.setRate(3.0f);
    reused.prepare(96000.0);
    reused.setRate(3.0f);

    Lfo fresh;
    fresh.prepare(96000.0);
    fresh.setRate(3.0f);
    EXPECT_EQ(reused.increment, fresh.increment);
    EXPECT_EQ(reused.wanderCoefficient, fresh.wanderCoefficient);
}

// A block of steps leaves every oscillator exactly as single advance() steps do: phase, draws, glide and all, for
// every shape, slow and fast rates (up to several cycles a sample), from an exact 0 and from inside a cycle.
TEST(Lfo, AdvanceBlockMatchesSingleStepsAtEveryRateAndStart)
{
    // Rates up to 100000 Hz at 48 kHz make more than two cycles per sample.
    for (int shape = Lfo::sine; shape <= Lfo::wander; ++shape)
        for (const float rate : {0.0f, 0.01f, 1.0f, 3950.9f, 20000.0f, 30000.0f, 48000.0f, 100000.0f})
            for (const double start : {0.0, 0.3, 0.9999999})
            {
                Lfo a;
                a.shape = shape;
                a.prepare(48000.0);
                a.setRate(rate);
                a.reset(start, 0x1234u);
                Lfo b = a;
                for (const int n : {1, 7, 64, 500, 0, 3})
                {
                    a.advanceBlock(n);
                    for (int i = 0; i < n; ++i)
                        b.advance();
                    ASSERT_TRUE(a.inStepWith(b)) << shape << " / " << rate << " / " << start << " / " << n;
                    ASSERT_EQ(a.value(), b.value());
                }
            }
}
