// The host's reset (a VST3 host stopping playback): whatever the last audio left in the delay lines, filters,
// envelopes, gates and crossfades must not reach the next playback.
#include "support/AllocationCount.h"
#include "support/SignalMeasure.h"
#include "ProcessorFixture.h"

#include <cmath>

namespace WUMP_UNIT_ID
{

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A passage with something for every stage: low thumps, a tone, a swept tone and bursts of noise, with gaps.
juce::AudioBuffer<float> passage(int samples, unsigned seed)
{
    juce::AudioBuffer<float> buffer(2, samples);
    juce::Random random(static_cast<juce::int64>(seed));
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        const double beat = std::fmod(t, 0.25);
        const float thump = beat < 0.08 ? static_cast<float>(0.8 * std::exp(-beat * 40.0) * std::sin(2.0 * juce::MathConstants<double>::pi * 55.0 * beat)) : 0.0f;
        const float tone = static_cast<float>(0.2 * std::sin(2.0 * juce::MathConstants<double>::pi * (300.0 + 900.0 * t) * t));
        const float noise = std::fmod(t, 0.5) < 0.05 ? 0.3f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
        buffer.setSample(0, i, thump + tone + noise);
        buffer.setSample(1, i, thump - 0.5f * tone + noise);
    }
    return buffer;
}

// A quiet, steady passage: a slow tone under soft noise, which keeps the dispersers' envelopes low.
juce::AudioBuffer<float> quietPassage(int samples, unsigned seed)
{
    juce::AudioBuffer<float> buffer(2, samples);
    juce::Random random(static_cast<juce::int64>(seed));
    for (int i = 0; i < samples; ++i)
    {
        const float v = 0.3f * std::sin(0.01f * float(i)) + 0.1f * (random.nextFloat() - 0.5f);
        buffer.setSample(0, i, v);
        buffer.setSample(1, i, -v);
    }
    return buffer;
}

// Runs a whole buffer through the processor in host blocks and returns what came out.
juce::AudioBuffer<float> render(GainAudioProcessor& processor, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> output(input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                       juce::jmin(blockSize, output.getNumSamples() - start));
        processor.processBlock(block, midi);
    }
    return output;
}

// The largest magnitude from `from` on.
float peakFrom(const juce::AudioBuffer<float>& buffer, int from)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax(peak, buffer.getMagnitude(ch, from, buffer.getNumSamples() - from));
    return peak;
}

class ProcessorReset : public ProcessorFixture
{
protected:
    // Every stage on, with tails: the macros up, TIGHT off so that nothing cuts the tails short.
    void everyStageOn(GainAudioProcessor& p) const
    {
        for (const auto& [id, v] : {std::pair<const char*, float>{"wump", 100.0f}, {"wd_wide", 80.0f}, {"disp", 70.0f},
                                    {"shift", 80.0f}, {"ts_amount", 60.0f}, {"tight", 0.0f}})
            set(p, id, v);
    }
};
} // namespace

TEST_F(ProcessorReset, SilenceAfterAResetIsExactSilenceOnceTheLatencyHasPassed)
{
    GainAudioProcessor processor;
    everyStageOn(processor);
    processor.prepareToPlay(rate, blockSize);
    const int latency = processor.getLatencySamples();
    ASSERT_GT(latency, 0);

    render(processor, passage(static_cast<int>(rate), 1));
    processor.reset();
    juce::AudioBuffer<float> silence(2, 4 * blockSize);
    silence.clear();
    const auto out = render(processor, silence);

    // Before the latency the bypass and dry delay lines still replay what the reset cleared: nothing.
    EXPECT_EQ(peakFrom(out, latency), 0.0f) << "the last passage's tails reached the next playback";
    EXPECT_EQ(peakFrom(out, 0), 0.0f);
}

TEST_F(ProcessorReset, TwoRendersSeparatedByAResetAreIdentical)
{
    // FUZZ carries the noise sequences that run on from construction: off here, so that only the state that a
    // reset clears can make the renders differ.
    for (const bool quiet : {false, true})
    {
        SCOPED_TRACE(quiet ? "quiet passage" : "busy passage");
        GainAudioProcessor processor;
        everyStageOn(processor);
        set(processor, "buzz", 0.0f);
        processor.prepareToPlay(rate, blockSize);
        const auto make = [quiet](int samples, unsigned seed)
        { return quiet ? quietPassage(samples, seed) : passage(samples, seed); };
        const auto input = make(static_cast<int>(rate), 2);

        render(processor, make(static_cast<int>(rate / 2), 3)); // the smoothed values settle
        processor.reset();
        const auto first = render(processor, input);
        render(processor, make(static_cast<int>(rate / 3), 4)); // other audio in between
        processor.reset();
        const auto second = render(processor, input);

        EXPECT_TRUE(cmz::test::bitIdentical(first, second));
        EXPECT_GT(peakFrom(first, 0), 0.01f);
    }
}

TEST_F(ProcessorReset, AStageSwitchedOffJustBeforeTheStopDoesNotFadeIntoTheNextPlayback)
{
    // Two instances with the same history of settings: DISP was switched off one block before the stop in
    // the first, long before it in the second. After a reset both begin the next playback alike.
    GainAudioProcessor late, early;
    for (auto* p : {&late, &early})
    {
        everyStageOn(*p);
        set(*p, "buzz", 0.0f);
        set(*p, "auto_gain", 0.0f);
        p->prepareToPlay(rate, blockSize);
        render(*p, passage(static_cast<int>(rate / 2), 5));
        set(*p, "disp", 0.0f);
    }
    render(late, passage(blockSize, 6));                         // mid-way through DISP's fade-out
    render(early, passage(static_cast<int>(rate / 2), 6)); // long finished
    late.reset();
    early.reset();

    const auto input = passage(static_cast<int>(rate / 4), 7);
    EXPECT_TRUE(cmz::test::bitIdentical(render(late, input), render(early, input)));
}

TEST_F(ProcessorReset, BypassedPlaybackAfterAResetReplaysNothingOld)
{
    GainAudioProcessor reset, fresh;
    reset.prepareToPlay(rate, blockSize);
    render(reset, passage(static_cast<int>(rate / 2), 5));
    reset.reset();
    fresh.prepareToPlay(rate, blockSize);
    for (auto* p : {&reset, &fresh})
        p->getBypassParameter()->setValueNotifyingHost(1.0f);

    const auto input = passage(static_cast<int>(rate / 4), 7);
    EXPECT_TRUE(cmz::test::bitIdentical(render(reset, input), render(fresh, input)));
}

TEST_F(ProcessorReset, ResetAllocatesNothingAndTakesNoLock)
{
    GainAudioProcessor processor;
    everyStageOn(processor);
    processor.prepareToPlay(rate, blockSize);
    render(processor, passage(static_cast<int>(rate / 4), 8));

    AllocationCount count;
    processor.reset();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(count.locks(), 0);
}

TEST_F(ProcessorReset, BeforeAnyPrepareAResetIsHarmless)
{
    GainAudioProcessor processor;
    processor.reset();
    processor.prepareToPlay(rate, blockSize);
    processor.reset();
    const auto out = render(processor, passage(blockSize * 4, 9));
    EXPECT_TRUE(std::isfinite(peakFrom(out, 0)));
}
} // namespace WUMP_UNIT_ID
