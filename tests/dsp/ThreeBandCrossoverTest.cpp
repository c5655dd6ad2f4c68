/*
 * Checks that the stereo crossover pass gives bit for bit what two independent mono passes give.
 * Four crossovers are prepared at 48 kHz, with one split pair for side A and another for side B.
 * The same noise goes through both paths in chunks, so state carried across calls is compared as
 * well. Each of the six pair-pass bands is then compared byte for byte with its mono counterpart.
 */
#include "dsp/ThreeBandCrossover.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using cmz::dsp::ThreeBandCrossover;

// The stereo pass runs both channels side by side; each channel gets bit for bit what the mono pass
// gives it, also with different splits on the two sides and across calls.
TEST(ThreeBandCrossover, PairPassGivesTheNumbersOfTheMonoPass)
{
    constexpr int n = 3000;
    juce::Random random(5);
    const auto inA = cmz::test::noise(n, random, 0.8f);
    const auto inB = cmz::test::noise(n, random, 0.8f);

    ThreeBandCrossover pairA, pairB, monoA, monoB;
    for (auto* x : {&pairA, &pairB, &monoA, &monoB})
        x->prepare(48000.0);
    pairA.setSplits(120.0f, 1800.0f);
    monoA.setSplits(120.0f, 1800.0f);
    pairB.setSplits(300.0f, 5000.0f);
    monoB.setSplits(300.0f, 5000.0f);

    // Buffers 0 to 5 hold the pair pass (three bands for A, then three for B) and 6 to 11 hold the
    // mono passes in the same order, so band b is paired with b + 6.
    std::vector<float> bands[12];
    for (auto& b : bands)
        b.resize(n);
    float* const pA[] = {bands[0].data(), bands[1].data(), bands[2].data()};
    float* const pB[] = {bands[3].data(), bands[4].data(), bands[5].data()};
    // Chunks of 700 over 3000 samples give lengths 700, 700, 700, 700 and 200, so a short last
    // call is covered too.
    for (int start = 0; start < n; start += 700)
    {
        const int len = std::min(700, n - start);
        float* const a[] = {pA[0] + start, pA[1] + start, pA[2] + start};
        float* const b[] = {pB[0] + start, pB[1] + start, pB[2] + start};
        ThreeBandCrossover::processPair(pairA, pairB, inA.data() + start, inB.data() + start, a, b, len);
        monoA.process(inA.data() + start, bands[6].data() + start, bands[7].data() + start, bands[8].data() + start,
                      len);
        monoB.process(inB.data() + start, bands[9].data() + start, bands[10].data() + start, bands[11].data() + start,
                      len);
    }
    // memcmp rather than a tolerance, so any rounding difference between the two paths fails.
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(std::memcmp(bands[b].data(), bands[b + 6].data(), sizeof(float) * n), 0) << b;
}
