#include "dsp/modules/ChorusEnsemble/ChorusEnsemble.h"
#include "support/ReferenceOutput.h"
#include "dsp/ModuleChecks.h"
#include "dsp/ModuleContract.h"
#include "dsp/ModuleLayoutCheck.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace WUMP_UNIT_ID
{

using cmz::dsp::ChorusEnsemble;

namespace
{
const juce::String prefix = "wd_ens_cho_";
constexpr double rate = 48000.0;

struct Rig
{
    ParameterTreeHost host{layoutOf<ChorusEnsemble>(prefix)};
    ChorusEnsemble chorus;

    explicit Rig(bool oversample = false)
    {
        chorus.bindParameters(host.tree(), prefix);
        chorus.oversample2x = oversample;
        chorus.prepare({rate, 512, 2});
    }

    void set(const char* suffix, float value) { ASSERT_TRUE(host.setPlainValue(prefix + suffix, value)); }

    juce::AudioBuffer<float> run(const juce::AudioBuffer<float>& in)
    {
        auto out = in;
        cmz::test::processInPieces(chorus, out, 512);
        return out;
    }
};

juce::AudioBuffer<float> impulse(int length, int at, float left = 1.0f, float right = 1.0f)
{
    juce::AudioBuffer<float> b(2, length);
    b.clear();
    b.setSample(0, at, left);
    b.setSample(1, at, right);
    return b;
}

cmz::test::ModuleFactory busyChorus(bool oversample, int mode)
{
    return cmz::test::boundModuleFactory<ChorusEnsemble>(layoutOf<ChorusEnsemble>(prefix), prefix,
                                                         {{"mode", (float)mode},
                                                          {"rate", 3.0f},
                                                          {"feedback", 60.0f},
                                                          {"hpEnable", 1.0f},
                                                          {"warmth", 30.0f},
                                                          {"offsetDeg", 90.0f}},
                                                         [oversample](ChorusEnsemble& c)
                                                         { c.oversample2x = oversample; });
}
} // namespace

INSTANTIATE_TEST_SUITE_P(ChorusEnsemble, ModuleContract,
                         ::testing::Values(boundModuleCase<ChorusEnsemble>("ChorusEnsemble"),
                                           boundModuleCase<ChorusEnsemble>("ChorusEnsembleBaseRate",
                                                                           []
                                                                           {
                                                                               auto c =
                                                                                   std::make_unique<ChorusEnsemble>();
                                                                               c->oversample2x = false;
                                                                               return c;
                                                                           })),
                         moduleContractName);

TEST(ChorusEnsemble, LayoutHasSixteenParametersInOrder)
{
    Rig rig;
    EXPECT_TRUE(cmz::test::layoutMatches(rig.host, prefix,
                                         {{"mode", "Mode", 0},
                                          {"rate", "Rate", 0.9f},
                                          {"amount", "Amount", 50},
                                          {"hpEnable", "HP On", 0},
                                          {"hpFreq", "HP Freq", 50},
                                          {"output", "Output", 0},
                                          {"warmth", "Warmth", 0},
                                          {"dryWet", "Dry/Wet", 50},
                                          {"width", "Width", 100},
                                          {"feedback", "Feedback", 0},
                                          {"fbInvert", "FB Invert", 0},
                                          {"delayAuto", "Delay Auto", 0},
                                          {"delayMs", "Delay Time", 20},
                                          {"tapCount", "Tap Count", 1},
                                          {"offsetDeg", "Offset", 180},
                                          {"shape", "Shape", 0}}));
}

// Vibrato at amount 0 is a pure 5 ms delay of each channel (240 samples at 48 kHz), fully wet
// whatever dryWet says, then the output gain.
TEST(ChorusEnsemble, VibratoAtAmountZeroIsAPureFiveMillisecondDelay)
{
    Rig rig;
    rig.set("mode", ChorusEnsemble::vibrato);
    rig.set("amount", 0);
    rig.set("dryWet", 0);
    rig.set("output", -6);
    const auto in = cmz::test::noiseBuffer(2, 2000, 4, 0.5f);
    const auto out = rig.run(in);
    const float gain = std::pow(10.0f, -6.0f / 20.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(out.getSample(ch, i), i < 240 ? 0.0f : in.getSample(ch, i - 240) * gain) << ch << " " << i;
}

// With "Delay Auto" on and amount 0 each chorus tap is a pure 7 ms delay (336 samples); fully wet the output still
// carries 0.541 of the mono input, and one voice adds 0.629 of the delayed mono signal.
TEST(ChorusEnsemble, ChorusImpulseCarriesTheDirectShareAndTheDelayedVoice)
{
    for (int taps : {0, 1})
    {
        Rig rig;
        rig.set("amount", 0);
        rig.set("dryWet", 100);
        rig.set("delayAuto", 1);
        rig.set("tapCount", (float)taps);
        const auto out = rig.run(impulse(1000, 10));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1000; ++i)
            {
                const float expected = i == 10 ? 0.541f : (i == 10 + 336 ? 0.629f : 0.0f);
                ASSERT_NEAR(out.getSample(ch, i), expected, 1e-6f)
                    << "taps " << taps + 1 << " ch " << ch << " at " << i;
            }
    }
}

// Feedback 100 returns 0.95 x 0.85 of the previous output's mean into the delay, one sample later;
// "FB Invert" flips its sign.
TEST(ChorusEnsemble, FeedbackRecirculatesThePreviousOutput)
{
    for (bool invert : {false, true})
    {
        Rig rig;
        rig.set("amount", 0);
        rig.set("dryWet", 100);
        rig.set("delayAuto", 1);
        rig.set("tapCount", 0);
        rig.set("feedback", 100);
        rig.set("fbInvert", invert ? 1.0f : 0.0f);
        const auto out = rig.run(impulse(1000, 10));
        const float g = 0.95f * 0.85f * (invert ? -1.0f : 1.0f);
        EXPECT_NEAR(out.getSample(0, 10 + 336), 0.629f, 1e-6f);
        EXPECT_NEAR(out.getSample(0, 11 + 336), 0.629f * g * 0.541f, 1e-6f);
        EXPECT_NEAR(out.getSample(1, 11 + 336), 0.629f * g * 0.541f, 1e-6f);
    }
}

TEST(ChorusEnsemble, VibratoHasNoFeedback)
{
    Rig plain, fed;
    for (auto* r : {&plain, &fed})
    {
        r->set("mode", ChorusEnsemble::vibrato);
        r->set("rate", 4.0f);
    }
    fed.set("feedback", 100);
    const auto in = cmz::test::noiseBuffer(2, 4096, 6, 0.5f);
    EXPECT_TRUE(cmz::test::bitIdentical(plain.run(in), fed.run(in)));
}

// One tap: both sides get the same voice and width changes nothing. Two taps at width 0 fold to
// mono; at width 100 the sides differ.
TEST(ChorusEnsemble, WidthActsOnlyBetweenTwoVoices)
{
    const auto in = cmz::test::noiseBuffer(2, 4096, 7, 0.5f);
    Rig oneNarrow, oneWide;
    oneNarrow.set("tapCount", 0);
    oneNarrow.set("width", 0);
    oneWide.set("tapCount", 0);
    oneWide.set("width", 200);
    oneNarrow.set("dryWet", 100);
    oneWide.set("dryWet", 100);
    const auto a = oneNarrow.run(in);
    const auto b = oneWide.run(in);
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));

    // Fully wet and fed the same signal on both sides, one voice gives identical channels.
    juce::AudioBuffer<float> monoIn(2, 4096);
    monoIn.copyFrom(0, 0, in, 0, 0, 4096);
    monoIn.copyFrom(1, 0, in, 0, 0, 4096);
    const auto c = oneWide.run(monoIn);
    EXPECT_EQ(std::memcmp(c.getReadPointer(0), c.getReadPointer(1), 4096 * sizeof(float)), 0);

    Rig twoNarrow, twoWide;
    twoNarrow.set("width", 0);
    twoNarrow.set("dryWet", 100);
    twoWide.set("dryWet", 100);
    const auto d = twoNarrow.run(monoIn);
    const auto e = twoWide.run(monoIn);
    EXPECT_EQ(std::memcmp(d.getReadPointer(0), d.getReadPointer(1), 4096 * sizeof(float)), 0);
    EXPECT_NE(std::memcmp(e.getReadPointer(0), e.getReadPointer(1), 4096 * sizeof(float)), 0);
}

// "Ensemble" always centres its voices on 7 ms; delayAuto and delayMs do not reach it.
TEST(ChorusEnsemble, EnsembleIgnoresTheDelaySettings)
{
    const auto in = cmz::test::noiseBuffer(2, 4096, 8, 0.5f);
    Rig standard, manual;
    standard.set("mode", ChorusEnsemble::ensemble);
    manual.set("mode", ChorusEnsemble::ensemble);
    manual.set("delayAuto", 0);
    manual.set("delayMs", 1.5f);
    EXPECT_TRUE(cmz::test::bitIdentical(standard.run(in), manual.run(in)));

    Rig chorusManual;
    chorusManual.set("delayAuto", 0);
    chorusManual.set("delayMs", 1.5f);
    Rig chorusAuto;
    chorusAuto.set("delayAuto", 1);
    EXPECT_FALSE(cmz::test::bitIdentical(chorusManual.run(in), chorusAuto.run(in)));
}

// A 1 ms centre with a 3 ms swing asks for negative delays near the oscillator's trough; reads
// stay at least one sample behind, so an impulse there is not heard through the voice before the
// next sample, where it arrives whole.
TEST(ChorusEnsemble, ReadDelaysNeverFallBelowOneSample)
{
    Rig rig;
    rig.set("delayAuto", 0);
    rig.set("delayMs", 1.0f);
    rig.set("amount", 100);
    rig.set("rate", 20.0f);
    rig.set("tapCount", 0);
    rig.set("dryWet", 100);
    // 20 Hz at 48 kHz: the sine voice is at its trough (delay 48 - 144 samples) at sample 1800.
    const auto out = rig.run(impulse(2400, 1800));
    EXPECT_FLOAT_EQ(out.getSample(0, 1800), 0.541f);
    EXPECT_FLOAT_EQ(out.getSample(0, 1801), 0.629f);
    EXPECT_TRUE(cmz::test::allFinite(out));
}

// hpFreq acts only while the high-pass is on; with it off the filters are not run at all.
TEST(ChorusEnsemble, HighPassFrequencyActsOnlyWhileEnabled)
{
    const auto in = cmz::test::noiseBuffer(2, 4096, 9, 0.5f);
    Rig low, high;
    high.set("hpFreq", 2000);
    EXPECT_TRUE(cmz::test::bitIdentical(low.run(in), high.run(in)));

    // A 200 Hz tone, a decade below the 2 kHz cutoff, loses about 40 dB of the wet signal.
    juce::AudioBuffer<float> tone(2, 9600);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 9600; ++i)
            tone.setSample(ch, i, 0.5f * (float)std::sin(juce::MathConstants<double>::twoPi * 200.0 * i / rate));
    Rig on, off;
    for (auto* r : {&on, &off})
    {
        r->set("mode", ChorusEnsemble::vibrato);
        r->set("amount", 0);
        r->set("hpFreq", 2000);
    }
    on.set("hpEnable", 1);
    const float filtered = on.run(tone).getRMSLevel(0, 4800, 4800);
    const float unfiltered = off.run(tone).getRMSLevel(0, 4800, 4800);
    EXPECT_NEAR(unfiltered, 0.5f / std::sqrt(2.0f), 1e-3f);
    EXPECT_LT(20.0f * std::log10(filtered / unfiltered), -38.0f);
}

// At a rate where 2 kHz is above Nyquist the wet high-pass is held below 0.49 x the rate.
TEST(ChorusEnsemble, HighPassStaysBelowNyquistAtLowRates)
{
    ParameterTreeHost host{layoutOf<ChorusEnsemble>(prefix)};
    host.setPlainValue(prefix + "hpEnable", 1);
    host.setPlainValue(prefix + "hpFreq", 2000);
    host.setPlainValue(prefix + "dryWet", 100);
    ChorusEnsemble chorus;
    chorus.bindParameters(host.tree(), prefix);
    chorus.oversample2x = false;
    chorus.prepare({3000.0, 256, 2});
    auto b = cmz::test::noiseBuffer(2, 6000, 12, 0.5f);
    cmz::test::processInPieces(chorus, b, 256);
    EXPECT_TRUE(cmz::test::allFinite(b));
    EXPECT_LT(cmz::test::peakOf(b), 4.0f);
}

// Warmth is tanh(k x) / k with k = 1 + 4 warmth: quiet signals pass, loud ones are held below 1/k.
TEST(ChorusEnsemble, WarmthSoftensLoudPeaks)
{
    Rig rig;
    rig.set("mode", ChorusEnsemble::vibrato);
    rig.set("amount", 0);
    rig.set("warmth", 100);
    juce::AudioBuffer<float> in(2, 1000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(in.getWritePointer(ch), 3.0f, 1000);
    const auto out = rig.run(in);
    EXPECT_FLOAT_EQ(out.getSample(0, 500), std::tanh(15.0f) / 5.0f);
}

// After reset the first block sets the oscillator phases afresh, so a reset module repeats itself.
TEST(ChorusEnsemble, ResetGivesIdenticalOutput)
{
    for (int mode : {0, 1, 2})
        for (bool oversample : {false, true})
        {
            SCOPED_TRACE(mode);
            cmz::test::expectResetRepeatsOutput(busyChorus(oversample, mode));
        }
}

TEST(ChorusEnsemble, ChannelsBeyondTheSecondAreUntouched)
{
    for (bool oversample : {false, true})
        cmz::test::expectExtraChannelsUntouched(busyChorus(oversample, 0));
}

TEST(ChorusEnsemble, LongBlocksAreProcessedInPreparedSizePieces)
{
    for (int mode : {0, 2})
        for (bool oversample : {false, true})
            cmz::test::expectLongBlocksMatchPreparedPieces(busyChorus(oversample, mode));
}

TEST(ChorusEnsemble, OversampledPathCapsChannelsToThePreparedCount)
{
    cmz::test::expectOversamplerChannelsCapped(busyChorus(true, 2));
}

// A mono buffer uses channel 0 for both inputs and writes channel 0 only.
TEST(ChorusEnsemble, MonoBufferIsProcessedFromChannelZero)
{
    Rig stereo, mono;
    stereo.set("dryWet", 100);
    mono.set("dryWet", 100);
    const auto in = cmz::test::noiseBuffer(2, 2048, 10, 0.5f);
    juce::AudioBuffer<float> both(2, 2048), single(1, 2048);
    both.copyFrom(0, 0, in, 0, 0, 2048);
    both.copyFrom(1, 0, in, 0, 0, 2048);
    single.copyFrom(0, 0, in, 0, 0, 2048);
    const auto a = stereo.run(both);
    const auto b = mono.run(single);
    EXPECT_EQ(std::memcmp(a.getReadPointer(0), b.getReadPointer(0), 2048 * sizeof(float)), 0);
}

// Warmth runs on a fast tanh; the output stays within rounding (below -100 dB) of what the library's tanh
// gave.
TEST(ChorusEnsemble, FastWarmthStaysWithinRoundingOfTheLibraryFunction)
{
    const cmz::test::ReferenceCase cases[] = {
        {"chorus, full warmth",
         {{"mode", 0}, {"warmth", 100}, {"dryWet", 100}, {"hpEnable", 1}},
         0.5f,
         {-0.133554801f,  -0.142501771f, 0.124847546f,   0.182654366f,   0.0217744708f,  -0.0680430159f,
          -0.0561598167f, 0.0131506445f, 0.0106130261f,  0.00186811597f, -0.0146396831f, -0.11041604f,
          -0.133680254f,  0.185123235f,  0.17472741f,    -0.180123836f,  -0.134049654f,  -0.0819167048f,
          0.0129580544f,  0.0224412922f, 0.00351607357f, 0.00341139617f, 0.0119299451f,  0.00815674476f}},
        {"ensemble, some warmth",
         {{"mode", 1}, {"warmth", 40}, {"dryWet", 70}},
         0.8f,
         {-0.395534873f, -0.24515681f,  0.250963032f,   0.353798211f,   -0.218185037f,  -0.191947103f,
          0.0105038509f, 0.238019764f,  0.0365983993f,  -0.0118122268f, -0.0452243164f, -0.0244005285f,
          -0.060474515f, 0.371005416f,  0.374463379f,   -0.161547229f,  -0.13916555f,   0.184512943f,
          0.251931161f,  0.0462736189f, -0.0391771421f, -0.0496961996f, 0.0110477796f,  0.0435289107f}},
    };
    cmz::test::expectMatchesRecordings<Rig>(cases,
                                            [](Rig& rig, juce::AudioBuffer<float>& b) { rig.chorus.process(b); });
}

// Two channels take a path of their own (the voices read, mix and write in passes of their own); with both
// channels equal they give bit for bit the left output of a mono buffer, which runs sample by sample: with
// feedback, short reads that reach the sample just written, and any block size.
TEST(ChorusEnsemble, EqualStereoChannelsGiveTheMonoNumbers)
{
    const std::vector<std::pair<const char*, float>> cases[] = {
        {{"mode", 0}, {"tapCount", 0}, {"hpEnable", 1}, {"hpFreq", 112}, {"warmth", 100}, {"dryWet", 3.5f}},
        {{"mode", 0}, {"feedback", 60}, {"fbInvert", 1}, {"width", 150}, {"warmth", 20}, {"rate", 7}},
        {{"mode", 1}, {"feedback", 30}, {"hpEnable", 1}, {"dryWet", 100}, {"output", 6}},
        {{"mode", 0}, {"delayAuto", 0}, {"delayMs", 1}, {"amount", 100}, {"feedback", 50}, {"dryWet", 80}},
        {{"mode", 0}, {"delayAuto", 0}, {"delayMs", 4}, {"amount", 40}, {"feedback", 90}, {"rate", 11}},
    };
    for (int block : {512, 37})
        for (size_t c = 0; c < std::size(cases); ++c)
        {
            Rig stereo, mono;
            for (auto* rig : {&stereo, &mono})
                for (const auto& [suffix, value] : cases[c])
                    rig->set(suffix, value);
            auto both = cmz::test::ReferenceOutput::programme(0.7f);
            const int n = both.getNumSamples();
            both.copyFrom(1, 0, both, 0, 0, n);
            juce::AudioBuffer<float> one(1, n);
            one.copyFrom(0, 0, both, 0, 0, n);
            for (int start = 0; start < n; start += block)
            {
                const int len = std::min(block, n - start);
                juce::AudioBuffer<float> b(both.getArrayOfWritePointers(), 2, start, len);
                juce::AudioBuffer<float> m(one.getArrayOfWritePointers(), 1, start, len);
                stereo.chorus.process(b);
                mono.chorus.process(m);
            }
            EXPECT_EQ(std::memcmp(both.getReadPointer(0), one.getReadPointer(0), sizeof(float) * (size_t)n), 0)
                << c << " at block " << block;
        }
}

// The paired voices run four samples at a time where the block allows it and one at a time in its remainder, and
// step by step where the reads are short: every block size gives the same numbers.
TEST(ChorusEnsemble, PairedVoicesGiveTheSameNumbersInEveryBlockSize)
{
    const std::vector<std::vector<std::pair<const char*, float>>> cases = {
        {{"mode", 1.0f}, {"feedback", 40.0f}, {"hpEnable", 1.0f}, {"width", 150.0f}},
        {{"mode", 0.0f}, {"tapCount", 1.0f}, {"feedback", 70.0f}, {"fbInvert", 1.0f}, {"warmth", 50.0f}},
        {{"mode", 0.0f}, {"tapCount", 0.0f}, {"delayAuto", 0.0f}, {"delayMs", 1.0f}, {"feedback", 50.0f}}};
    for (const auto& settings : cases)
    {
        const auto input = cmz::test::noiseBuffer(2, 3000, 5, 0.5f);
        Rig reference;
        for (const auto& [name, value] : settings)
            reference.set(name, value);
        const auto whole = reference.run(input);
        for (int piece : {1, 37})
        {
            Rig rig;
            for (const auto& [name, value] : settings)
                rig.set(name, value);
            auto pieces = input;
            cmz::test::processInPieces(rig.chorus, pieces, piece);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ(std::memcmp(whole.getReadPointer(ch), pieces.getReadPointer(ch), 3000 * sizeof(float)), 0)
                    << "piece " << piece << ", channel " << ch;
        }
    }
}
} // namespace WUMP_UNIT_ID
