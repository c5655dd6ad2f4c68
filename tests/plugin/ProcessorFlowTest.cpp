// The whole processor on audio: latency, bypass alignment, the null path, mix, AUTO GAIN, soft clip,
// determinism, recovery from bad input and real-time behaviour.
#include "dsp/primitives/OversamplerLatency.h"
#include "plugin/EstimateMacroGain.h"
#include "plugin/ProcessorFixture.h"
#include "support/AllocationCount.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};

// A test signal: decaying noise bursts, reproducible.
juce::AudioBuffer<float> makeSignal(int channels, int length, int seed = 3)
{
    juce::AudioBuffer<float> signal(channels, length);
    juce::Random random(seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            signal.setSample(ch, i, 0.3f * (2.0f * random.nextFloat() - 1.0f) * std::exp(-0.0005f * (float)(i % 4000)));
    return signal;
}

// Runs a signal through in blocks of the given sizes (cycling), returning the output.
juce::AudioBuffer<float> run(GainAudioProcessor& p, const juce::AudioBuffer<float>& input,
                             std::initializer_list<int> blockSizes)
{
    juce::AudioBuffer<float> output(input);
    juce::MidiBuffer midi;
    const std::vector<int> sizes(blockSizes);
    int start = 0;
    for (size_t b = 0; start < input.getNumSamples(); ++b)
    {
        const int len = std::min(sizes[b % sizes.size()], input.getNumSamples() - start);
        juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), output.getNumChannels(), start, len);
        p.processBlock(block, midi);
        start += len;
    }
    return output;
}

class ProcessorFlow : public ProcessorFixture
{
protected:
    static void prepare(GainAudioProcessor& p, double rate, int block)
    {
        p.setRateAndBufferSizeDetails(rate, block);
        p.prepareToPlay(rate, block);
    }

    // Every macro off and soft clip off: the processed path should be the input, delayed.
    static void quiet(GainAudioProcessor& p)
    {
        for (auto* id : {"wump", "buzz", "wd_wide", "disp"})
            set(p, id, 0.0f);
        set(p, "softClip", 0.0f);
    }

    static float maxDifferenceToDelayed(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                        int delay, int from)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            for (int i = std::max(from, delay); i < input.getNumSamples(); ++i)
                worst = std::max(worst, std::abs(output.getSample(ch, i) - input.getSample(ch, i - delay)));
        return worst;
    }
};
} // namespace

TEST_F(ProcessorFlow, LatencyAtOrderZero)
{
    GainAudioProcessor p;
    prepare(p, 48000.0, 512);
    EXPECT_EQ(p.getLatencySamples(), 288);
    prepare(p, 44100.0, 512);
    EXPECT_EQ(p.getLatencySamples(), 264);
}

TEST_F(ProcessorFlow, LatencyFollowsTheOversampler)
{
    GainAudioProcessor p;
    prepare(p, 48000.0, 256);
    for (int order = 1; order <= 4; ++order)
    {
        p.setOversamplingOrder(order);
        // Each multiband module runs at 2x: its 144 internal samples halve, plus one 2x stage.
        const float mbd = 72.0f + cmz::dsp::getOversamplerLatency(1);
        const int expected =
            (int)std::lround(mbd) + (int)std::lround(3.0f * mbd + 4.0f * cmz::dsp::getOversamplerLatency(order));
        EXPECT_EQ(p.getLatencySamples(), expected) << order;
    }
}

TEST_F(ProcessorFlow, HostHearsOfLatencyOnlyWhenItChanges)
{
    GainAudioProcessor p;
    LatencyListener listener;
    p.addListener(&listener);
    prepare(p, 48000.0, 512);
    prepare(p, 48000.0, 512);
    EXPECT_EQ(listener.latencyChanges, 1);
    p.setOversamplingOrder(2);
    EXPECT_EQ(listener.latencyChanges, 2);
    p.removeListener(&listener);
}

TEST_F(ProcessorFlow, RingsHoldLatencyPlusBlock)
{
    GainAudioProcessor p;
    prepare(p, 48000.0, 512);
    EXPECT_EQ(p.bypassRing.getNumSamples(), 801);
    EXPECT_EQ(p.dryDelayRing.getNumSamples(), 801);
}

TEST_F(ProcessorFlow, BypassIsTheInputDelayedByTheLatency)
{
    GainAudioProcessor p;
    prepare(p, 48000.0, 256);
    set(p, "bypass", 1.0f);
    const auto input = makeSignal(2, 6000);
    const auto output = run(p, input, {256, 100, 1, 37, 256});
    EXPECT_EQ(maxDifferenceToDelayed(input, output, 288, 0), 0.0f);
    EXPECT_FLOAT_EQ(p.inputPeak, p.outputPeak);
}

// A meter tick may come after many short host blocks: the peaks hold the largest level since the last take.
TEST_F(ProcessorFlow, PeaksHoldTheLargestLevelSinceTheyWereLastTaken)
{
    GainAudioProcessor p;
    quiet(p);
    prepare(p, 48000.0, 64);
    juce::MidiBuffer midi;
    auto runAt = [&](float level)
    {
        juce::AudioBuffer<float> block(2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                block.setSample(ch, i, i == 10 ? level : 0.01f);
        p.processBlock(block, midi);
    };

    runAt(0.8f);
    for (int i = 0; i < 12; ++i)
        runAt(0.1f);
    EXPECT_NEAR(p.takeInputPeak(), 0.8f, 1.0e-4f);
    EXPECT_GT(p.takeOutputPeak(), 0.7f); // the loud sample has left the latency delay by now
    EXPECT_EQ(p.takeInputPeak(), 0.0f);  // taken: nothing new since
    EXPECT_EQ(p.takeOutputPeak(), 0.0f);

    runAt(0.1f);
    EXPECT_NEAR(p.takeInputPeak(), 0.1f, 1.0e-4f);

    // With no editor taking them, the peaks keep rising to the largest level and processing goes on as before.
    runAt(0.3f);
    runAt(0.6f);
    runAt(0.2f);
    EXPECT_NEAR(p.inputPeak.load(), 0.6f, 1.0e-4f);
}

TEST_F(ProcessorFlow, WithEveryMacroOffTheOutputIsTheDelayedInput)
{
    GainAudioProcessor p;
    quiet(p);
    prepare(p, 48000.0, 256);
    const auto input = makeSignal(2, 9600);
    const auto output = run(p, input, {1000, 256, 7}); // longer blocks are cut into chunks
    EXPECT_LT(maxDifferenceToDelayed(input, output, 288, 0), 1.0e-6f);
}

TEST_F(ProcessorFlow, SoftClipShapesEverySample)
{
    GainAudioProcessor p;
    quiet(p);
    set(p, "softClip", 1.0f);
    prepare(p, 48000.0, 512);
    juce::AudioBuffer<float> input(2, 2048);
    input.clear();
    for (int ch = 0; ch < 2; ++ch)
        input.setSample(ch, 100, 1.0f);
    const auto output = run(p, input, {512});
    EXPECT_NEAR(output.getSample(0, 388), std::tanh(1.0f), 1e-6f);
    EXPECT_NEAR(output.getSample(1, 388), 0.7616f, 1e-4f);
}

// The soft clip runs on a fast tanh: on loud material the clipped output stays within 5e-7 (-126 dB
// re full scale) of the library's tanh of the unclipped output.
TEST_F(ProcessorFlow, SoftClipStaysWithinRoundingOfTheLibraryTanh)
{
    GainAudioProcessor clipped, open;
    for (auto* p : {&clipped, &open})
    {
        quiet(*p);
        set(*p, "in_gain", 18.0f);
        prepare(*p, 48000.0, 512);
    }
    set(clipped, "softClip", 1.0f);
    const auto input = makeSignal(2, 4096);
    const auto outClipped = run(clipped, input, {512, 61});
    const auto outOpen = run(open, input, {512, 61});
    float worst = 0.0f, loudest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            worst = std::max(worst, std::abs(outClipped.getSample(ch, i) - std::tanh(outOpen.getSample(ch, i))));
            loudest = std::max(loudest, std::abs(outOpen.getSample(ch, i)));
        }
    EXPECT_GT(loudest, 2.0f);
    EXPECT_LT(worst, 5.0e-7f);
}

TEST_F(ProcessorFlow, GainsOfExactlyZeroDbLeaveSamplesAlone)
{
    GainAudioProcessor a, b;
    for (auto* p : {&a, &b})
    {
        quiet(*p);
        prepare(*p, 48000.0, 512);
    }
    set(b, "in_gain", 6.0f);
    set(b, "out_gain", -6.0f);
    const auto input = makeSignal(2, 4096);
    const auto outA = run(a, input, {512});
    const auto outB = run(b, input, {512});
    EXPECT_LT(maxDifferenceToDelayed(input, outA, 288, 0), 1.0e-6f);
    EXPECT_LT(maxDifferenceToDelayed(outA, outB, 0, 0), 1.0e-5f); // +6 then -6 dB
}

TEST_F(ProcessorFlow, SoloModesSilenceOneShareOfTheMix)
{
    const auto input = makeSignal(2, 9600);
    for (int solo : {1, 2})
    {
        GainAudioProcessor p;
        quiet(p);
        set(p, "mix", 50.0f);
        p.soloMode = solo;
        prepare(p, 48000.0, 480);
        const auto output = run(p, input, {480});
        // Dry and wet are the same delayed input here, so either share alone is a scaled copy of it.
        const float ratio = output.getSample(0, 5000) / input.getSample(0, 5000 - 288);
        EXPECT_GT(ratio, 0.3f) << solo;
        EXPECT_LT(ratio, 1.1f) << solo;
    }
}

TEST_F(ProcessorFlow, AutoGainSettlesAtMinusTheMacroEstimate)
{
    GainAudioProcessor p;
    set(p, "auto_gain", 1.0f);
    prepare(p, 48000.0, 512);
    const auto input = makeSignal(2, 48000);
    run(p, input, {512});
    EXPECT_EQ(p.autoGainDb, -estimateMacroGain(44.0f, 25.0f, 22.0f, 0.0f));
}

TEST_F(ProcessorFlow, TwoFreshInstancesSoundTheSame)
{
    GainAudioProcessor a, b;
    prepare(a, 48000.0, 512);
    prepare(b, 48000.0, 512);
    const auto input = makeSignal(2, 24000);
    const auto outA = run(a, input, {512});
    const auto outB = run(b, input, {512});
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(outA.getSample(ch, i), outB.getSample(ch, i)) << ch << ", " << i;
}

TEST_F(ProcessorFlow, RecoversFromNonFiniteInput)
{
    for (float poison : {std::numeric_limits<float>::quiet_NaN(), 1.0e30f, std::numeric_limits<float>::infinity()})
    {
        GainAudioProcessor p;
        for (auto* id : {"wump", "buzz", "wd_wide", "disp"})
            set(p, id, 127.0f);
        set(p, "shift", 90.0f);
        prepare(p, 48000.0, 512);
        auto input = makeSignal(2, 48000 * 2);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 1000; i < 1512; ++i)
                input.setSample(ch, i, poison);
        const auto output = run(p, input, {512});
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 48000 + 1512; i < output.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(output.getSample(ch, i))) << poison << " at " << i << " ch " << ch;
    }
}

TEST_F(ProcessorFlow, OddRatesAndBlockSizesStayFinite)
{
    for (double rate : {22050.0, 44100.0, 96000.0, 176400.0, 192000.0})
    {
        GainAudioProcessor p;
        for (auto* id : {"wump", "buzz", "wd_wide", "disp"})
            set(p, id, 127.0f);
        prepare(p, rate, 333);
        const auto output = run(p, makeSignal(2, 4000), {1, 333, 700, 64});
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(output.getSample(ch, i))) << rate;
    }
}

TEST_F(ProcessorFlow, MonoInMonoOutRunsEveryStageOnOneChannel)
{
    GainAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::mono());
    ASSERT_TRUE(p.setBusesLayout(layout));
    quiet(p);
    prepare(p, 48000.0, 256);
    const auto input = makeSignal(1, 4800);
    const auto output = run(p, input, {256});
    EXPECT_LT(maxDifferenceToDelayed(input, output, 288, 0), 1.0e-6f);
}

// What the audio thread does after warm-up allocates nothing and takes no lock: every chunk with the macros, SHIFT
// and TIGHT moving, every switch changing, solo and the analyser tap switching, "shift_sync" automation arriving
// (its listener runs on this thread, as it does when a host automates it), and blocks shorter than, equal to and
// longer than the prepared size. The host's side of automation (setting the values) is not counted.
TEST_F(ProcessorFlow, AudioThreadAllocatesNothingAndTakesNoLockAfterWarmUp)
{
    GainAudioProcessor p;
    prepare(p, 48000.0, 512);
    set(p, "mix", 60.0f);
    set(p, "tight", 40.0f);
    set(p, "auto_gain", 1.0f);
    set(p, "shift", 80.0f);

    struct Switch
    {
        juce::RangedAudioParameter* parameter;
        std::atomic<float>* raw;
    };
    std::vector<Switch> switches;
    for (auto* parameter : p.getParameters())
        if (auto* toggle = dynamic_cast<juce::AudioParameterBool*>(parameter))
            switches.push_back({toggle, p.apvts.getRawParameterValue(toggle->paramID)});
    ASSERT_GE(switches.size(), 10u);
    const juce::String shiftSync("shift_sync");
    auto* shiftSyncRaw = p.apvts.getRawParameterValue(shiftSync);

    long heapOperations = 0, locks = 0;
    std::thread audioThread(
        [&]
        {
            juce::AudioBuffer<float> buffer = makeSignal(2, 700);
            juce::MidiBuffer midi;
            const int blockSizes[] = {512, 64, 700};
            auto runBlock = [&](int i)
            {
                juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, 0, blockSizes[i % 3]);
                p.processBlock(block, midi);
            };
            for (int i = 0; i < 30; ++i)
                runBlock(i);

            for (int i = 0; i < 300; ++i)
            {
                // The host moves the macros and every switch, as automation would.
                const float v = (float)(i % 128);
                for (auto* id : {"wump", "buzz", "wd_wide", "disp"})
                    p.apvts.getRawParameterValue(id)->store(v);
                p.apvts.getRawParameterValue("shift")->store(20.0f + (float)(i % 90));
                p.apvts.getRawParameterValue("tight")->store((float)(i % 100));
                for (size_t k = 0; k < switches.size(); ++k)
                {
                    const bool on = (i + (int)k) % 3 == 0;
                    switches[k].parameter->setValue(on ? 1.0f : 0.0f);
                    switches[k].raw->store(on ? 1.0f : 0.0f);
                }
                p.soloMode = i % 3;
                p.analysisFifo.selectedTap = i % 4;
                buffer = makeSignal(2, 700, i);

                AllocationCount count;
                p.parameterChanged(shiftSync, shiftSyncRaw->load());
                runBlock(i);
                heapOperations += count();
                locks += count.locks();
            }
        });
    audioThread.join();
    EXPECT_EQ(heapOperations, 0);
    EXPECT_EQ(locks, 0);
}
