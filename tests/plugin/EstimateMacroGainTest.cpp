#include "plugin/EstimateMacroGain.h"
#include "plugin/ProcessorFixture.h"
#include "scripts/macro_gain_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct MacroReference
{
    float wump, buzz, wide, disp, db;
};

class EstimateMacroGainReference : public ::testing::TestWithParam<MacroReference>
{
};

TEST_P(EstimateMacroGainReference, MatchesWithin1e4Db)
{
    const auto r = GetParam();
    EXPECT_NEAR(estimateMacroGain(r.wump, r.buzz, r.wide, r.disp), r.db, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P(References, EstimateMacroGainReference,
                         ::testing::Values(MacroReference{0, 0, 0, 0, -0.092368f},
                                           MacroReference{127, 127, 127, 127, 11.488663f},
                                           MacroReference{127, 0, 0, 0, 10.267014f},
                                           MacroReference{0, 127, 0, 0, 15.167694f},
                                           MacroReference{64, 25, 22, 0, 5.521275f}));

TEST(EstimateMacroGain, SingleMacroCurvesAreTheFixedOnes)
{
    // Only one macro above 0: the cross terms vanish and the fixed single-macro polynomial remains.
    for (float v = 0.0f; v <= 127.0f; v += 1.0f)
    {
        const double x = v / 127.0;
        const double wide = -0.092368 + 22.570024 * x - 47.28107 * x * x + 29.868399 * x * x * x;
        const double disp = -0.092368 - 17.345022 * x + 30.97316 * x * x - 16.385735 * x * x * x;
        EXPECT_NEAR(estimateMacroGain(0, 0, v, 0), wide, 1.0e-4) << v;
        EXPECT_NEAR(estimateMacroGain(0, 0, 0, v), disp, 1.0e-4) << v;
    }
}

TEST(EstimateMacroGain, OutOfRangeValuesCountAsTheNearestEnd)
{
    EXPECT_EQ(estimateMacroGain(-20, -1, -5, -100), estimateMacroGain(0, 0, 0, 0));
    EXPECT_EQ(estimateMacroGain(300, 128, 1000, 127.5f), estimateMacroGain(127, 127, 127, 127));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(estimateMacroGain(nan, nan, nan, nan), estimateMacroGain(0, 0, 0, 0));
}

TEST(EstimateMacroGain, PolynomialStaysInsideRangeOverTheGrid)
{
    // Every seventh grid value plus both ends; the measuring tool checks the complete 128^4 grid.
    std::vector<float> values;
    for (int v = 0; v < 127; v += 7)
        values.push_back(float(v));
    values.push_back(127.0f);
    float low = 1e9f, high = -1e9f;
    for (float a : values)
        for (float b : values)
            for (float c : values)
                for (float d : values)
                {
                    const float g = macroGainPolynomial(a, b, c, d);
                    low = std::min(low, g);
                    high = std::max(high, g);
                }
    EXPECT_GE(low, -5.0f);
    EXPECT_LE(high, 21.0f);
}

// AUTO GAIN heard through the whole processor: the fixed programme signal (pink noise at -18 dBFS RMS)
// at several macro settings, loudness K-weighted as the estimate was measured.
class AutoGainLoudness : public ProcessorFixture
{
protected:
    double loudnessDb(float wump, float buzz, float wide, float disp, bool autoGain)
    {
        static const auto input = macroGainSignal::makeInput(36000);
        GainAudioProcessor p;
        set(p, "wump", wump);
        set(p, "buzz", buzz);
        set(p, "wd_wide", wide);
        set(p, "disp", disp);
        set(p, "auto_gain", autoGain ? 1.0f : 0.0f);
        p.setRateAndBufferSizeDetails(macroGainSignal::sampleRate, blockSize);
        p.prepareToPlay(macroGainSignal::sampleRate, blockSize);

        // Skip the reported latency and a quarter second of ramps, then measure to the end of the input.
        const int length = (int)input[0].size();
        const int end = p.getLatencySamples() + length, first = end - length + 12000;
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        macroGainSignal::KWeighting weighting[2];
        double sum = 0.0;
        for (int start = 0; start < end; start += blockSize)
        {
            const int n = std::min(blockSize, end - start);
            buffer.setSize(2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(ch, i, start + i < length ? input[(size_t)ch][(size_t)(start + i)] : 0.0f);
            p.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const double y = weighting[ch].process(buffer.getSample(ch, i));
                    if (start + i >= first)
                        sum += y * y;
                }
        }
        return 10.0 * std::log10(sum / (end - first));
    }

    static constexpr int blockSize = 512;
};

TEST_F(AutoGainLoudness, KeepsTheLevelAcrossMacroSettings)
{
    // Where the estimate is bound to a given single-macro curve or a given reference value, the processor's
    // loudness can differ from it by up to about 3.7 dB (all four macros at 127); elsewhere the fitted
    // cross terms follow the measured loudness closely.
    constexpr double bound = 4.0, fitted = 1.5;
    struct Row
    {
        float wump, buzz, wide, disp;
        double toleranceDb;
    };
    const Row rows[] = {
        {127, 0, 0, 0, bound},    {0, 127, 0, 0, bound},    {0, 0, 127, 0, bound},
        {0, 0, 0, 127, bound},    {44, 25, 22, 0, bound},   {127, 127, 127, 127, bound},
        {127, 127, 0, 0, fitted}, {0, 127, 127, 0, fitted}, {96, 32, 96, 64, fitted},
    };
    const double reference = loudnessDb(0, 0, 0, 0, true);
    for (const auto& r : rows)
        EXPECT_NEAR(loudnessDb(r.wump, r.buzz, r.wide, r.disp, true), reference, r.toleranceDb)
            << r.wump << "/" << r.buzz << "/" << r.wide << "/" << r.disp;

    // Without AUTO GAIN the same signal comes out far louder at the loudest of these settings.
    EXPECT_GT(loudnessDb(0, 127, 127, 0, false), reference + 12.0);
}
} // namespace
