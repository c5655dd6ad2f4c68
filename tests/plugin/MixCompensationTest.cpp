/*
 * Checks mixCompensationTarget on a table: identical, silent or all-wet inputs give 1,
 * decorrelated equal energies give √2, a mostly cancelling mix is held at 2, and full cancellation
 * falls back to 1.
 */
#include "plugin/MixCompensation.h"

#include <gtest/gtest.h>

TEST(MixCompensation, LiftsOnlyWhatDecorrelationLoses)
{
    const struct
    {
        const char* what;
        double ed, ew, ec, w;
        float expected;
    } cases[] = {
        {"identical signals", 1.0, 1.0, 1.0, 0.5, 1.0f},
        {"decorrelated, equal energy", 1.0, 1.0, 0.0, 0.5, std::sqrt(2.0f)},
        {"opposite signs cancel below the floor", 1.0, 1.0, -1.0, 0.5, 1.0f},
        {"mostly cancelling is held at 2", 1.0, 1.0, -0.9, 0.5, 2.0f},
        {"all wet", 0.0, 1.0, 0.0, 1.0, 1.0f},
        {"silence", 0.0, 0.0, 0.0, 0.5, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(mixCompensationTarget(c.ed, c.ew, c.ec, c.w), c.expected, 1e-5f) << c.what;
}
