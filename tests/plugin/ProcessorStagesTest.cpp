// The effect stages' mappings as the processor writes them: SHIFT against a host play head, the FUZZ
// erosion amount and the DISP centres.
#include "plugin/ProcessorFixture.h"

namespace
{
// Stands in for the host's play head with a position the test sets field by field; hasPosition
// false makes getPosition return an empty Optional, and a bpm of zero or below leaves the tempo
// unset.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        if (bpm > 0.0)
            info.setBpm(bpm);
        info.setIsPlaying(playing);
        info.setPpqPosition(ppq);
        return info;
    }

    bool hasPosition = true;
    double bpm = 120.0;
    bool playing = false;
    double ppq = 0.0;
};

class ProcessorStages : public ProcessorFixture
{
protected:
    // Prepares at 48 kHz only while the processor has no sample rate, so later calls keep the
    // first preparation; one block of silence is enough for the processor to write the stage
    // settings from the current parameters.
    void runOneBlock(GainAudioProcessor& p, int blockSize = 256)
    {
        if (p.getSampleRate() <= 0.0)
        {
            p.setRateAndBufferSizeDetails(48000.0, blockSize);
            p.prepareToPlay(48000.0, blockSize);
        }
        juce::AudioBuffer<float> buffer(2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
    }
};
} // namespace

TEST_F(ProcessorStages, ShiftSyncRateAndPhaseFollowTheHost)
{
    GainAudioProcessor p;
    FakePlayHead head;
    p.setPlayHead(&head);
    set(p, "shift_sync", 1.0f);
    set(p, "shift", 88.87f); // "1/4"

    // At the fallback-free 120 bpm, "1/4" is one cycle per beat: 2 beats per second gives 2 Hz.
    runOneBlock(p); // stopped: the rate, no phase imposed
    EXPECT_NEAR(p.freqShift.shiftHz, 2.0f, 1e-4f);
    EXPECT_FALSE(p.freqShift.resetPhase);

    head.playing = true;
    // A ppq of 3.5 lies half a beat past a whole beat, so at one cycle per beat the imposed phase
    // is half a turn, pi.
    head.ppq = 3.5;
    runOneBlock(p);
    EXPECT_TRUE(p.freqShift.resetPhase);
    EXPECT_NEAR(p.freqShift.phaseReset, juce::MathConstants<double>::pi, 1e-9);

    set(p, "shift", 39.13f);
    // The negative rate of -2 Hz turns the same half beat into -pi.
    runOneBlock(p);
    EXPECT_NEAR(p.freqShift.shiftHz, -2.0f, 1e-4f);
    EXPECT_NEAR(p.freqShift.phaseReset, -juce::MathConstants<double>::pi, 1e-9);

    // No tempo, or no position at all: 120 bpm, stopped.
    head.bpm = 0.0;
    set(p, "shift", 88.87f);
    runOneBlock(p);
    EXPECT_NEAR(p.freqShift.shiftHz, 2.0f, 1e-4f);
    head.hasPosition = false;
    runOneBlock(p);
    EXPECT_NEAR(p.freqShift.shiftHz, 2.0f, 1e-4f);
    EXPECT_FALSE(p.freqShift.resetPhase);
    p.setPlayHead(nullptr);
}

TEST_F(ProcessorStages, ChunksOfASplitBlockContinueThePhase)
{
    GainAudioProcessor p;
    FakePlayHead head;
    head.playing = true;
    head.ppq = 0.0;
    p.setPlayHead(&head);
    set(p, "shift_sync", 1.0f);
    set(p, "shift", 88.87f); // one beat per cycle
    p.setRateAndBufferSizeDetails(48000.0, 256);
    p.prepareToPlay(48000.0, 256);

    // The 1000 samples are processed in chunks no longer than the prepared 256, and each chunk
    // sets its own phase from its offset.
    juce::AudioBuffer<float> buffer(2, 1000); // chunks of 256, 256, 256, 232
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    // The last chunk starts 768 samples in: 768 / 48000 s at 2 beats per second.
    const double expected = juce::MathConstants<double>::twoPi * (768.0 / 48000.0 * 2.0);
    // 768 / 48000 = 0.016 s, times 2 beats per second = 0.032 beats, so the expected phase is 2π ×
    // 0.032 ≈ 0.201 rad from a ppq of 0.
    EXPECT_NEAR(p.freqShift.phaseReset, expected, 1e-9);
    p.setPlayHead(nullptr);
}

TEST_F(ProcessorStages, FreeShiftAvoidsTheDeadZone)
{
    GainAudioProcessor p;
    set(p, "shift", 64.1f);
    // 64.1 lies in the dead zone around the centre and is written as 64.5, which gives about 1.587
    // Hz; free mode imposes no phase.
    runOneBlock(p);
    EXPECT_FLOAT_EQ(p.freqShift.shiftControl, 64.5f);
    EXPECT_NEAR(p.freqShift.shiftHz, 1.587f, 1e-3f);
    EXPECT_FALSE(p.freqShift.resetPhase);
}

TEST_F(ProcessorStages, FuzzErosionAmountFollowsBuzz)
{
    GainAudioProcessor p; // "buzz" 25 by default
    runOneBlock(p);
    // With "buzz" at 25 the erosion amount is 38.90; at 0 it falls to 36.4.
    EXPECT_NEAR(p.chainParams.getRawParameterValue("bz_c2_eros_amount")->load(), 38.90f, 0.01f);
    set(p, "buzz", 0.0f);
    runOneBlock(p);
    // 36.44 lands on the amount parameter's 0.1 grid.
    EXPECT_NEAR(p.chainParams.getRawParameterValue("bz_c2_eros_amount")->load(), 36.4f, 1e-4f);
}

TEST_F(ProcessorStages, DispCentresFollowItsFrequency)
{
    GainAudioProcessor p;
    set(p, "disp", 127.0f);
    set(p, "disp_freq", 300.0f);
    // At 300 Hz the high disperser centres above the low one, at 750 Hz; at 4000 Hz both centre at
    // the same frequency.
    runOneBlock(p);
    EXPECT_FLOAT_EQ(p.splitDisperser.lowDisperser.centerOverride, 300.0f);
    EXPECT_FLOAT_EQ(p.splitDisperser.highDisperser.centerOverride, 750.0f);
    EXPECT_FLOAT_EQ(p.splitDisperser.lowDisperser.notchesOverride, 40.0f);
    EXPECT_FLOAT_EQ(p.splitDisperser.highDisperser.extraStages, 44.0f);
    set(p, "disp_freq", 4000.0f);
    runOneBlock(p);
    EXPECT_FLOAT_EQ(p.splitDisperser.lowDisperser.centerOverride, 4000.0f);
    EXPECT_FLOAT_EQ(p.splitDisperser.highDisperser.centerOverride, 4000.0f);
}
