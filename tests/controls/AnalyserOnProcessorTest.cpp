#include "controls/SpectrumAnalyser.h"

#include "plugin/ProcessorFixture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
class AnalyserOnProcessor : public ProcessorFixture
{
};

// The processor runs on its own thread, as a host's audio thread would, with a 1 kHz sine; the analyser reads
// the processor's own ring from this thread on a simulated 16 ms timer.
TEST_F(AnalyserOnProcessor, SineThroughTheRunningProcessorPeaksInItsBin)
{
    GainAudioProcessor processor;
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    processor.prepareToPlay(rate, block);

    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            long long t = 0;
            while (!stop.load(std::memory_order_relaxed))
            {
                for (int i = 0; i < block; ++i, ++t)
                {
                    const float v = 0.25f * float(std::sin(2.0 * 3.14159265358979 * 1000.0 * double(t) / rate));
                    buffer.setSample(0, i, v);
                    buffer.setSample(1, i, v);
                }
                processor.processBlock(buffer, midi);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    SpectrumAnalyser analyser;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    int loudest = -1;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        analyser.update(processor.analysisFifo, AnalysisFifo::input, rate, 0.016f, true);
        loudest = int(std::max_element(analyser.levels.begin(), analyser.levels.end()) - analyser.levels.begin());
        if (analyser.hasData && analyser.levels[size_t(loudest)] > -30.0f)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_EQ(processor.analysisFifo.selectedTap.load(), AnalysisFifo::input);
    EXPECT_NEAR(loudest, 108, 1); // 20 Hz x 1000^(108 / 191) = 1 kHz
    EXPECT_GT(analyser.levels[size_t(loudest)], -30.0f);

    // Closing the display hands the ring back: the audio thread stops feeding it.
    analyser.update(processor.analysisFifo, AnalysisFifo::input, rate, 0.016f, false);
    EXPECT_EQ(processor.analysisFifo.selectedTap.load(), AnalysisFifo::none);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto count = processor.analysisFifo.writeCount.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(processor.analysisFifo.writeCount.load(), count);

    stop = true;
    audio.join();
}
} // namespace
