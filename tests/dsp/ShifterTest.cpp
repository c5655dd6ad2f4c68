/*
 * Tests the Shifter module: it runs the shared contract suite on it, then checks pitch direction,
 * stereo spread, tap delay, the dry/wet law, ring bounds, mono handling and the parameter layout.
 * Each test builds a ShifterRig that binds a fresh module to its own tree, applies settings, lets
 * them settle on silence and resets the module. Audio is then run through it in 512-sample pieces.
 * Pitch is judged by comparing magnitudes at chosen frequencies over a window that starts 100 ms
 * in.
 */
#include "dsp/Shifter.h"
#include "dsp/ModuleContract.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>

using cmz::dsp::Shifter;

// Adds the Shifter to the shared contract suite under its own case name.
INSTANTIATE_TEST_SUITE_P(Shifter, ModuleContract, ::testing::Values(boundModuleCase<Shifter>("Shifter")),
                         moduleContractName);

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct ShifterRig
{
    // Declared before the shifter, so the shifter is destroyed first while the tree it is bound to
    // still exists.
    ParameterTreeHost host{layoutOf<Shifter>("s_")};
    Shifter shifter;

    // Binds, prepares, lets the 20 ms ramps reach the settings and resets the rings and phases.
    explicit ShifterRig(const std::map<std::string, float>& settings)
    {
        shifter.bindParameters(host.tree(), "s_");
        for (const auto& [name, value] : settings)
            EXPECT_TRUE(host.setPlainValue("s_" + juce::String(name), value)) << name;
        // Prepared after the settings are written, so prepare sees the final values.
        shifter.prepare({rate, static_cast<juce::uint32>(blockSize), 2});
        // 2048 silent samples at 48 kHz is over 42 ms, longer than the 20 ms ramps, so the ramped
        // values have reached their settings before reset.
        juce::AudioBuffer<float> silence(2, 2048);
        silence.clear();
        run(silence);
        shifter.reset();
    }

    void run(juce::AudioBuffer<float>& buffer) { cmz::test::processInPieces(shifter, buffer, blockSize); }
};

double levelDb(const juce::AudioBuffer<float>& buffer, int channel, double hz)
{
    // Skips the first 4800 samples (100 ms), where the output is still settling, and measures the
    // next 9600 (200 ms); the test buffers are exactly 4800 + 9600 long.
    const float* p = buffer.getReadPointer(channel) + 4800;
    return cmz::test::magnitudeDbAt({p, p + 9600}, hz, rate);
}
} // namespace

// The taps move at 1/r of the writing speed: a positive coarse value lowers the pitch.
TEST(Shifter, PositiveCoarseLowersThePitch)
{
    struct Case
    {
        float coarse;
        double expectedHz;
        double otherHz[2];
    };
    // The expected tone is 1000 / 2^(coarse/12): 12 gives 500 Hz, -12 gives 2000 Hz, 24 gives 250
    // Hz and 7 gives about 667 Hz, with 1498.3 Hz (about 1000 · 2^(7/12)) standing for the wrong
    // direction.
    const Case cases[] = {{12.0f, 500.0, {1000.0, 2000.0}},
                          {-12.0f, 2000.0, {1000.0, 500.0}},
                          {24.0f, 250.0, {1000.0, 500.0}},
                          {7.0f, 1000.0 / std::pow(2.0, 7.0 / 12.0), {1000.0, 1498.3}}};
    for (const auto& c : cases)
    {
        ShifterRig rig({{"coarse", c.coarse}, {"spread", 0.0f}, {"window", 40.0f}});
        auto buffer = cmz::test::sineBuffer(2, 4800 + 9600, 1000.0, rate, 0.5f);
        rig.run(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (const double other : c.otherHz)
                EXPECT_GT(levelDb(buffer, ch, c.expectedHz), levelDb(buffer, ch, other) + 12.0)
                    << "coarse " << c.coarse << ", channel " << ch << ", against " << other << " Hz";
    }
}

TEST(Shifter, SpreadRaisesTheLeftAndLowersTheRight)
{
    ShifterRig rig({{"coarse", 0.0f}, {"spread", 100.0f}, {"window", 40.0f}});
    auto buffer = cmz::test::sineBuffer(2, 4800 + 9600, 1000.0, rate, 0.5f);
    rig.run(buffer);
    // Spread 100 moves each side half a semitone: up is about 1029.3 Hz, down about 971.5 Hz.
    const double up = 1000.0 * std::pow(2.0, 0.5 / 12.0);
    const double down = 1000.0 / std::pow(2.0, 0.5 / 12.0);
    EXPECT_GT(levelDb(buffer, 0, up), levelDb(buffer, 0, down) + 20.0);
    EXPECT_GT(levelDb(buffer, 1, down), levelDb(buffer, 1, up) + 20.0);
}

TEST(Shifter, StandingTapsDelayByHalfAWindow)
{
    // Window 10 ms = 480 samples: after reset each channel's live tap sits at 240 samples, the other at weight 0.
    for (const float dryWet : {100.0f, 50.0f})
    {
        ShifterRig rig({{"coarse", 0.0f}, {"spread", 0.0f}, {"window", 10.0f}, {"dryWet", dryWet}});
        juce::AudioBuffer<float> buffer(2, 1024);
        buffer.clear();
        buffer.setSample(0, 0, 1.0f);
        buffer.setSample(1, 0, 1.0f);
        rig.run(buffer);
        // An equal-power law: dryWet 100 gives wet 1 and dry about 0, while 50 gives about 0.7071
        // for each.
        const float wet = std::sin(dryWet / 100.0f * juce::MathConstants<float>::halfPi);
        const float dry = std::cos(dryWet / 100.0f * juce::MathConstants<float>::halfPi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1024; ++i)
            {
                // The dry impulse stays at sample 0 and the wet one arrives 240 samples later
                // (half of the 480-sample window).
                const float expected = i == 0 ? dry : (i == 240 ? wet : 0.0f);
                ASSERT_NEAR(buffer.getSample(ch, i), expected, 1.0e-4f) << "dryWet " << dryWet << ", at " << i;
            }
    }
}

TEST(Shifter, DryWetZeroPassesTheInputExactly)
{
    ShifterRig rig({{"coarse", 5.0f}, {"dryWet", 0.0f}});
    juce::AudioBuffer<float> buffer(2, 4096);
    juce::Random random(2);
    cmz::test::fillNoise(buffer, random, 0.5f);
    // Copy of the input, taken before processing, for an exact bit comparison.
    const auto input = buffer;
    rig.run(buffer);
    EXPECT_TRUE(cmz::test::bitIdentical(buffer, input));
}

// Taps that pass close to the newest sample must not reach round the ring into its oldest part:
// after a loud passage and enough silence to clear the window, the output is exactly silent.
TEST(Shifter, TapsNeverReadCloserThanOneSample)
{
    for (const float coarse : {-19.0f, -24.0f, -7.3f, 11.1f})
    {
        ShifterRig rig({{"coarse", coarse}, {"spread", 37.0f}, {"window", 10.0f}});
        juce::AudioBuffer<float> buffer(2, 16384 + 8000);
        buffer.clear();
        juce::Random random(8);
        // This buffer refers to the first 16384 samples of the outer buffer without copying, so
        // filling it writes the loud part in place.
        juce::AudioBuffer<float> loud(buffer.getArrayOfWritePointers(), 2, 0, 16384);
        cmz::test::fillNoise(loud, random, 1.0f);
        rig.run(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 16384 + 600; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ(buffer.getSample(ch, i), 0.0f) << "coarse " << coarse << ", channel " << ch << " at " << i;
    }
}

TEST(Shifter, MonoBufferLeavesTheRightSideUntouched)
{
    ShifterRig rig({{"coarse", 0.0f}, {"spread", 0.0f}, {"window", 10.0f}});
    // A one-channel buffer drives only the left side.
    juce::AudioBuffer<float> mono(1, 2048);
    juce::Random random(6);
    cmz::test::fillNoise(mono, random, 0.5f);
    rig.run(mono);

    // The right ring is still empty and its phase still at half a window.
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    // A right-side impulse must come out at 240 with weight 1, exactly as after reset.
    buffer.setSample(1, 0, 1.0f);
    rig.run(buffer);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(buffer.getSample(1, i), i == 240 ? 1.0f : 0.0f, 1.0e-4f) << i;
}

// The hidden parameter tree is built from this layout: IDs, order, names and defaults are fixed.
TEST(Shifter, ParameterLayout)
{
    struct Row
    {
        const char* suffix;
        juce::String name;
        float defaultValue;
    };
    // Rows in tree order with defaults in plain units: semitones, percent and milliseconds as the
    // names suggest.
    const Row rows[] = {
        {"coarse", "Coarse", 0.0f},
        {"spread", "Spread", 12.0f},
        {"window", "Window", 10.0f},
        {"dryWet", "Dry/Wet", 100.0f},
    };
    ParameterTreeHost host{layoutOf<Shifter>("s_")};
    const auto& parameters = host.getParameters();
    ASSERT_EQ(parameters.size(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), "s_" + juce::String(rows[i].suffix));
        EXPECT_EQ(p->getName(100), rows[i].name) << rows[i].suffix;
        // Converted back from the normalised default so the rows can hold plain values.
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), rows[i].defaultValue, 1.0e-3f) << rows[i].suffix;
        EXPECT_EQ(p->getVersionHint(), 1);
    }
}
