/*
 * Checks that the fused allpass cascade gives exactly the numbers produced by running each stereo
 * stage's own processBlock in turn. Stages get random allpass cutoffs and Q values. They are then
 * copied so that both paths start from equal state. Every third chunk they are retuned from
 * identically seeded generators, so glides start, overlap and end at the same samples in both
 * paths.
 */
#include "dsp/filters/AllpassCascade.h"

#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using cmz::dsp::AllpassCascade;
using cmz::dsp::StereoStateVariableFilter;

namespace
{
// Cutoff lands in 50 to 15050 Hz and Q in 0.3 to 8.3; the settings are given before prepare.
template <size_t N> void prepareStages(std::array<StereoStateVariableFilter, N>& stages, juce::Random& random)
{
    for (auto& s : stages)
    {
        s.setMode(StereoStateVariableFilter::Mode::allpass);
        s.setCutoffAndQ(50.0f + 15000.0f * random.nextFloat(), 0.3f + 8.0f * random.nextFloat());
        s.prepare(48000.0);
    }
}

// New targets for some stages, so that glides start, end and overlap at different samples.
template <size_t N> void retune(std::array<StereoStateVariableFilter, N>& stages, juce::Random& random)
{
    // About 60% of stages get a new target per call; equal seeds make the same choices, so both
    // arrays retune identically.
    for (auto& s : stages)
        if (random.nextFloat() < 0.6f)
            s.setCutoffAndQ(50.0f + 15000.0f * random.nextFloat(), 0.3f + 8.0f * random.nextFloat());
}
} // namespace

TEST(AllpassCascade, MatchesTheStagesOwnBlockProcessingBitForBit)
{
    for (int numStages : {1, 3, 4, 7, 13, 72})
    {
        // retuneA and retuneB share seed 99 so fused and plain see the same retune sequence.
        juce::Random setup(numStages), retuneA(99), retuneB(99);
        std::array<StereoStateVariableFilter, 72> fused, plain;
        prepareStages(fused, setup);
        // All 72 stages are prepared although only the first numStages run; the copy makes both
        // arrays start with identical coefficients and state.
        plain = fused;

        juce::Random signal(7);
        for (int chunk = 0; chunk < 200; ++chunk)
        {
            if (chunk % 3 == 0)
            {
                retune(fused, retuneA);
                retune(plain, retuneB);
            }
            // Lengths cycle through 1 to maxSamples: one plus chunk times 7 modulo maxSamples, so
            // n is never zero and never above maxSamples.
            const int n = 1 + (chunk * 7) % AllpassCascade::maxSamples;
            juce::AudioBuffer<float> a(2, n), b;
            cmz::test::fillNoise(a, signal, 0.5f);
            b.makeCopyOf(a);

            AllpassCascade::process(fused.data(), numStages, a.getWritePointer(0), a.getWritePointer(1), n);
            for (int s = 0; s < numStages; ++s)
                plain[(size_t)s].processBlock(b.getWritePointer(0), b.getWritePointer(1), n);
            ASSERT_TRUE(cmz::test::bitIdentical(a, b)) << numStages << " stages, chunk " << chunk;
        }
    }
}

TEST(AllpassCascade, MonoFallsBackToTheStagesOwnConvention)
{
    juce::Random setup(3);
    std::array<StereoStateVariableFilter, 5> fused, plain;
    prepareStages(fused, setup);
    plain = fused;
    juce::Random signal(8);
    auto x = cmz::test::noise(32, signal, 0.5f);
    auto y = x;
    // With a null right pointer, the output and the last stage's right-channel state must equal
    // what processBlock does with a null right pointer.
    AllpassCascade::process(fused.data(), 5, x.data(), nullptr, 32);
    for (auto& s : plain)
        s.processBlock(y.data(), nullptr, 32);
    EXPECT_EQ(0, std::memcmp(x.data(), y.data(), sizeof(float) * 32));
    EXPECT_EQ(fused[4].ic1eq[1], plain[4].ic1eq[1]);
}
