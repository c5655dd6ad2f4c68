/*
 * Checks SerialStageLanes::run against the same four StateVariableFilter stages run one after
 * another with processBlock. Both sets of stages are built identically, and the same noise is fed
 * to both in equal blocks. The outputs must match bit for bit, and each stage's ic1eq and ic2eq
 * must match afterwards. The test also checks that run returns false and leaves the buffer and the
 * first stage's state untouched when a stage is still ramping or is set to peak.
 */
#include "dsp/lanes/SerialStageLanes.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using cmz::dsp::SerialStageLanes;
using cmz::dsp::StateVariableFilter;

using Stages = std::array<StateVariableFilter, 4>;

// Each stage gets its own cutoff, gain and Q (0.5, 0.9, 1.3, 1.7). Mode, gain, cutoff and Q are
// all set before prepare at 48 kHz, so two calls with the same modes give identical filters that
// are not ramping.
Stages makeStages(const std::array<int, 4>& modes)
{
    const float hz[4] = {90.0f, 700.0f, 2500.0f, 11000.0f};
    const float db[4] = {4.0f, -6.5f, 3.0f, -2.0f};
    Stages stages;
    for (int k = 0; k < 4; ++k)
    {
        auto& f = stages[static_cast<size_t>(k)];
        f.setMode(modes[static_cast<size_t>(k)]);
        f.setGainDecibels(db[k]);
        f.setCutoffAndQ(hz[k], 0.5f + 0.4f * static_cast<float>(k));
        f.prepare(48000.0);
    }
    return stages;
}

// A 32-bit linear congruential generator: it wraps modulo 2^32. The top 24 bits divided by 2^23
// give [0, 2), and subtracting 1 gives [-1, 1). The same seed always gives the same noise.
std::vector<float> noise(int n, unsigned seed)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

// The lanes give the numbers of the four filters run one after another, over blocks shorter and longer than the
// six steps the pipeline needs to fill, with the states carried from block to block.
TEST(SerialStageLanes, EqualsTheStagesRunInTurn)
{
    using M = StateVariableFilter;
    const std::array<std::array<int, 4>, 3> modeSets{{
        {M::lowShelf, M::lowShelf, M::lowShelf, M::highShelf},
        {M::highpass, M::bell, M::notch, M::lowpass},
        {M::allpass, M::bandpass, M::bandpassNormalised, M::bell},
    }};
    for (const auto& modes : modeSets)
    {
        for (const int blockSize : {1, 3, 5, 6, 7, 37, 512})
        {
            Stages lanes = makeStages(modes);
            Stages inTurn = makeStages(modes);
            // The length is 3·blockSize + 11, which leaves a remainder of 11 mod blockSize. For
            // every size but 1 this ends in a shorter final block, for example 5 → 26 samples, a
            // last block of 1.
            const std::vector<float> input = noise(3 * blockSize + 11, static_cast<unsigned>(blockSize));
            std::vector<float> viaLanes = input;
            std::vector<float> viaTurns = input;
            for (size_t start = 0; start < input.size(); start += static_cast<size_t>(blockSize))
            {
                // Clamps the last piece to the samples that remain.
                const int n = std::min(blockSize, static_cast<int>(input.size() - start));
                // ASSERT ends the test at once if run declines, since the in-turn reference would
                // then diverge.
                ASSERT_TRUE(SerialStageLanes::run(lanes[0], lanes[1], lanes[2], lanes[3], viaLanes.data() + start, n));
                for (auto& f : inTurn)
                    f.processBlock(viaTurns.data() + start, n);
            }
            // sameBits requires exact equality, not a tolerance.
            EXPECT_TRUE(cmz::test::sameBits(viaLanes, viaTurns))
                << "block size " << blockSize << ", first mode " << modes[0];
            for (size_t k = 0; k < 4; ++k)
            {
                EXPECT_EQ(lanes[k].ic1eq, inTurn[k].ic1eq);
                EXPECT_EQ(lanes[k].ic2eq, inTurn[k].ic2eq);
            }
        }
    }
}

TEST(SerialStageLanes, DeclinesWhileAStageGlidesOrHasNoWeightedOutput)
{
    using M = StateVariableFilter;
    Stages gliding = makeStages({M::lowShelf, M::lowShelf, M::lowShelf, M::highShelf});
    // Changing the cutoff and Q after prepare starts a glide, which isRamping confirms.
    gliding[2].setCutoffAndQ(5000.0f, 0.7f);
    ASSERT_TRUE(gliding[2].isRamping());
    Stages peak = makeStages({M::lowShelf, M::peak, M::lowShelf, M::highShelf});

    for (Stages* stages : {&gliding, &peak})
    {
        std::vector<float> x = noise(64, 7u);
        const std::vector<float> before = x;
        // The first stage's state is captured so the test can show that run advanced no state when
        // it declined.
        const float state = (*stages)[0].ic1eq;
        EXPECT_FALSE(SerialStageLanes::run((*stages)[0], (*stages)[1], (*stages)[2], (*stages)[3], x.data(), 64));
        EXPECT_TRUE(cmz::test::sameBits(x, before));
        EXPECT_EQ((*stages)[0].ic1eq, state);
    }
}
} // namespace
