/*
 * Tests that the two-channel filter reproduces the mono filter exactly on each channel, ramps
 * included, and that its block path matches per-sample-pair processing. It also checks that a null
 * right pointer behaves as if the right input equalled the left, that the lowpass reads −3 dB at
 * cutoff on both channels, and that a frequency above half the rate stays bounded.
 */
#include "dsp/filters/StateVariableFilter.h"
#include "dsp/filters/StereoStateVariableFilter.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>


using cmz::dsp::StateVariableFilter;
using cmz::dsp::StereoStateVariableFilter;

namespace
{
// Templated so both filter types are built identically, with settings before prepare.
template <typename Filter> Filter makeFilter(double rate, int mode, float hz, float q, float gainDb)
{
    Filter f;
    f.setMode(mode);
    f.setCutoffAndQ(hz, q);
    f.setGainDecibels(gainDb);
    f.prepare(rate);
    return f;
}

// Shared change points for every path: a cutoff and Q ramp at 700, then gain, cutoff and Q at
// 2100, each applied before sample at is processed.
template <typename Filter> void applyChanges(Filter& f, int at)
{
    if (at == 700)
        f.setCutoffAndQ(5000, 1.5f);
    if (at == 2100)
    {
        f.setGainDecibels(-7.0f);
        f.setCutoffAndQ(90, 0.6f);
    }
}

} // namespace

// Each channel of the two-channel filter gives exactly what a mono filter gives, ramps included.
TEST(StereoStateVariableFilter, EachChannelMatchesMonoFilter)
{
    juce::Random random(5);
    const auto inL = cmz::test::noise(3000, random);
    const auto inR = cmz::test::noise(3000, random);

    // Mode 10 is outside the ten real modes, so pass-through is compared as well.
    for (const int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
    {
        auto stereo = makeFilter<StereoStateVariableFilter>(48000, mode, 1200, 0.8f, 4.0f);
        auto monoL = makeFilter<StateVariableFilter>(48000, mode, 1200, 0.8f, 4.0f);
        // A copy, so both mono filters start from the same state as the stereo one.
        auto monoR = monoL;
        std::vector<float> sl(inL), sr(inR), ml(inL), mr(inR);
        for (int i = 0; i < (int)inL.size(); ++i)
        {
            applyChanges(stereo, i);
            applyChanges(monoL, i);
            applyChanges(monoR, i);
            stereo.processSample(sl[(size_t)i], sr[(size_t)i]);
            ml[(size_t)i] = monoL.processSample(ml[(size_t)i]);
            mr[(size_t)i] = monoR.processSample(mr[(size_t)i]);
        }
        EXPECT_TRUE(cmz::test::sameBits(sl, ml)) << "mode " << mode;
        EXPECT_TRUE(cmz::test::sameBits(sr, mr)) << "mode " << mode;
    }
}

TEST(StereoStateVariableFilter, BlockPathIsBitExactToSamplePairs)
{
    juce::Random random(6);
    const auto inL = cmz::test::noise(3000, random);
    const auto inR = cmz::test::noise(3000, random);

    // Mode −2 covers the out-of-range path.
    for (const int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -2})
    {
        auto pairs = makeFilter<StereoStateVariableFilter>(44100, mode, 400, 2.0f, -3.0f);
        auto block = pairs;
        std::vector<float> pl(inL), pr(inR), bl(inL), br(inR);
        for (int i = 0; i < (int)inL.size(); ++i)
        {
            applyChanges(pairs, i);
            pairs.processSample(pl[(size_t)i], pr[(size_t)i]);
        }
        for (int pos = 0; pos < (int)inL.size();)
        {
            // Blocks of 97 are cut at 700 and 2100, so each change lands on the same sample as in
            // the pair-by-pair run.
            int n = std::min(97, (int)inL.size() - pos);
            for (const int at : {700, 2100})
                if (pos < at && pos + n > at)
                    n = at - pos;
            applyChanges(block, pos);
            block.processBlock(bl.data() + pos, br.data() + pos, n);
            pos += n;
        }
        EXPECT_TRUE(cmz::test::sameBits(pl, bl)) << "mode " << mode;
        EXPECT_TRUE(cmz::test::sameBits(pr, br)) << "mode " << mode;
    }
}

TEST(StereoStateVariableFilter, MissingRightChannelRunsLeftOnBothSides)
{
    juce::Random random(8);
    const auto input = cmz::test::noise(1000, random);
    auto single = makeFilter<StereoStateVariableFilter>(44100, StateVariableFilter::bell, 2000, 1.0f, 8.0f);
    auto pairs = single;
    single.setCutoffAndQ(3000, 1.0f);
    pairs.setCutoffAndQ(3000, 1.0f);

    std::vector<float> mono(input), left(input);
    single.processBlock(mono.data(), nullptr, (int)mono.size());
    // Each left sample is processed with a right input equal to itself, and the right output is
    // discarded.
    for (auto& s : left)
    {
        float r = s;
        pairs.processSample(s, r);
    }
    EXPECT_TRUE(cmz::test::sameBits(mono, left));
    // The right-channel state after the null-right block must equal that of a right channel fed
    // the left signal.
    EXPECT_EQ(single.ic1eq[1], pairs.ic1eq[1]);
}

TEST(StereoStateVariableFilter, LowpassIsMinus3dBAtCutoffOnBothChannels)
{
    auto f = makeFilter<StereoStateVariableFilter>(44100, StateVariableFilter::lowpass, 2500, 0.70710677f, 0.0f);
    std::vector<float> right;
    const auto left = cmz::test::impulseResponse(
        [&](float x)
        {
            float r = x;
            f.processSample(x, r);
            right.push_back(r);
            return x;
        },
        16384);
    EXPECT_NEAR(cmz::test::magnitudeDbAt(left, 2500, 44100), -3.0103, 0.01);
    EXPECT_NEAR(cmz::test::magnitudeDbAt(right, 2500, 44100), -3.0103, 0.01);
}

TEST(StereoStateVariableFilter, FrequencyAboveHalfRateStaysStable)
{
    juce::Random random(9);
    // 30000 Hz at a 22050 rate is above half the rate; a 12 dB high shelf must stay finite with
    // peak below 10.
    auto f = makeFilter<StereoStateVariableFilter>(22050, StateVariableFilter::highShelf, 30000, 0.7f, 12.0f);
    std::vector<float> l = cmz::test::noise(22050, random), r = l;
    f.processBlock(l.data(), r.data(), (int)l.size());
    EXPECT_TRUE(cmz::test::allFinite(l.data(), (int)l.size()));
    float peak = 0;
    for (float s : l)
        peak = std::max(peak, std::abs(s));
    EXPECT_LT(peak, 10.0f);
}
