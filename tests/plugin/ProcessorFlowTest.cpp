// The whole processor on audio: latency, bypass alignment, the null path, mix, AUTO GAIN, soft clip,
// determinism, recovery from bad input and real-time behaviour.
#include "dsp/OversamplerLatency.h"
#include "plugin/EstimateMacroGain.h"
#include "plugin/ProcessorFixture.h"
#include "support/AllocationCount.h"

#include <cmath>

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

TEST_F(ProcessorFlow, ProcessingAllocatesNothingAfterWarmUp)
{
    GainAudioProcessor p;
    prepare(p, 48000.0, 512);
    set(p, "mix", 60.0f);
    set(p, "tight", 40.0f);
    set(p, "auto_gain", 1.0f);
    set(p, "shift", 80.0f);
    juce::AudioBuffer<float> buffer = makeSignal(2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
        p.processBlock(buffer, midi);

    AllocationCount count;
    for (int i = 0; i < 200; ++i)
    {
        // The macros move every block, as automation would.
        const float v = (float)(i % 128);
        for (auto* id : {"wump", "buzz", "wd_wide", "disp"})
            p.apvts.getRawParameterValue(id)->store(v);
        p.apvts.getRawParameterValue("shift")->store(20.0f + (float)(i % 90));
        p.processBlock(buffer, midi);
    }
    EXPECT_EQ(count(), 0);
}
