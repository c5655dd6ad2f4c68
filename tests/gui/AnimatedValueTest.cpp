/*
 * Checks the easing curves, the polynomial sin2Pi, AnimatedValue and AnimationClock. While a
 * ManualAnimationClock exists, every AnimationClock reading follows it, so AnimatedValue::tick
 * sees exactly the time a test advanced. AnimatedValue is initialised in the order from, to,
 * duration in ms, last tick time, forward curve, backward curve, direction and progress, as the
 * tests use it. The last tests show that readings fall back to the steady and framework counters
 * once no source is set.
 */
#include "gui/AnimatedValue.h"
#include "gui/AnimationClock.h"
#include "gui/GuiCompat.h"
#include "support/ManualAnimationClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace WUMP_UNIT_ID
{

namespace
{
// The reference sines are computed in double and then cast to float.
constexpr double pi = 3.14159265358979323846;
// The polynomial sine evaluated in float lands one float step below 1 at x = 0.25, so the sine curves
// meet their ends within that step.
constexpr float oneStep = 1.2e-7f;

// Each case carries its own tolerance because the polynomial sine is exact at some points and one
// float step off at others.
struct CurveCase
{
    juce::int32 curve;
    float t;
    float expected;
    float tolerance;
};

// GoogleTest calls this to name a parameter in failure output.
void PrintTo(const CurveCase& c, std::ostream* os)
{
    *os << "curve " << c.curve << " at " << c.t;
}

class EaseCurveValues : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P(EaseCurveValues, MatchTheClosedForms)
{
    const auto c = GetParam();
    EXPECT_NEAR(applyEaseCurve(c.curve, c.t), c.expected, c.tolerance) << "curve " << c.curve << " t " << c.t;
}

// Reference for sineOut: at t = 0.3 it gives sin(0.4712) ≈ 0.454.
float cosineOut(float t)
{
    return (float)std::sin(pi * t / 2);
}
// Reference for sineIn: at t = 0.3 it gives 1 − cos(0.4712) ≈ 0.109.
float cosineIn(float t)
{
    return (float)(1 - std::cos(pi * t / 2));
}

// The closed forms give cubicOut 1 − 0.5³ = 0.875 and quartOut 1 − 0.5⁴ = 0.9375. backOut peaks
// above 1 at about 1.0996 for t = 0.6, and backIn dips to about −0.0994 for t = 0.4.
INSTANTIATE_TEST_SUITE_P(
    Table, EaseCurveValues,
    ::testing::Values(
        CurveCase{EaseCurve::linear, 0.37f, 0.37f, 1e-7f}, CurveCase{EaseCurve::sineIn, 0.0f, 0.0f, oneStep},
        CurveCase{EaseCurve::sineIn, 1.0f, 1.0f, 0}, CurveCase{EaseCurve::sineIn, 0.3f, cosineIn(0.3f), 1e-6f},
        CurveCase{EaseCurve::sineOut, 0.0f, 0.0f, 0}, CurveCase{EaseCurve::sineOut, 1.0f, 1.0f, oneStep},
        CurveCase{EaseCurve::sineOut, 0.3f, cosineOut(0.3f), 1e-6f},
        // Below x = 0 the polynomial leaves the sine: the in-out curve starts just under 0.
        CurveCase{EaseCurve::sineInOut, 0.0f, -0.0057f, 3e-4f}, CurveCase{EaseCurve::sineInOut, 0.5f, 0.5f, 1e-6f},
        CurveCase{EaseCurve::sineInOut, 1.0f, 1.0f, 1e-6f}, CurveCase{EaseCurve::cubicOut, 0.5f, 0.875f, 1e-7f},
        CurveCase{EaseCurve::quartOut, 0.5f, 0.9375f, 1e-7f}, CurveCase{EaseCurve::backOut, 0.0f, 0.0f, 1e-6f},
        CurveCase{EaseCurve::backOut, 1.0f, 1.0f, 0}, CurveCase{EaseCurve::backOut, 0.6f, 1.0996f, 1e-3f},
        CurveCase{EaseCurve::backIn, 0.0f, 0.0f, 0}, CurveCase{EaseCurve::backIn, 1.0f, 1.0f, 1e-6f},
        CurveCase{EaseCurve::backIn, 0.4f, -0.0994f, 1e-3f},
        // Numbers outside the eight curves read as linear.
        CurveCase{-1, 0.25f, 0.25f, 0}, CurveCase{8, 0.25f, 0.25f, 0}, CurveCase{1000, 0.8f, 0.8f, 0}));

// sin2Pi(x) stands in for sin(2πx). It is exact at 0, 0.5 and 1 and within 3e-7 of the sine at
// 1001 evenly spaced points.
TEST(Sin2Pi, ExactAtItsAnchorsAndCloseToTheSineOnTheUnitInterval)
{
    EXPECT_EQ(sin2Pi(0.0f), 0.0f);
    EXPECT_EQ(sin2Pi(0.5f), 0.0f);
    EXPECT_EQ(sin2Pi(1.0f), 0.0f);
    EXPECT_NEAR(sin2Pi(0.25f), 1.0f, oneStep);

    for (int i = 0; i <= 1000; ++i)
    {
        const float x = (float)i / 1000.0f;
        EXPECT_NEAR(sin2Pi(x), std::sin(2 * pi * x), 3e-7) << x;
    }
}

TEST(AnimatedValue, FreshValueReadsFromAndAnUnstampedForwardTickJumpsToTheEnd)
{
    ManualAnimationClock clock;
    AnimatedValue value{2.0f, 5.0f, 200, 0, EaseCurve::cubicOut, EaseCurve::sineIn, false, 0.0f};
    EXPECT_EQ(value.getValue(), 2.0f);

    value.forward = true; // never stamped: the whole clock reading counts as elapsed
    EXPECT_EQ(value.tick(), 5.0f);
    EXPECT_EQ(value.progress, 1.0f);
    EXPECT_TRUE(value.isSettled());
}

// A duration of zero or less counts as already complete in both directions.
TEST(AnimatedValue, ZeroOrNegativeDurationReachesTheEndOnTheFirstTick)
{
    for (const int duration : {0, -5})
    {
        ManualAnimationClock clock;
        AnimatedValue value{0.0f, 1.0f, duration, clock.nowMs(), EaseCurve::linear, EaseCurve::linear, true, 0.0f};
        EXPECT_EQ(value.tick(), 1.0f) << duration; // no time has passed
        value.forward = false;
        EXPECT_EQ(value.tick(), 0.0f) << duration;
    }
}

// Linear 0→10 over 100 ms. Each tick stamps lastTimeMs, so advances add up: 0, 25, 50 and 90 ms
// give 0, 2.5, 5 and 9. The final 590 ms is clamped to 10.
TEST(AnimatedValue, ClockTimeDrivesProgress)
{
    ManualAnimationClock clock;
    AnimatedValue value{0.0f, 10.0f, 100, 0, EaseCurve::linear, EaseCurve::linear, false, 0.0f};
    value.forward = true;
    value.lastTimeMs = clock.nowMs();

    struct Step
    {
        int advanceMs;
        float expected;
    };
    for (const auto step : {Step{0, 0.0f}, Step{25, 2.5f}, Step{25, 5.0f}, Step{40, 9.0f}, Step{500, 10.0f}})
    {
        clock.advance(step.advanceMs);
        EXPECT_NEAR(value.tick(), step.expected, 1e-5f);
        EXPECT_EQ(value.lastTimeMs, clock.nowMs());
    }
    EXPECT_EQ(value.progress, 1.0f); // clamped whatever the pause
}

// Going back reads the backward curve mirrored: from + (to − from)·(1 − curve(1 − progress)). At
// progress 0.3 with sineIn this gives 1 − sineIn(0.7) ≈ 0.454, which equals sineOut(0.3). The
// return trip then takes 0.3 × 100 = 30 ms.
TEST(AnimatedValue, ReversalGoesBackFromWhereItStandsInItsShareOfTheDuration)
{
    ManualAnimationClock clock;
    AnimatedValue value{0.0f, 1.0f, 100, clock.nowMs(), EaseCurve::sineOut, EaseCurve::sineIn, true, 0.0f};
    clock.advance(30);
    value.tick();
    EXPECT_NEAR(value.progress, 0.3f, 1e-6f);

    value.forward = false;
    value.lastTimeMs = clock.nowMs();
    // sineIn backward mirrors sineOut forward: no jump at the reversal.
    EXPECT_NEAR(value.getValue(), applyEaseCurve(EaseCurve::sineOut, 0.3f), 1e-6f);

    clock.advance(29);
    EXPECT_GT(value.tick(), 0.0f);
    clock.advance(1);
    EXPECT_EQ(value.tick(), 0.0f); // 0.3 of the duration brings it home
    // Float steps may leave a residue of progress that reads as `from`; the next tick settles it.
    clock.advance(1);
    value.tick();
    EXPECT_TRUE(value.isSettled());
    EXPECT_EQ(value.progress, 0.0f);
}

// With the mirrored reading, cubicOut at 0.3 gives 0.657 but sineIn backward gives 0.454. sineOut
// both ways goes from 0.454 to 1 − sineOut(0.7) ≈ 0.109.
TEST(AnimatedValue, ReversalJumpsWhenTheBackwardCurveDoesNotMirrorTheForwardOne)
{
    struct Case
    {
        juce::int32 forwardCurve, backwardCurve;
        float before, after;
    };
    for (const auto c : {Case{EaseCurve::cubicOut, EaseCurve::sineIn, 0.657f, 0.454f},
                         Case{EaseCurve::sineOut, EaseCurve::sineOut, 0.454f, 0.109f}})
    {
        AnimatedValue value{0.0f, 1.0f, 100, 0, c.forwardCurve, c.backwardCurve, true, 0.3f};
        EXPECT_NEAR(value.getValue(), c.before, 1e-3f);
        value.forward = false;
        EXPECT_NEAR(value.getValue(), c.after, 1e-3f);
    }
}

// sineInOut reads about −0.0057 at its start, so progress 0 has to return `from` exactly.
TEST(AnimatedValue, ProgressAtZeroReadsExactlyFromInEitherDirection)
{
    // sineInOut backwards would read slightly past `from` at its end; progress 0 must not.
    for (const bool forward : {true, false})
    {
        AnimatedValue value{3.0f, 7.0f, 100, 0, EaseCurve::sineInOut, EaseCurve::sineInOut, forward, 0.0f};
        EXPECT_EQ(value.getValue(), 3.0f);
    }
}

// Checks the table's backOut 1.0996 and backIn −0.0994 against margins just inside them.
TEST(AnimatedValue, OvershootingCurvesLeaveTheRangeBeforeSettling)
{
    AnimatedValue out{0.0f, 1.0f, 100, 0, EaseCurve::backOut, EaseCurve::linear, true, 0.6f};
    EXPECT_GT(out.getValue(), 1.09f);
    AnimatedValue in{0.0f, 1.0f, 100, 0, EaseCurve::backIn, EaseCurve::linear, true, 0.4f};
    EXPECT_LT(in.getValue(), -0.09f);
}

TEST(AnimationClock, FallsBackToTheSteadyClockWhenNoSourceIsSet)
{
    {
        // The inner scope ends the clock's life, so the readings after it come from the steady
        // clock.
        ManualAnimationClock clock(42);
        EXPECT_EQ(AnimationClock::nowMs(), 42);
    }
    const auto before = cmz::compat::steadyClockMilliseconds();
    const auto reading = AnimationClock::nowMs();
    EXPECT_GE(reading, before);
    EXPECT_LE(reading, cmz::compat::steadyClockMilliseconds());
}

// One injected source drives every reading: the editor's seconds and the glides' 32-bit counter, which wraps
// where the framework's own counter does.
TEST(AnimationClock, EveryReadingFollowsAnInjectedSource)
{
    struct Case
    {
        juce::int64 ms;
        double seconds;
        juce::uint32 counter;
    };
    ManualAnimationClock clock;
    // At 0xffffffff ms, seconds read 4294967.295 and the counter reads the same value. Seven ms
    // further, seconds keep rising to 4294967.303 while the counter wraps to 7.
    for (const auto& c : {Case{0, 0.0, 0u}, Case{1500, 1.5, 1500u}, Case{0xffffffffLL, 4294967.295, 0xffffffffu},
                          Case{0x100000000LL + 7, 4294967.303, 7u}})
    {
        clock.set(c.ms);
        EXPECT_EQ(AnimationClock::nowMs(), c.ms);
        EXPECT_DOUBLE_EQ(AnimationClock::hiResSeconds(), c.seconds) << c.ms;
        EXPECT_EQ(AnimationClock::millisecondCounter(), c.counter) << c.ms;
    }
}

// Without a source each reading is its own part's clock: the framework's high-resolution and 32-bit counters.
TEST(AnimationClock, WithoutASourceEachReadingIsItsOwnClock)
{
    // The counter differences are taken in uint32, so they stay correct even if the counter wraps
    // between readings.
    const double hiResBefore = juce::Time::getMillisecondCounterHiRes();
    const auto counterBefore = juce::Time::getMillisecondCounter();
    const double seconds = AnimationClock::hiResSeconds();
    const auto counter = AnimationClock::millisecondCounter();
    EXPECT_GE(seconds, hiResBefore / 1000.0);
    EXPECT_LE(seconds, juce::Time::getMillisecondCounterHiRes() / 1000.0);
    EXPECT_GE(counter - counterBefore, 0u);
    EXPECT_LE(counter - counterBefore, juce::Time::getMillisecondCounter() - counterBefore);
}
} // namespace
} // namespace WUMP_UNIT_ID
