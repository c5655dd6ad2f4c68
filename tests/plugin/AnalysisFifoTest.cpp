#include "plugin/AnalysisFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
juce::AudioBuffer<float> ramp(int channels, int samples, float start, float rightOffset = 1000.0f)
{
    juce::AudioBuffer<float> b(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample(ch, i, start + float(i) + (ch == 1 ? rightOffset : 0.0f));
    return b;
}

std::unique_ptr<AnalysisFifo> fifoAt(int tap)
{
    auto f = std::make_unique<AnalysisFifo>();
    f->selectedTap = tap;
    return f;
}

TEST(AnalysisFifo, StoresTheMonoMixOfStereo)
{
    auto f = fifoAt(AnalysisFifo::input);
    f->push(ramp(2, 100, 0.0f), 100, AnalysisFifo::input);
    EXPECT_EQ(f->writeCount.load(), 100u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(f->ring[size_t(i)].load(), float(i) + 500.0f);
}

TEST(AnalysisFifo, StoresAMonoChannelUnchanged)
{
    auto f = fifoAt(AnalysisFifo::output);
    auto b = ramp(1, 64, 0.1f);
    f->push(b, 64, AnalysisFifo::output);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(f->ring[size_t(i)].load(), b.getSample(0, i));
}

TEST(AnalysisFifo, LongChunkAppendsOnlyItsLast4096)
{
    auto f = fifoAt(AnalysisFifo::input);
    f->push(ramp(1, 6000, 0.0f), 6000, AnalysisFifo::input);
    EXPECT_EQ(f->writeCount.load(), 4096u);
    EXPECT_EQ(f->ring[0].load(), 1904.0f);
    EXPECT_EQ(f->ring[4095].load(), 5999.0f);
    EXPECT_EQ(f->ring[4096].load(), 0.0f);
}

TEST(AnalysisFifo, OtherTapsAndNoSelectionChangeNothing)
{
    auto f = fifoAt(AnalysisFifo::none);
    for (int tap = 0; tap <= 3; ++tap)
        f->push(ramp(2, 32, 1.0f), 32, tap);
    EXPECT_EQ(f->writeCount.load(), 0u);
    EXPECT_EQ(f->lastTap, 0);
    EXPECT_EQ(f->ring[0].load(), 0.0f);

    // A tap that is not the selected one does not even clear.
    f->selectedTap = AnalysisFifo::input;
    f->push(ramp(1, 10, 1.0f), 10, AnalysisFifo::input);
    f->selectedTap = AnalysisFifo::dry;
    f->push(ramp(1, 10, 50.0f), 10, AnalysisFifo::output);
    EXPECT_EQ(f->writeCount.load(), 10u);
    EXPECT_EQ(f->lastTap, AnalysisFifo::input);
    EXPECT_EQ(f->ring[0].load(), 1.0f);
}

TEST(AnalysisFifo, NewSelectionClearsAtItsFirstPush)
{
    auto f = fifoAt(AnalysisFifo::input);
    f->push(ramp(1, 5000, 1.0f), 5000, AnalysisFifo::input);
    f->selectedTap = AnalysisFifo::output;
    f->push(ramp(1, 300, -1.0f), 300, AnalysisFifo::output);
    EXPECT_EQ(f->writeCount.load(), 300u);
    EXPECT_EQ(f->ring[0].load(), -1.0f);
    EXPECT_EQ(f->ring[300].load(), 0.0f);
    EXPECT_EQ(f->ring[4000].load(), 0.0f);
}

TEST(AnalysisFifo, EmptyOrOversizedRequestsAreSafe)
{
    auto f = fifoAt(AnalysisFifo::input);
    juce::AudioBuffer<float> noChannels(0, 16);
    f->push(noChannels, 16, AnalysisFifo::input);
    f->push(ramp(2, 16, 1.0f), 0, AnalysisFifo::input);
    f->push(ramp(2, 16, 1.0f), -5, AnalysisFifo::input);
    EXPECT_EQ(f->writeCount.load(), 0u);
    f->push(ramp(2, 16, 1.0f), 1000, AnalysisFifo::input); // more than the buffer holds
    EXPECT_EQ(f->writeCount.load(), 16u);
}

TEST(AnalysisFifo, ReaderSeesNoFrameBefore4096Samples)
{
    auto f = fifoAt(AnalysisFifo::dry);
    std::vector<float> frame(AnalysisFifo::frameSize);
    f->push(ramp(1, 4095, 0.0f), 4095, AnalysisFifo::dry);
    EXPECT_FALSE(f->copyLatestFrame(frame.data()));
    f->push(ramp(1, 1, 4095.0f), 1, AnalysisFifo::dry);
    ASSERT_TRUE(f->copyLatestFrame(frame.data()));
    for (int i = 0; i < AnalysisFifo::frameSize; ++i)
        ASSERT_EQ(frame[size_t(i)], float(i));
}

TEST(AnalysisFifo, CountWrapsModulo2To32WithoutLosingPositions)
{
    // About 25 hours of audio at 48 kHz: the count is set close to its end instead of pushing that long.
    auto f = fifoAt(AnalysisFifo::input);
    f->push(ramp(1, 1, 0.0f), 1, AnalysisFifo::input); // selects and clears
    const std::uint32_t nearEnd = 0xFFFFFFFFu - 99u;   // 2^32 - 100
    f->writeCount = nearEnd;
    f->push(ramp(1, 4096, 0.0f), 4096, AnalysisFifo::input);
    const std::uint32_t after = f->writeCount.load();
    EXPECT_EQ(after, 3996u + AnalysisFifo::ringSize);
    EXPECT_EQ(f->ring[size_t(nearEnd & (AnalysisFifo::ringSize - 1))].load(), 0.0f);
    EXPECT_EQ(f->ring[AnalysisFifo::ringSize - 1].load(), 99.0f);
    EXPECT_EQ(f->ring[0].load(), 100.0f);
    EXPECT_EQ(f->ring[3995].load(), 4095.0f);

    std::vector<float> frame(AnalysisFifo::frameSize);
    ASSERT_TRUE(f->copyLatestFrame(frame.data()));
    for (int i = 0; i < AnalysisFifo::frameSize; ++i)
        ASSERT_EQ(frame[size_t(i)], float(i));

    // Further pushes keep wrapping by the mask.
    f->push(ramp(1, 10, 5000.0f), 10, AnalysisFifo::input);
    EXPECT_EQ(f->writeCount.load() - after, 10u);
    EXPECT_EQ(f->ring[3996].load(), 5000.0f);
}

// The reader copies the newest frame and then checks that the writer has not come round to it. A push that has been
// announced but not yet published writes into the oldest samples copied as surely as a published one.
TEST(AnalysisFifo, AFrameThatAPushInProgressOverwritesIsDropped)
{
    auto f = fifoAt(AnalysisFifo::input);
    f->push(ramp(1, AnalysisFifo::frameSize, 0.0f), AnalysisFifo::frameSize, AnalysisFifo::input);
    const std::uint32_t clears = f->clearCount.load();
    const std::uint32_t before = f->writeCount.load(); // the reader copied the frame ending here...

    // ...and stalled while the writer published all but one chunk of a ring length past it.
    f->push(ramp(1, 3584, 4096.0f), 3584, AnalysisFifo::input);
    EXPECT_TRUE(f->isFrameIntact(before, clears));

    // The next push, 600 samples, is being written and not yet published: it runs past a ring length from the
    // frame's oldest sample, over the samples copied first. The published count alone still looks safe.
    f->reservedCount = f->writeCount.load() + 600u;
    EXPECT_LT(f->writeCount.load() - before, std::uint32_t(AnalysisFifo::frameSize));
    EXPECT_FALSE(f->isFrameIntact(before, clears));

    // A shorter push in progress stays clear of the frame.
    f->reservedCount = f->writeCount.load() + 511u;
    EXPECT_TRUE(f->isFrameIntact(before, clears));
}

TEST(AnalysisFifo, AFrameCopiedAcrossAClearIsDropped)
{
    auto f = fifoAt(AnalysisFifo::input);
    f->push(ramp(1, AnalysisFifo::frameSize, 0.0f), AnalysisFifo::frameSize, AnalysisFifo::input);
    const std::uint32_t clears = f->clearCount.load();
    const std::uint32_t before = f->writeCount.load();

    // The editor picks another tap; the ring starts afresh and refills to the very same count.
    f->selectedTap = AnalysisFifo::output;
    f->push(ramp(1, AnalysisFifo::frameSize, -1.0f), AnalysisFifo::frameSize, AnalysisFifo::output);
    ASSERT_EQ(f->writeCount.load(), before);
    EXPECT_FALSE(f->isFrameIntact(before, clears));
}

// A writer and a reader at full tilt: every frame the reader keeps is a run of consecutive samples.
TEST(AnalysisFifo, KeptFramesAreNeverTornWhileTheWriterRuns)
{
    AnalysisFifo fifo;
    fifo.selectedTap = AnalysisFifo::input;
    constexpr int wrapAt = 1 << 20; // sample numbers stay exact in float
    std::atomic<bool> stop{false};
    std::thread writer(
        [&]
        {
            juce::AudioBuffer<float> chunk(1, 700);
            juce::Random random(3);
            int next = 0;
            while (!stop.load())
            {
                const int n = 1 + random.nextInt(700);
                for (int i = 0; i < n; ++i)
                    chunk.setSample(0, i, float((next + i) % wrapAt));
                next = (next + n) % wrapAt;
                fifo.push(chunk, n, AnalysisFifo::input);
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });

    std::vector<float> frame(AnalysisFifo::frameSize);
    int kept = 0, torn = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end || kept == 0)
    {
        if (!fifo.copyLatestFrame(frame.data()))
            continue;
        ++kept;
        for (int i = 1; i < AnalysisFifo::frameSize; ++i)
            if (frame[size_t(i)] != float((int(frame[size_t(i - 1)]) + 1) % wrapAt))
            {
                ++torn;
                break;
            }
    }
    stop = true;
    writer.join();
    EXPECT_GT(kept, 0);
    EXPECT_EQ(torn, 0);
}
} // namespace
