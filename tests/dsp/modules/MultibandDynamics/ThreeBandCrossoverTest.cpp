#include "dsp/modules/MultibandDynamics/ThreeBandCrossover.h"
#include "dsp/lanes/WideLanes.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace WUMP_UNIT_ID
{

using cmz::dsp::ThreeBandCrossover;

// The stereo pass runs both channels side by side; each channel gets bit for bit what the mono pass
// gives it, also with different splits on the two sides, across calls of every length (the eight-lane form
// staggers its stages over the first and last samples of a call) and through a split change.
TEST(ThreeBandCrossover, PairPassGivesTheNumbersOfTheMonoPass)
{
    using Pass = void (*)(ThreeBandCrossover&, ThreeBandCrossover&, const float*, const float*, float* const*,
                          float* const*, int) noexcept;
    struct Form
    {
        const char* name;
        Pass pass;
        bool available;
    };
    const Form forms[] = {{"dispatched", &ThreeBandCrossover::processPair, true},
                          {"four lanes", &ThreeBandCrossover::processPairFour, true},
                          {"eight lanes", &ThreeBandCrossover::processPairEight, cmz::dsp::wideLanesAvailable()}};

    constexpr int n = 3000;
    juce::Random random(5);
    const auto inA = cmz::test::noise(n, random, 0.8f);
    const auto inB = cmz::test::noise(n, random, 0.8f);
    const int lengths[] = {1, 2, 3, 5, 6, 7, 8, 9, 11, 13, 37, 64, 700};

    for (const Form& form : forms)
    {
        if (!form.available)
            continue;
        ThreeBandCrossover pairA, pairB, monoA, monoB;
        for (auto* x : {&pairA, &pairB, &monoA, &monoB})
            x->prepare(48000.0);

        std::vector<float> bands[12];
        for (auto& b : bands)
            b.resize(n);
        float* const pA[] = {bands[0].data(), bands[1].data(), bands[2].data()};
        float* const pB[] = {bands[3].data(), bands[4].data(), bands[5].data()};
        int call = 0;
        for (int start = 0; start < n; ++call)
        {
            const bool moved = start >= n / 2;
            pairA.setSplits(moved ? 150.0f : 120.0f, 1800.0f);
            monoA.setSplits(moved ? 150.0f : 120.0f, 1800.0f);
            pairB.setSplits(300.0f, moved ? 4000.0f : 5000.0f);
            monoB.setSplits(300.0f, moved ? 4000.0f : 5000.0f);

            const int len = std::min(lengths[call % std::size(lengths)], n - start);
            float* const a[] = {pA[0] + start, pA[1] + start, pA[2] + start};
            float* const b[] = {pB[0] + start, pB[1] + start, pB[2] + start};
            form.pass(pairA, pairB, inA.data() + start, inB.data() + start, a, b, len);
            monoA.process(inA.data() + start, bands[6].data() + start, bands[7].data() + start, bands[8].data() + start,
                          len);
            monoB.process(inB.data() + start, bands[9].data() + start, bands[10].data() + start,
                          bands[11].data() + start, len);
            start += len;
        }
        for (int b = 0; b < 6; ++b)
            EXPECT_EQ(std::memcmp(bands[b].data(), bands[b + 6].data(), sizeof(float) * n), 0) << form.name << " " << b;
    }
}
} // namespace WUMP_UNIT_ID
