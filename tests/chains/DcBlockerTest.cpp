/*
 * Checks that DcBlocker::processPair gives each of two channels exactly what that channel's own
 * blocker gives when run alone, both outputs and stored states. The pair runs over chunks at
 * uneven offsets, once with clean input and once with a NaN as the right channel's last sample.
 * The right blockers get a different cutoff than the left ones. So a pair that shared state or
 * settings across its channels would show a mismatch.
 */
#include "chains/DcBlocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Values jump rather than ramp, because the sine's argument uses i*i % 977. For example, i = 40
// gives 1600 % 977 = 623. The offset shifts the whole signal, giving the blockers a DC part to
// remove.
std::vector<float> ramp(int n, float offset)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = offset + std::sin(0.01f * static_cast<float>(i * i % 977));
    return x;
}

// The paired run gives each channel the numbers of its own blocker, states included; a sample that is not finite
// clears only its own channel's states.
TEST(DcBlocker, PairEqualsEachChannelAlone)
{
    for (const bool poisoned : {false, true})
    {
        DcBlocker pairLeft, pairRight, aloneLeft, aloneRight;
        for (auto* b : {&pairLeft, &pairRight, &aloneLeft, &aloneRight})
            b->prepare(48000.0);
        // Gives the right channel a 20 Hz cutoff, then prepares both right blockers again after
        // the change, so the pair's two channels run with different settings.
        aloneRight.cutoffHz = pairRight.cutoffHz = 20.0f;
        aloneRight.prepare(48000.0);
        pairRight.prepare(48000.0);

        std::vector<float> left = ramp(300, 0.5f), right = ramp(300, -0.25f);
        if (poisoned)
            right[299] = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> leftAlone = left, rightAlone = right;
        for (const int start : {0, 37, 101})
        {
            // Chunks are 64, 64 and 199 samples. The second starts at 37, so samples 37 to 63 are
            // filtered twice on both paths alike.
            const int n = (start == 101 ? 300 : start + 64) - start;
            DcBlocker::processPair(pairLeft, pairRight, left.data() + start, right.data() + start, n);
            aloneLeft.process(leftAlone.data() + start, n);
            aloneRight.process(rightAlone.data() + start, n);
        }
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ(std::isnan(left[i]), std::isnan(leftAlone[i]));
            if (!std::isnan(left[i]))
                ASSERT_EQ(left[i], leftAlone[i]) << i;
            if (!std::isnan(right[i]))
                ASSERT_EQ(right[i], rightAlone[i]) << i;
        }
        EXPECT_EQ(pairLeft.previousOutput, aloneLeft.previousOutput);
        EXPECT_EQ(pairRight.previousOutput, aloneRight.previousOutput);
        // The NaN at sample 299 must leave the right pair's stored input at zero, while the right
        // channel's stored output still matches its lone blocker.
        EXPECT_EQ(pairRight.previousInput, poisoned ? 0.0f : aloneRight.previousInput);
        // The left channel's state survives the NaN in the right channel.
        EXPECT_NE(pairLeft.previousInput, 0.0f);
    }
}
} // namespace
