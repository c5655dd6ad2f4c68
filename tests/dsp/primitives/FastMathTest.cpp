/*
 * Measures the FastMath approximations against the double-precision standard library over dense
 * sweeps. It also checks their values at zero, at the infinities, at NaN and at the clamp limits,
 * and that the four-lane Float4 versions give the scalar results lane for lane. The last test
 * checks Float4's own arithmetic, comparisons, min, max, floor and select against scalar C++.
 */
#include "dsp/primitives/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using cmz::dsp::FastMath;
using cmz::dsp::Float4;

namespace
{
// Every float from -lo to hi stepping by a fraction of the value, plus the tiny and huge ends.
template <typename Fn> void sweep(float from, float to, Fn&& fn)
{
    // Each step is 1e-4 of the current magnitude, with a floor of 1e-7 so the walk can cross zero.
    // Small and large magnitudes are therefore sampled at the same relative density.
    for (float x = from; x <= to; x += std::max(std::abs(x) * 1.0e-4f, 1.0e-7f))
        fn(x);
}

Float4 allLanes(float a, float b, float c, float d)
{
    return Float4::lanes(a, b, c, d);
}
} // namespace

TEST(FastMath, TanhStaysWithinAFewFloatStepsOfTheLibrary)
{
    double worst = 0.0;
    sweep(-20.0f, 20.0f,
          [&](float x)
          {
              // The error is absolute against double tanh. Near 1 a float step is about 6e-8, so
              // the 4.5e-7 bound allows about seven steps.
              const double error = std::abs((double)FastMath::tanh(x) - std::tanh((double)x));
              worst = std::max(worst, error);
          });
    EXPECT_LT(worst, 4.5e-7);
}

TEST(FastMath, TanhKeepsItsShapeAtTheEdges)
{
    EXPECT_EQ(FastMath::tanh(0.0f), 0.0f);
    // tanh is odd, so -0 must keep its sign.
    EXPECT_TRUE(std::signbit(FastMath::tanh(-0.0f)));
    EXPECT_NEAR(FastMath::tanh(1.0e-6f), 1.0e-6f, 1.0e-12f);
    // At infinity the result may fall short of 1, but it must not exceed 1 and must stay above
    // 0.9999995.
    EXPECT_LE(FastMath::tanh(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_GT(FastMath::tanh(std::numeric_limits<float>::infinity()), 0.9999995f);
    EXPECT_EQ(FastMath::tanh(-3.0f), -FastMath::tanh(3.0f));
    EXPECT_TRUE(std::isnan(FastMath::tanh(std::numeric_limits<float>::quiet_NaN())));

    // Never above 1 in size.
    sweep(-12.0f, 12.0f, [&](float x) { ASSERT_LE(std::abs(FastMath::tanh(x)), 1.0f) << x; });
}

TEST(FastMath, Exp2AndDecibelsStayWithinTheirBounds)
{
    double worst = 0.0;
    sweep(-120.0f, 120.0f,
          [&](float t)
          {
              const double exact = std::exp2((double)t);
              // The error is taken relative to the result, because exp2 spans 2^-120 to 2^120.
              worst = std::max(worst, std::abs(FastMath::exp2(t) - exact) / exact);
          });
    EXPECT_LT(worst, 1.1e-7);

    worst = 0.0;
    sweep(-120.0f, 60.0f,
          [&](float dB)
          {
              const double exact = std::pow(10.0, dB / 20.0);
              worst = std::max(worst, std::abs(FastMath::decibelsToGain(dB) - exact) / exact);
          });
    EXPECT_LT(worst, 1.0e-6);

    EXPECT_EQ(FastMath::exp2(0.0f), 1.0f);
    // Inputs are held to the range -126 to 126, so -1000, 1000 and NaN give the end values, and
    // NaN lands on the low end.
    EXPECT_EQ(FastMath::exp2(-1000.0f), FastMath::exp2(-126.0f));
    EXPECT_EQ(FastMath::exp2(1000.0f), FastMath::exp2(126.0f));
    EXPECT_EQ(FastMath::exp2(std::numeric_limits<float>::quiet_NaN()), FastMath::exp2(-126.0f));
}

TEST(FastMath, Log2AndPowStayWithinTheirBounds)
{
    double worst = 0.0;
    sweep(1.0e-30f, 1.0e30f,
          [&](float x)
          {
              const double exact = std::log2((double)x);
              // On top of the 2e-7 absolute bound, 6e-8 of the result is allowed, so log2(1e30),
              // about 99.7, may be off by about 6e-6 more.
              const double error = std::abs(FastMath::log2(x) - exact) - 6.0e-8 * std::abs(exact);
              worst = std::max(worst, error);
          });
    EXPECT_LT(worst, 2.0e-7);
    EXPECT_EQ(FastMath::log2(1.0f), 0.0f);
    // Exact powers of two must give exact logs.
    EXPECT_EQ(FastMath::log2(0.25f), -2.0f);

    worst = 0.0;
    // Five exponents from 0.05 to 1 are swept over bases 1 to 200, and the relative error must
    // stay under 1e-6.
    for (const float b : {0.05f, 0.2f, 0.5f, 0.8f, 1.0f})
        sweep(1.0f, 200.0f,
              [&](float a)
              {
                  const double exact = std::pow((double)a, (double)b);
                  worst = std::max(worst, std::abs(FastMath::pow(a, b) - exact) / exact);
              });
    EXPECT_LT(worst, 1.0e-6);
}

TEST(FastMath, SineOfACycleStaysWithinItsBound)
{
    double worst = 0.0;
    // The phase is in cycles from -1 to 2, so values outside one period are checked too; a step of
    // 1e-5 gives about 300000 points.
    for (float p = -1.0f; p <= 2.0f; p += 1.0e-5f)
        worst = std::max(worst, std::abs(FastMath::sinTwoPi(p) - std::sin(2.0 * 3.14159265358979323846 * (double)p)));
    EXPECT_LT(worst, 2.0e-7);
    EXPECT_EQ(FastMath::sinTwoPi(0.0f), 0.0f);
    // Half a cycle must give exactly zero.
    EXPECT_EQ(FastMath::sinTwoPi(0.5f), 0.0f);
    EXPECT_NEAR(FastMath::sinTwoPi(0.25f), 1.0f, 1.2e-7f);
    EXPECT_NEAR(FastMath::sinTwoPi(0.75f), -1.0f, 1.2e-7f);
}

TEST(FastMath, FourLanesGiveTheScalarNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The rows mix signed zeros, a tiny value, NaN, the infinities, values near the ±126 clamp and
    // values next to ±0.5.
    const float inputs[][4] = {{0.0f, -0.0f, 1.0e-6f, -2.5f},
                               {0.3f, 7.9f, 8.1f, -100.0f},
                               {nan, inf, -inf, 3.14159f},
                               {-125.7f, 125.9f, 0.49999997f, -0.5f}};
    for (const auto& row : inputs)
    {
        const Float4 x = allLanes(row[0], row[1], row[2], row[3]);
        const Float4 t = FastMath::tanh(x);
        const Float4 e = FastMath::exp2(x);
        const Float4 d = FastMath::decibelsToGain(x);
        const Float4 l = FastMath::log2(Float4::abs(x));
        const Float4 p = FastMath::pow(Float4::abs(x), 0.37f);
        for (int i = 0; i < 4; ++i)
        {
            // The lanes must equal the scalar result exactly, with NaN matching NaN.
            const auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
            EXPECT_TRUE(same(t.lane(i), FastMath::tanh(row[i]))) << row[i];
            EXPECT_TRUE(same(e.lane(i), FastMath::exp2(row[i]))) << row[i];
            EXPECT_TRUE(same(d.lane(i), FastMath::decibelsToGain(row[i]))) << row[i];
            EXPECT_TRUE(same(l.lane(i), FastMath::log2(std::abs(row[i])))) << row[i];
            EXPECT_TRUE(same(p.lane(i), FastMath::pow(std::abs(row[i]), 0.37f))) << row[i];
        }
    }
}

TEST(Float4, LaneOperationsMatchTheScalarOnes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float a[4] = {1.5f, -0.0f, nan, -3.0f};
    const float b[4] = {-2.0f, 0.0f, 1.0f, nan};
    const Float4 x = Float4::load(a), y = Float4::load(b);
    const Float4 lo = Float4::min(x, y), hi = Float4::max(x, y),
                 fl = Float4::floor(Float4::lanes(-1.5f, 2.5f, -3.0f, 0.2f));
    // This also demands the same sign bit. For lane 1, std::min(-0, 0) and std::max(-0, 0) both
    // return the first argument, -0. For lanes with NaN, each returns whichever argument the
    // strict comparison fails to replace, so Float4 min and max must do the same.
    const auto same = [](float p, float q)
    { return (std::isnan(p) && std::isnan(q)) || (p == q && std::signbit(p) == std::signbit(q)); };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(same(lo.lane(i), std::min(a[i], b[i]))) << i;
        EXPECT_TRUE(same(hi.lane(i), std::max(a[i], b[i]))) << i;
        EXPECT_TRUE(same(Float4::select(x < y, x, y).lane(i), a[i] < b[i] ? a[i] : b[i])) << i;
        // The NaN lanes must carry NaN through *, /, + and -, and lane 1 gives NaN from -0 / 0.
        EXPECT_TRUE(same((x * y + x / y - x).lane(i), a[i] * b[i] + a[i] / b[i] - a[i])) << i;
    }
    // floor rounds toward minus infinity: -1.5 gives -2 and 0.2 gives 0.
    const float floors[4] = {-2.0f, 2.0f, -3.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fl.lane(i), floors[i]);
    // any is true when one lane passes: 1.5 > 1 passes, no lane exceeds 2, and NaN compares false.
    EXPECT_TRUE(Float4::any(x > 1.0f));
    EXPECT_FALSE(Float4::any(x > 2.0f));
}
