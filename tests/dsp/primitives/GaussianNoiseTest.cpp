#include "dsp/primitives/GaussianNoise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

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
        // Single draws and runs of every length up to well beyond one generator run, in turn.
        int mismatches = 0;
        std::vector<float> run(1400);
        for (int length = 0, drawn = 0; drawn < 300000; length = (length + 37) % 1400)
        {
            float single = 0.0f;
            float* out = &single;
            if (length % 2 == 0)
                noise.fill(out = run.data(), length);
            else
                single = noise.next();
            const int count = length % 2 == 0 ? length : 1;
            for (int i = 0; i < count; ++i)
            {
                const float expected = distribution(engine);
                mismatches += std::memcmp(&expected, out + i, sizeof(float)) != 0 ? 1 : 0;
            }
            drawn += count;
        }
        EXPECT_EQ(mismatches, 0) << "seed " << c.seed;
    }
}
