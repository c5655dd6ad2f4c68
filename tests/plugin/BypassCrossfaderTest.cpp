/*
 * Checks BypassCrossfader, which wraps an optional stage. prepare takes the rate, block size,
 * channels, a latency and a fade time. beginBlock says whether the stage must run this block; when
 * it returns true, the caller runs the stage in place and then calls finishBlock to blend the
 * result with the dry input. The tests cover the first block, fade length, the restart flag, an
 * off path delayed by the latency, and degenerate setups.
 */
#include "plugin/BypassCrossfader.h"

#include "plugin/FrameMeasure.h"

#include <gtest/gtest.h>

#include <vector>

namespace WUMP_UNIT_ID
{

namespace
{
constexpr double rate = 48000.0;

// A running ramp 1, 2, 3, ... across blocks, so delays are easy to read off.
struct Counter
{
    // Channel ch carries the ramp plus 10000 times ch, so a swapped or shifted channel shows at
    // once.
    float next = 1.0f;
    juce::AudioBuffer<float> block(int numSamples, int channels = 2)
    {
        juce::AudioBuffer<float> b(channels, numSamples);
        for (int i = 0; i < numSamples; ++i, next += 1.0f)
            for (int ch = 0; ch < channels; ++ch)
                b.setSample(ch, i, next + 10000.0f * float(ch));
        return b;
    }
};

// With no earlier block there is nothing to fade from: the mix jumps straight to 1 or 0, and
// justStarted is set only when enabled.
TEST(BypassCrossfader, FirstBlockJumpsToTheEnabledState)
{
    for (bool enabled : {false, true})
    {
        BypassCrossfader fader;
        fader.prepare(rate, 64, 2, 0, 10.0f);
        auto b = framemeasure::noise(2, 64, 1);
        EXPECT_EQ(fader.beginBlock(b, enabled), enabled);
        EXPECT_FALSE(fader.isFading());
        EXPECT_EQ(fader.justStarted(), enabled);
        EXPECT_EQ(fader.getCurrentMix(), enabled ? 1.0f : 0.0f);
    }
}

// finishBlock is called although beginBlock returned false. Halving and then doubling restores the
// input bit for bit, so the test passes only if that call leaves the buffer as it is when there is
// no latency.
TEST(BypassCrossfader, OffWithoutLatencyLeavesTheBufferUntouched)
{
    BypassCrossfader fader;
    fader.prepare(rate, 64, 2, 0, 10.0f);
    auto b = framemeasure::noise(2, 64, 2);
    const auto original = b;
    EXPECT_FALSE(fader.beginBlock(b, false));
    b.applyGain(0.5f); // a stage that must not count
    fader.finishBlock(b);
    b.applyGain(2.0f);
    EXPECT_TRUE(framemeasure::identical(b, original, 0) && framemeasure::identical(b, original, 1));
}

// Switches the stage (a gain of 0) off after one block and returns the output of the fade.
std::vector<float> fadeOut(double sampleRate, float fadeMs, int blockSize, int blocks)
{
    BypassCrossfader fader;
    fader.prepare(sampleRate, blockSize, 1, 0, fadeMs);
    std::vector<float> out;
    for (int k = 0; k <= blocks; ++k)
    {
        juce::AudioBuffer<float> b(1, blockSize);
        juce::FloatVectorOperations::fill(b.getWritePointer(0), 1.0f, blockSize);
        // The stage is enabled only in block 0. While the fade runs, beginBlock keeps returning
        // true, the stage writes 0 and finishBlock blends in the dry 1s. Block 0 is pure stage
        // output and is not recorded.
        if (fader.beginBlock(b, k == 0))
        {
            b.clear();
            fader.finishBlock(b);
        }
        if (k > 0)
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + blockSize);
    }
    return out;
}

TEST(BypassCrossfader, FadeLastsTheFadeTimeInSamples)
{
    struct Case
    {
        double rate;
        float ms;
        int samples;
    };
    // The fade takes rate times ms / 1000 samples, for example 96000 times 60 / 1000 = 5760, and 0
    // ms still takes one sample. Each run gets two blocks beyond the fade, so the tail shows the
    // plain dry 1.
    for (const auto c : {Case{48000.0, 10.0f, 480}, Case{44100.0, 10.0f, 441}, Case{48000.0, 120.0f, 5760},
                         Case{96000.0, 60.0f, 5760}, Case{48000.0, 0.0f, 1}})
    {
        const auto out = fadeOut(c.rate, c.ms, 128, c.samples / 128 + 2);
        // The stage output is 0 and the dry input 1, so the output is the dry share.
        for (int j = 0; j < c.samples - 1; ++j)
            ASSERT_LT(out[size_t(j)], 1.0f) << c.ms << " ms, sample " << j;
        EXPECT_NEAR(out[size_t(c.samples - 1)], 1.0f, 1.0e-3f) << c.ms;
        // The dry share starts at 1/N on the first sample and reaches 1 at sample N - 1, for
        // example 1/480 up to 1 for 10 ms at 48 kHz.
        EXPECT_NEAR(out[0], 1.0f / float(c.samples), 1.0e-4f) << c.ms;
        EXPECT_EQ(out.back(), 1.0f);
    }
}

// justStarted is true only in a block where the stage runs after a block where it did not: the
// first block, and the seventh, when the stage is switched back on.
TEST(BypassCrossfader, RestartIsReported)
{
    BypassCrossfader fader;
    fader.prepare(rate, 32, 2, 0, 1.0f);
    std::vector<bool> started;
    for (bool enabled : {true, true, false, false, false, false, true, true})
    {
        auto b = framemeasure::noise(2, 32, 3);
        if (fader.beginBlock(b, enabled))
            fader.finishBlock(b);
        started.push_back(fader.justStarted());
    }
    // 1 ms = 48 samples of fade: the stage keeps running through two blocks after being switched off.
    EXPECT_EQ(started, (std::vector<bool>{true, false, false, false, false, false, true, false}));
}

TEST(BypassCrossfader, WithLatencyOffOutputsTheDelayedInput)
{
    constexpr int latency = 66;
    BypassCrossfader fader;
    fader.prepare(rate, 256, 2, latency, 120.0f);
    Counter counter;
    // The first 66 outputs are the zeros the delay starts with. expected begins at 1 - 66 = -65,
    // so sample 66 is the first to read 1.
    float expected = 1.0f - float(latency);
    // Blocks of 1 and 700 samples check the delay across block edges and for blocks longer than
    // the 256 given to prepare.
    for (int blockSize : {256, 100, 1, 700, 256, 3})
    {
        auto b = counter.block(blockSize);
        EXPECT_FALSE(fader.beginBlock(b, false));
        for (int i = 0; i < blockSize; ++i, expected += 1.0f)
        {
            const float want = expected > 0.0f ? expected : 0.0f;
            ASSERT_EQ(b.getSample(0, i), want);
            ASSERT_EQ(b.getSample(1, i), expected > 0.0f ? want + 10000.0f : 0.0f);
        }
    }
}

TEST(BypassCrossfader, WithLatencySwitchingNeverShiftsTheSignal)
{
    // A stage with the same latency as the crossfader (a pure delay): whatever the switch does, the output
    // is the input delayed by that latency.
    constexpr int latency = 40;
    BypassCrossfader fader;
    fader.prepare(rate, 64, 1, latency, 2.0f);
    // The test's own 40-sample delay line, which acts as the stage.
    std::vector<float> history(latency, 0.0f);
    Counter counter;
    float expected = 1.0f - float(latency);
    const bool pattern[] = {true, true, false, false, true, false, true, true, true, false, false, false};
    for (bool enabled : pattern)
    {
        auto b = counter.block(64, 1);
        if (fader.beginBlock(b, enabled))
        {
            float* x = b.getWritePointer(0);
            for (int i = 0; i < 64; ++i)
            {
                history.push_back(x[i]);
                x[i] = history.front();
                history.erase(history.begin());
            }
            fader.finishBlock(b);
        }
        else
        {
            // With the stage off, the test still feeds this block's inputs into history, so that a
            // later restart finds the right past samples in the delay.
            for (int i = 0; i < 64; ++i)
            {
                // counter.next has already moved 64 on, so counter.next - 64 + i is input sample i
                // of this block.
                history.push_back(counter.next - 64.0f + float(i));
                history.erase(history.begin());
            }
        }
        for (int i = 0; i < 64; ++i, expected += 1.0f)
            ASSERT_NEAR(b.getSample(0, i), expected > 0.0f ? expected : 0.0f, 1.0e-3f) << enabled << " " << i;
    }
}

// An unprepared crossfader, a prepare with zero and negative arguments, an empty buffer, and four
// channels of 3000 samples after preparing for none must not crash. The last run must still report
// the stage on and give finite samples.
TEST(BypassCrossfader, UnpreparedAndOddBuffersAreSafe)
{
    BypassCrossfader fader;
    auto b = framemeasure::noise(3, 50, 4);
    if (fader.beginBlock(b, true))
        fader.finishBlock(b);
    fader.prepare(0.0, 0, 0, -5, -1.0f);
    juce::AudioBuffer<float> empty(2, 0);
    if (fader.beginBlock(empty, false))
        fader.finishBlock(empty);
    auto longer = framemeasure::noise(4, 3000, 5);
    EXPECT_TRUE(fader.beginBlock(longer, true));
    fader.finishBlock(longer);
    EXPECT_TRUE(framemeasure::allFinite(longer));
}
} // namespace
} // namespace WUMP_UNIT_ID
