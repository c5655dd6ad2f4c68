#include "controls/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace WUMP_UNIT_ID
{

namespace
{
constexpr double pi = 3.14159265358979323846;

void pushSine(AnalysisFifo& fifo, double hz, double rate, int samples, float level = 1.0f, int tap = 2,
              long long phaseStart = 0)
{
    juce::AudioBuffer<float> b(2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const float v = level * float(std::sin(2.0 * pi * hz * double(phaseStart + i) / rate));
        b.setSample(0, i, v);
        b.setSample(1, i, v);
    }
    fifo.push(b, samples, tap);
}

void pushSilence(AnalysisFifo& fifo, int samples, int tap = 2)
{
    juce::AudioBuffer<float> b(2, samples);
    b.clear();
    fifo.push(b, samples, tap);
}

int displayBinOf(double hz)
{
    return int(std::lround((SpectrumAnalyser::numBins - 1) * std::log10(hz / 20.0) / 3.0));
}

int loudestBin(const SpectrumAnalyser& a)
{
    return int(std::max_element(a.levels.begin(), a.levels.end()) - a.levels.begin());
}

class SpectrumAnalyserTest : public ::testing::Test
{
protected:
    std::unique_ptr<AnalysisFifo> fifo = std::make_unique<AnalysisFifo>();
    std::unique_ptr<SpectrumAnalyser> analyser = std::make_unique<SpectrumAnalyser>();

    // The first update selects the tap; the writer starts the ring afresh then.
    void selectOutput(double rate = 48000.0) { analyser->update(*fifo, 2, rate, 0.016f, true); }
};

TEST_F(SpectrumAnalyserTest, SineShowsItsPeakInTheRightBin)
{
    for (double rate : {44100.0, 96000.0})
        for (double hz : {60.0, 440.0, 1000.0, 5000.0, 15000.0})
        {
            fifo = std::make_unique<AnalysisFifo>();
            analyser = std::make_unique<SpectrumAnalyser>();
            selectOutput(rate);
            pushSine(*fifo, hz, rate, 4096);
            for (int tick = 0; tick < 40; ++tick)
                analyser->update(*fifo, 2, rate, 0.016f, true);
            // Within one display bin, or where display bins are finer than the transform's, within the
            // window's main lobe (two transform bins); the tilt leans a low peak to its upper side.
            const double shown = analyser->binFreq[size_t(loudestBin(*analyser))];
            const double lobe = 2.0 * rate / SpectrumAnalyser::fftSize;
            if (std::abs(shown - hz) > lobe)
                EXPECT_NEAR(loudestBin(*analyser), displayBinOf(hz), 1) << hz << " Hz at " << rate;
        }
}

TEST_F(SpectrumAnalyserTest, RisesWithFiftyMillisecondsAndFallsAtFortyTwoDbPerSecond)
{
    selectOutput();
    pushSine(*fifo, 1000.0, 48000.0, 4096);
    const int bin = displayBinOf(1000.0);
    const float before = analyser->levels[size_t(bin)];
    ASSERT_EQ(before, SpectrumAnalyser::floorDb);
    analyser->update(*fifo, 2, 48000.0, 0.016f, true);
    // binPower holds this frame's power; the level moved 1 - exp(-16 / 50) of the way to it.
    const float target =
        std::clamp(10.0f * std::log10(analyser->binPower[size_t(bin)]) + analyser->binTilt[size_t(bin)], -84.0f, 6.0f);
    EXPECT_NEAR(analyser->levels[size_t(bin)], before + (target - before) * (1.0f - std::exp(-0.32f)), 1.0e-3f);
    for (int tick = 0; tick < 60; ++tick)
        analyser->update(*fifo, 2, 48000.0, 0.016f, true);
    EXPECT_NEAR(analyser->levels[size_t(bin)], target, 0.01f);
    // A full-scale sine: the unnormalised transform's Hann-windowed peak is 1024, so the bin reads near 0 dB
    // (smoothing with its neighbours takes a little off).
    EXPECT_GT(target, -4.0f);
    EXPECT_LT(target, 0.5f);

    // The signal stops: the newest frame is silent and the level falls 0.672 dB per 16 ms tick.
    pushSilence(*fifo, 4096);
    for (int tick = 1; tick <= 10; ++tick)
    {
        analyser->update(*fifo, 2, 48000.0, 0.016f, true);
        EXPECT_NEAR(analyser->levels[size_t(bin)], target - 0.672f * float(tick), 1.0e-3f);
    }
    EXPECT_TRUE(std::all_of(analyser->binPower.begin(), analyser->binPower.end(), [](float p) { return p == 0.0f; }));
    // A long step counts as 0.25 s (10.5 dB), a negative one as none.
    const float held = analyser->levels[size_t(bin)];
    analyser->update(*fifo, 2, 48000.0, 3.0f, true);
    EXPECT_NEAR(analyser->levels[size_t(bin)], held - 10.5f, 1.0e-3f);
    const float after = analyser->levels[size_t(bin)];
    EXPECT_FALSE(analyser->update(*fifo, 2, 48000.0, -1.0f, true));
    EXPECT_EQ(analyser->levels[size_t(bin)], after);
    for (int tick = 0; tick < 400; ++tick)
        analyser->update(*fifo, 2, 48000.0, 0.016f, true);
    EXPECT_EQ(analyser->levels[size_t(bin)], SpectrumAnalyser::floorDb);
}

TEST_F(SpectrumAnalyserTest, WithLessThanAFrameLevelsOnlyFall)
{
    selectOutput();
    pushSine(*fifo, 1000.0, 48000.0, 4096);
    for (int tick = 0; tick < 30; ++tick)
        analyser->update(*fifo, 2, 48000.0, 0.016f, true);
    const auto shown = analyser->levels;

    // Another tap restarts the ring: until 4096 samples arrive, nothing rises.
    analyser->update(*fifo, 1, 48000.0, 0.016f, true);
    EXPECT_EQ(fifo->selectedTap.load(), 1);
    pushSine(*fifo, 5000.0, 48000.0, 4095, 1.0f, 1);
    EXPECT_EQ(fifo->writeCount.load(), 4095u);
    for (int tick = 0; tick < 5; ++tick)
    {
        const auto before = analyser->levels;
        analyser->update(*fifo, 1, 48000.0, 0.016f, true);
        for (size_t i = 0; i < before.size(); ++i)
            ASSERT_LE(analyser->levels[i], before[i]);
    }
    EXPECT_LT(analyser->levels[size_t(displayBinOf(1000.0))], shown[size_t(displayBinOf(1000.0))]);
}

TEST_F(SpectrumAnalyserTest, InactiveHandsTheRingBackAndClearsOnce)
{
    selectOutput();
    EXPECT_EQ(fifo->selectedTap.load(), 2);
    pushSine(*fifo, 1000.0, 48000.0, 4096);
    analyser->update(*fifo, 2, 48000.0, 0.016f, true);
    EXPECT_TRUE(analyser->hasData);
    EXPECT_TRUE(analyser->update(*fifo, 2, 48000.0, 0.016f, false));
    EXPECT_EQ(fifo->selectedTap.load(), 0);
    for (float level : analyser->levels)
        ASSERT_EQ(level, SpectrumAnalyser::floorDb);
    EXPECT_FALSE(analyser->update(*fifo, 2, 48000.0, 0.016f, false));
}

TEST_F(SpectrumAnalyserTest, BinTablesFollowTheRate)
{
    selectOutput(44100.0);
    EXPECT_GE(analyser->binCentre[191], 0); // 20 kHz is below half of 44.1 kHz
    EXPECT_FLOAT_EQ(analyser->binFreq[0], 20.0f);
    EXPECT_NEAR(analyser->binFreq[191], 20000.0f, 0.5f);
    analyser->update(*fifo, 2, 32000.0, 0.016f, true);
    EXPECT_EQ(analyser->sampleRate, 32000.0);
    for (int i = 0; i < SpectrumAnalyser::numBins; ++i)
        EXPECT_EQ(analyser->binCentre[size_t(i)] < 0, analyser->binFreq[size_t(i)] >= 16000.0f) << i;
    analyser->update(*fifo, 2, 0.0, 0.016f, true);
    EXPECT_EQ(analyser->sampleRate, 48000.0);

    // The tilt: +4.5 dB per octave above 1 kHz, -22.5 dB five octaves below.
    auto tiltAt = [&](double hz)
    {
        const double i = 191.0 * std::log10(hz / 20.0) / 3.0;
        return 4.5 * std::log2(20.0 * std::pow(1000.0, std::round(i) / 191.0) / 1000.0);
    };
    EXPECT_NEAR(analyser->binTilt[size_t(displayBinOf(2000.0))], tiltAt(2000.0), 1.0e-4);
    EXPECT_NEAR(tiltAt(2000.0), 4.5, 0.1);
    EXPECT_NEAR(analyser->binTilt[size_t(displayBinOf(31.25))], tiltAt(31.25), 1.0e-4);
    EXPECT_NEAR(tiltAt(31.25), -22.5, 0.15);
}

TEST_F(SpectrumAnalyserTest, SmoothingIsOneTwoOneWithHeldEnds)
{
    analyser->binPower.fill(0.0f);
    analyser->binPower[0] = 4.0f;
    analyser->binPower[100] = 8.0f;
    analyser->smoothBins();
    EXPECT_FLOAT_EQ(analyser->binPower[0], 3.0f);
    EXPECT_FLOAT_EQ(analyser->binPower[1], 1.0f);
    EXPECT_FLOAT_EQ(analyser->binPower[99], 2.0f);
    EXPECT_FLOAT_EQ(analyser->binPower[100], 4.0f);
    EXPECT_FLOAT_EQ(analyser->binPower[101], 2.0f);
}

// A writer that runs far ahead of the reader: frames it overwrote during the copy must never be shown. Every
// push is one whole frame of one of two tones, so an accepted frame holds one tone and a torn one both.
TEST_F(SpectrumAnalyserTest, FramesOverrunByTheWriterAreDropped)
{
    selectOutput();
    std::atomic<bool> stop{false};
    std::atomic<long> readerTicks{0};
    std::atomic<long> pauses{0};
    std::thread writer(
        [&]
        {
            AnalysisFifo& f = *fifo;
            juce::AudioBuffer<float> tones[2] = {juce::AudioBuffer<float>(1, 4096), juce::AudioBuffer<float>(1, 4096)};
            for (int t = 0; t < 2; ++t)
                for (int i = 0; i < 4096; ++i)
                    tones[t].setSample(0, i, float(std::sin(2.0 * pi * (t == 0 ? 500.0 : 8000.0) * i / 48000.0)));
            // After every third frame the writer stands still until the reader has begun and finished a whole
            // tick, so some copies get through between its frames; the newest frame then alternates between
            // the tones. Between the pauses it writes as fast as it can, racing the reader's copies.
            for (long n = 0; !stop.load(std::memory_order_relaxed); ++n)
            {
                f.push(tones[n & 1], 4096, 2);
                if (n % 3 != 0)
                    continue;
                const long seen = readerTicks.load();
                while (readerTicks.load() < seen + 2 && !stop.load(std::memory_order_relaxed))
                    std::this_thread::yield();
                ++pauses;
            }
        });

    const size_t low = size_t(displayBinOf(500.0)), high = size_t(displayBinOf(8000.0));
    int accepted = 0, tornAt = -1;
    // Enough ticks for many frames of both kinds; the time limit only ends a run whose writer never came.
    const auto limit = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    for (int tick = 0; tick < 3000 || accepted < 2; ++tick)
    {
        if (juce::Time::getMillisecondCounterHiRes() > limit)
            break;
        const auto before = analyser->binPower;
        analyser->update(*fifo, 2, 48000.0, 0.016f, true);
        ++readerTicks;
        if (analyser->binPower == before)
            continue;
        ++accepted;
        const float a = analyser->binPower[low], b = analyser->binPower[high];
        // One tone at full level, the other at least 40 dB down.
        if (!(std::max(a, b) > 1.0e4f * std::min(a, b)))
        {
            tornAt = tick;
            break;
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(tornAt, -1) << "a torn frame was shown";
    EXPECT_GE(accepted, 2);
    EXPECT_GT(pauses.load(), 0);
}
} // namespace

// The half-size transform gives the magnitudes of the full real transform of the windowed frame, bin for bin,
// DC and Nyquist included.
TEST(SpectrumAnalyserTransform, MatchesTheFullRealTransform)
{
    auto analyser = std::make_unique<SpectrumAnalyser>();
    juce::Random random(5);
    std::vector<float> reference(2 * SpectrumAnalyser::fftSize, 0.0f);
    for (int i = 0; i < SpectrumAnalyser::fftSize; ++i)
    {
        const float x = (random.nextFloat() - 0.5f) + 0.7f * std::sin(0.37f * (float)i) + 0.2f;
        analyser->fftData[(size_t)i] = x;
        reference[(size_t)i] = x * analyser->window[(size_t)i];
    }
    juce::dsp::FFT(SpectrumAnalyser::fftOrder).performRealOnlyForwardTransform(reference.data(), true);
    analyser->transformToMagnitudes();

    float largest = 0.0f;
    for (int k = 0; k <= SpectrumAnalyser::fftSize / 2; ++k)
        largest = std::max(largest, std::hypot(reference[(size_t)(2 * k)], reference[(size_t)(2 * k + 1)]));
    for (int k = 0; k <= SpectrumAnalyser::fftSize / 2; ++k)
    {
        const float expected = std::hypot(reference[(size_t)(2 * k)], reference[(size_t)(2 * k + 1)]);
        ASSERT_NEAR(analyser->fftData[(size_t)k], expected, 1.0e-5f * largest) << k;
    }
    for (size_t k = SpectrumAnalyser::fftSize / 2 + 1; k < analyser->fftData.size(); ++k)
        ASSERT_EQ(analyser->fftData[k], 0.0f);
}
} // namespace WUMP_UNIT_ID
