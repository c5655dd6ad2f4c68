/*
 * Pins the fuzz tone's width-to-Q and width-to-mix curves at chosen widths, including clamped,
 * floored and NaN inputs. It then sweeps both curves across the knee to check that they only fall
 * and never jump.
 */
#include "dsp/primitives/FuzzToneCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using cmz::dsp::fuzzToneMixForWidth;
using cmz::dsp::fuzzToneQForWidth;

// Below 0.05 the width is held at 0.05, so 0.01 and -4 give the same Q. At 1 and 1.9, Q is 1.252 /
// width^0.645, so width 1 gives 1.252. From 3 on, Q stays at 0.25, and NaN gives the width-1
// value.
TEST(FuzzToneCurves, QAtKnownWidths)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float width;
        float q;
    } cases[] = {
        {1.0f, 1.252f},
        {3.0f, 0.25f},
        {10.0f, 0.25f},
        {0.01f, 1.252f / std::pow(0.05f, 0.645f)},
        {-4.0f, 1.252f / std::pow(0.05f, 0.645f)},
        {1.9f, 1.252f / std::pow(1.9f, 0.645f)},
        {nan, 1.252f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(fuzzToneQForWidth(c.width), c.q, 1.0e-5f) << c.width;
}

// Mix is 1 up to 1.9 and 0 from 3 on. 2.45 sits halfway from 1.9 to 3 and expects 1 - 0.5^2.5,
// about 0.823. NaN gives 1.
TEST(FuzzToneCurves, MixAtKnownWidths)
{
    const struct
    {
        float width;
        float mix;
    } cases[] = {
        {0.0f, 1.0f}, {1.9f, 1.0f}, {2.45f, 1.0f - std::pow(0.5f, 2.5f)},
        {3.0f, 0.0f}, {7.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(fuzzToneMixForWidth(c.width), c.mix, 1.0e-5f) << c.width;
    EXPECT_NEAR(fuzzToneMixForWidth(2.45f), 0.823f, 0.001f);
}

// Both curves fall steadily and have no step at the knee.
TEST(FuzzToneCurves, CurvesAreContinuousAndFalling)
{
    float previousQ = fuzzToneQForWidth(0.05f);
    float previousMix = fuzzToneMixForWidth(0.05f);
    for (float w = 0.051f; w <= 3.5f; w += 0.001f)
    {
        const float q = fuzzToneQForWidth(w);
        const float mix = fuzzToneMixForWidth(w);
        ASSERT_LE(q, previousQ + 1.0e-6f) << w;
        ASSERT_LE(mix, previousMix + 1.0e-6f) << w;
        // A drop of more than 2 % of Q, or more than 0.02 of mix, within one 0.001 width step
        // counts as a jump.
        ASSERT_LT(previousQ - q, 0.02f * previousQ) << w;
        ASSERT_LT(previousMix - mix, 0.02f) << w;
        previousQ = q;
        previousMix = mix;
    }
}
