#include "plugin/EstimateMacroGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct MacroReference
{
    float wump, buzz, wide, disp, db;
};

class EstimateMacroGainReference : public ::testing::TestWithParam<MacroReference>
{
};

TEST_P(EstimateMacroGainReference, MatchesWithin1e4Db)
{
    const auto r = GetParam();
    EXPECT_NEAR(estimateMacroGain(r.wump, r.buzz, r.wide, r.disp), r.db, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P(References, EstimateMacroGainReference,
                         ::testing::Values(MacroReference{0, 0, 0, 0, -0.092368f},
                                           MacroReference{127, 127, 127, 127, 11.488663f},
                                           MacroReference{127, 0, 0, 0, 10.267014f},
                                           MacroReference{0, 127, 0, 0, 15.167694f},
                                           MacroReference{64, 25, 22, 0, 5.521275f}));

TEST(EstimateMacroGain, SingleMacroCurvesAreTheFixedOnes)
{
    // Only one macro above 0: the cross terms vanish and the fixed single-macro polynomial remains.
    for (float v = 0.0f; v <= 127.0f; v += 1.0f)
    {
        const double x = v / 127.0;
        const double wide = -0.092368 + 22.570024 * x - 47.28107 * x * x + 29.868399 * x * x * x;
        const double disp = -0.092368 - 17.345022 * x + 30.97316 * x * x - 16.385735 * x * x * x;
        EXPECT_NEAR(estimateMacroGain(0, 0, v, 0), wide, 1.0e-4) << v;
        EXPECT_NEAR(estimateMacroGain(0, 0, 0, v), disp, 1.0e-4) << v;
    }
}

TEST(EstimateMacroGain, OutOfRangeValuesCountAsTheNearestEnd)
{
    EXPECT_EQ(estimateMacroGain(-20, -1, -5, -100), estimateMacroGain(0, 0, 0, 0));
    EXPECT_EQ(estimateMacroGain(300, 128, 1000, 127.5f), estimateMacroGain(127, 127, 127, 127));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(estimateMacroGain(nan, nan, nan, nan), estimateMacroGain(0, 0, 0, 0));
}

TEST(EstimateMacroGain, PolynomialStaysInsideRangeOverTheGrid)
{
    // Every seventh grid value plus both ends; the generator checks the complete 128^4 grid.
    std::vector<float> values;
    for (int v = 0; v < 127; v += 7)
        values.push_back(float(v));
    values.push_back(127.0f);
    float low = 1e9f, high = -1e9f;
    for (float a : values)
        for (float b : values)
            for (float c : values)
                for (float d : values)
                {
                    const float g = macroGainPolynomial(a, b, c, d);
                    low = std::min(low, g);
                    high = std::max(high, g);
                }
    EXPECT_GE(low, -5.0f);
    EXPECT_LE(high, 21.0f);
}
} // namespace
