#include "dsp/GaussianNoise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using cmz::dsp::GaussianNoise;

// The generator must give exactly the numbers of the library's normal distribution on a Mersenne twister: the
// noise streams of the modules that use it are part of their sound.
TEST(GaussianNoise, GivesTheLibraryNormalDistributionNumbersBitForBit)
{
    struct Case
    {
        std::uint32_t seed;
        float mean, stddev;
    };
    for (const Case c : {Case{0xcafebabeu, 0.0f, 0.3f}, Case{5489u, 0.0f, 1.0f}, Case{0u, 0.25f, 2.0f},
                         Case{0xffffffffu, -1.0f, 0.01f}})
    {
        std::mt19937 engine(c.seed);
        std::normal_distribution<float> distribution(c.mean, c.stddev);
        GaussianNoise noise(c.seed, c.mean, c.stddev);
        int mismatches = 0;
        for (int i = 0; i < 200000; ++i)
        {
            const float expected = distribution(engine);
            const float actual = noise.next();
            mismatches += std::memcmp(&expected, &actual, sizeof(float)) != 0 ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0) << "seed " << c.seed;
    }
}
