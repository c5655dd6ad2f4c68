/*
 * Checks that MultibandGainKernel's eight-lane pass writes the same wet and dry bytes as its
 * four-lane pass. Both passes run from the same kernel settings and inputs for every gain-law
 * choice, with and without the dry sum. Line lengths are chosen to leave each remainder after the
 * four- and eight-sample steps. The levels are random over twelve decades, with zero, negative,
 * tiny, huge, infinite and NaN values planted among them.
 */
#include "dsp/modules/MultibandDynamics/MultibandGainKernel.h"
#include "dsp/lanes/WideLanes.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace WUMP_UNIT_ID
{

using cmz::dsp::MultibandGainKernel;

// The eight-lane form gives every sample the numbers of the four-lane form: each gain-law choice, with and
// without the dry sum, line lengths that leave every remainder, levels from silence to broken.
TEST(MultibandGainKernel, EightLanesGiveTheNumbersOfFourLanes)
{
    // When the processor lacks the wide lanes, the test reports itself as skipped rather than
    // passing without calling runEight.
    if (!cmz::dsp::wideLanesAvailable())
        GTEST_SKIP() << "no eight-lane form on this processor";

    using Laws = MultibandGainKernel::Laws;
    // A fixed seed makes the draws repeat, so a failing laws and length pair can be rerun as it
    // was.
    juce::Random random(12);
    for (const Laws laws : {Laws::off, Laws::none, Laws::above, Laws::below, Laws::both})
        for (const bool withDry : {false, true})
            for (const int m : {1, 3, 4, 7, 8, 13, 64, 67})
            {
                MultibandGainKernel kernel;
                kernel.above = {-30.0f, 3.0f, 1.0f / 12.0f, -0.985f};
                kernel.below = {-41.0f, 3.0f, 1.0f / 12.0f, 0.76f};
                kernel.inputGain = 1.8f;
                kernel.wetGain = 0.6f;
                kernel.drive = 2.3f;
                kernel.laws = laws;

                std::vector<float> signal(static_cast<size_t>(m)), level(signal.size()), wet(signal.size()),
                    dry(signal.size());
                for (size_t i = 0; i < signal.size(); ++i)
                {
                    signal[i] = 2.0f * random.nextFloat() - 1.0f;
                    // This gives 10 to the power of -12u for a uniform u in [0, 1), so levels lie
                    // in (1e-12, 1]; for example, u = 0.5 gives 1e-6.
                    level[i] = std::pow(10.0f, -12.0f * random.nextFloat());
                    wet[i] = random.nextFloat();
                    dry[i] = random.nextFloat();
                }
                const float oddLevels[] = {0.0f,
                                           -1.0f,
                                           1.0e-30f,
                                           1.0e30f,
                                           std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN()};
                // The odd levels go at indices 0, 5, 10 and so on, wrapped by the line length. For
                // m = 7 they land at 0, 5, 3, 1, 6 and 4. For m = 1 only the zero is planted.
                for (size_t i = 0; i < std::size(oddLevels) && i < level.size(); ++i)
                    level[(i * 5) % level.size()] = oddLevels[i];

                // Each form gets its own level, wet and dry copies, so whatever one pass writes
                // cannot become the other pass's input.
                auto level4 = level, level8 = level, wet4 = wet, wet8 = wet, dry4 = dry, dry8 = dry;
                kernel.runFour(signal.data(), level4.data(), wet4.data(), dry4.data(), m, withDry);
                kernel.runEight(signal.data(), level8.data(), wet8.data(), dry8.data(), m, withDry);
                // memcmp compares bytes, which is stricter than ==. Matching NaNs count as equal,
                // and +0 against -0 counts as a difference.
                const auto bytes = sizeof(float) * signal.size();
                EXPECT_EQ(std::memcmp(wet4.data(), wet8.data(), bytes), 0) << static_cast<int>(laws) << " " << m;
                EXPECT_EQ(std::memcmp(dry4.data(), dry8.data(), bytes), 0) << static_cast<int>(laws) << " " << m;
            }
}
} // namespace WUMP_UNIT_ID
