#include "controls/SpectrumAnalyser.h"

#include "plugin/ProcessorFixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
class AnalyserOnProcessor : public ProcessorFixture
{
};

// A host's audio thread for the processor: it calls processBlock with a 1 kHz sine for as many blocks as the
// test has asked for so far, then waits to be asked for more. The test decides how much audio flows, never how
// long anything takes; the blocks still run on their own thread, beside the reader.
class SineFeedingAudioThread
{
public:
    SineFeedingAudioThread(GainAudioProcessor& p, double sampleRate, int blockSize)
        : processor(p), rate(sampleRate), block(blockSize), thread([this] { run(); })
    {
    }

    ~SineFeedingAudioThread()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        changed.notify_all();
        thread.join();
    }

    // Asks for `blocks` more blocks; returns the count of finished blocks at which they are all done.
    long request(int blocks)
    {
        long target = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            wanted += blocks;
            target = wanted;
        }
        changed.notify_all();
        return target;
    }

    // Waits until `count` blocks have finished; false after a limit no working machine reaches.
    bool waitUntilFinished(long count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return finished >= count; });
    }

    // Every block asked for so far has finished: nothing is running processBlock now.
    bool waitUntilIdle() { return waitUntilFinished(request(0)); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        long long t = 0;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return quit || finished < wanted; });
                if (quit)
                    return;
            }
            for (int i = 0; i < block; ++i, ++t)
            {
                const float v = 0.25f * float(std::sin(2.0 * 3.14159265358979 * 1000.0 * double(t) / rate));
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            processor.processBlock(buffer, midi);
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++finished;
            }
            changed.notify_all();
        }
    }

    GainAudioProcessor& processor;
    const double rate;
    const int block;
    std::mutex mutex;
    std::condition_variable changed;
    long wanted = 0, finished = 0;
    bool quit = false;
    std::thread thread;
};

// The processor runs on its own thread, as a host's audio thread would, with a 1 kHz sine; the analyser reads
// the processor's own ring from this thread, one 16 ms timer tick per frame of new audio, while the audio
// thread is still writing the next.
TEST_F(AnalyserOnProcessor, SineThroughTheRunningProcessorPeaksInItsBin)
{
    GainAudioProcessor processor;
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int blocksPerFrame = AnalysisFifo::frameSize / block;
    processor.prepareToPlay(rate, block);
    SineFeedingAudioThread audio(processor, rate, block);

    SpectrumAnalyser analyser;
    // The first tick selects the tap; only blocks after it feed the ring.
    analyser.update(processor.analysisFifo, AnalysisFifo::input, rate, 0.016f, true);
    EXPECT_EQ(processor.analysisFifo.selectedTap.load(), AnalysisFifo::input);

    int loudest = -1;
    // About six ticks bring a -12 dB peak up past -30 dB from the floor; the count only bounds a broken run.
    for (int tick = 0; tick < 200; ++tick)
    {
        // Two frames asked for, read once the first is in: the second is being written during the read.
        const long end = audio.request(2 * blocksPerFrame);
        ASSERT_TRUE(audio.waitUntilFinished(end - blocksPerFrame)) << "the audio thread stopped at tick " << tick;
        analyser.update(processor.analysisFifo, AnalysisFifo::input, rate, 0.016f, true);
        loudest = int(std::max_element(analyser.levels.begin(), analyser.levels.end()) - analyser.levels.begin());
        if (analyser.hasData && analyser.levels[size_t(loudest)] > -30.0f)
            break;
    }
    EXPECT_TRUE(analyser.hasData);
    EXPECT_EQ(processor.analysisFifo.selectedTap.load(), AnalysisFifo::input);
    EXPECT_NEAR(loudest, 108, 1); // 20 Hz x 1000^(108 / 191) = 1 kHz
    EXPECT_GT(analyser.levels[size_t(loudest)], -30.0f);

    // Closing the display hands the ring back: no block the audio thread runs after that feeds it.
    ASSERT_TRUE(audio.waitUntilIdle());
    analyser.update(processor.analysisFifo, AnalysisFifo::input, rate, 0.016f, false);
    EXPECT_EQ(processor.analysisFifo.selectedTap.load(), AnalysisFifo::none);
    const auto count = processor.analysisFifo.writeCount.load();
    ASSERT_TRUE(audio.waitUntilFinished(audio.request(2 * blocksPerFrame)));
    EXPECT_EQ(processor.analysisFifo.writeCount.load(), count);
}
} // namespace
