/*
 * Tests the processor's fixed host-facing answers, the bus layouts it accepts, the clamping of the
 * oversampling order and of the stored frame-rate preference, and that a mono input reaches both
 * stereo outputs.
 */
#include "plugin/GainAudioProcessor.h"

#include <gtest/gtest.h>

TEST(GainAudioProcessor, ShellAnswers)
{
    GainAudioProcessor p;
    EXPECT_EQ(p.getName(), "WUMP");
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 0.5);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    // With a single program, program changes and renames are expected to be ignored.
    p.setCurrentProgram(3);
    p.changeProgramName(0, "renamed");
    EXPECT_EQ(p.getCurrentProgram(), 0);
    // Validators scan programs by name: the one program has a fixed, non-empty one.
    EXPECT_EQ(p.getProgramName(0), "Default");
    // Out-of-range indices are expected to return the same name as index 0.
    EXPECT_EQ(p.getProgramName(5), "Default");
    EXPECT_EQ(p.getTotalNumInputChannels(), 2);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
}

namespace
{
struct LayoutCase
{
    juce::AudioChannelSet in, out;
    bool accepted;
};
} // namespace

TEST(GainAudioProcessor, BusLayouts)
{
    using S = juce::AudioChannelSet;
    // In this table only mono to mono, mono to stereo and stereo to stereo are accepted; stereo to
    // mono, surround or LCR sets and any disabled bus are rejected.
    const LayoutCase cases[] = {
        {S::mono(), S::mono(), true},
        {S::mono(), S::stereo(), true},
        {S::stereo(), S::stereo(), true},
        {S::stereo(), S::mono(), false},
        {S::create5point1(), S::stereo(), false},
        {S::stereo(), S::createLCR(), false},
        {S::disabled(), S::stereo(), false},
        {S::stereo(), S::disabled(), false},
    };

    GainAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST(GainAudioProcessor, OversamplingOrderClampsAndWaitsForPreparation)
{
    GainAudioProcessor p;
    EXPECT_EQ(p.oversamplingOrder, 0);
    p.setOversamplingOrder(7);
    // Orders clamp to the range 0 to 4: 7 gives 4 and -3 gives 0.
    EXPECT_EQ(p.oversamplingOrder, 4);
    p.setOversamplingOrder(-3);
    EXPECT_EQ(p.oversamplingOrder, 0);
    p.setOversamplingOrder(2);
    // Setting the same order twice leaves it at 2.
    p.setOversamplingOrder(2);
    EXPECT_EQ(p.oversamplingOrder, 2);
    EXPECT_EQ(p.preparedBlockSize, 0); // never prepared: only the member changes
}

TEST(GainAudioProcessor, OversamplingOrderReprepares)
{
    GainAudioProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 256);
    p.prepareToPlay(48000.0, 256);
    // Zeroing the prepared block size lets the test see whether setOversamplingOrder runs
    // preparation again: afterwards the value is back to the 256 from prepareToPlay.
    p.preparedBlockSize = 0;
    p.setOversamplingOrder(2);
    EXPECT_EQ(p.preparedBlockSize, 256);
    EXPECT_FALSE(p.isSuspended());
}

TEST(GainAudioProcessor, VfxRatePreferenceMapping)
{
    // Pairs of stored and used rates: values at or below 0 give 0, 1 and 3 are raised to 5, 61 is
    // capped at 60, and 30 and 60 pass unchanged.
    const std::pair<int, int> cases[] = {{3, 5}, {0, 0}, {-4, 0}, {61, 60}, {30, 30}, {1, 5}, {60, 60}};
    for (auto [stored, used] : cases)
        EXPECT_EQ(GainAudioProcessor::clampVfxFrameHz(stored), used) << stored;
}

TEST(GainAudioProcessor, MonoInputReachesBothOutputs)
{
    GainAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(p.setBusesLayout(layout));
    p.setRateAndBufferSizeDetails(48000.0, 64);
    p.prepareToPlay(48000.0, 64);

    juce::AudioBuffer<float> buffer(2, 64);
    // Channel 1 starts silent, so equal channels afterwards mean channel 0's signal reached the
    // second output.
    buffer.clear();
    for (int i = 0; i < 64; ++i)
        buffer.setSample(0, i, std::sin(0.1f * (float)i));
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(buffer.getSample(1, i), buffer.getSample(0, i));
}
