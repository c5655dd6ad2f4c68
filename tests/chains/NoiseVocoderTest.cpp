/*
 * Tests NoiseVocoder through a rig that builds a parameter tree from the vocoder's layout under
 * one prefix, binds the vocoder to it and prepares it. Tests then set plain parameter values and
 * process buffers. Several tests read the vocoder's noise rings and ringPos directly, comparing
 * them with a reference white sequence rebuilt from the public seeds through nextNoise. The
 * steady-tone test convolves that sequence with the shaping kernel to predict the exact
 * modulation. Others check the layout and ranges, fallbacks when unbound, silence, the dry path,
 * channel limits and recovery from NaN.
 */
#include "chains/NoiseVocoder.h"

#include "chains/NoiseShapingKernel.h"
#include "dsp/ModuleLayoutCheck.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace WUMP_UNIT_ID
{

namespace
{
const juce::String prefix = "bz_c0_voc_";

struct VocoderRig
{
    // Defaults to 48 kHz and 512-sample blocks, always with two channels. Parameters are bound
    // before prepare is called.
    explicit VocoderRig(double rate = 48000.0, int blockSize = 512) : host(layoutOf<NoiseVocoder>(prefix))
    {
        vocoder.bindParameters(host.tree(), prefix);
        vocoder.prepare({rate, (juce::uint32)blockSize, 2});
    }

    // A failing ASSERT inside this void helper returns only from the helper, so the calling test
    // carries on.
    void set(const char* name, float value) { ASSERT_TRUE(host.setPlainValue(prefix + name, value)); }

    ParameterTreeHost host;
    NoiseVocoder vocoder;
};

// The white sequence of a seed, the way the vocoder's generator runs.
std::vector<float> whiteSequence(std::uint32_t seed, int count)
{
    // seed is a by-value copy, so every call starts from the given seed regardless of earlier
    // calls.
    std::vector<float> out;
    for (int i = 0; i < count; ++i)
        out.push_back(NoiseVocoder::nextNoise(seed));
    return out;
}

// The kernel applied to a white sequence that starts from an empty ring.
double shaped(const std::vector<float>& white, int i)
{
    double s = 0.0;
    // The j <= i bound treats samples before index 0 as zero, as a freshly cleared ring would
    // hold. From i = 255 onward all 256 taps are used; at i = 2 the sum is h0·w2 + h1·w1 + h2·w0.
    for (int j = 0; j < 256 && j <= i; ++j)
        s += (double)noiseShapingKernel[(size_t)j] * white[(size_t)(i - j)];
    return s;
}
} // namespace

TEST(NoiseVocoder, LayoutHasItsEightParametersInOrder)
{
    ParameterTreeHost host(layoutOf<NoiseVocoder>(prefix));
    EXPECT_TRUE(cmz::test::layoutMatches(host, prefix,
                                         {{"bands", "Bands", 3.0f},
                                          {"rangeLo", "Range Lo", 80.0f},
                                          {"rangeHi", "Range Hi", 12000.0f},
                                          {"width", "Width", 100.0f},
                                          {"attack", "Attack", 1.0f},
                                          {"release", "Release", 40.0f},
                                          {"output", "Output", 0.0f},
                                          {"dryWet", "Dry/Wet", 100.0f}}));
    // Reads a parameter's normalisable range so ends and skew can be checked beyond the default
    // values.
    auto range = [&](const char* name) { return host.tree().getParameter(prefix + name)->getNormalisableRange(); };
    EXPECT_FLOAT_EQ(range("rangeHi").end, 22050.0f);
    EXPECT_FLOAT_EQ(range("attack").start, 0.1f);
    EXPECT_FLOAT_EQ(range("attack").skew, 0.3f);
    EXPECT_FLOAT_EQ(range("release").end, 2000.0f);
    EXPECT_FLOAT_EQ(range("output").start, -36.0f);
}

TEST(NoiseVocoder, FirstNoiseValuesFollowFromTheSeeds)
{
    // 0xcafef00d and 0xbaddcafe through xorshift (13, 17, 5), read as signed 32-bit values times 2^-31.
    EXPECT_EQ(whiteSequence(NoiseVocoder::leftSeed, 3), (std::vector<float>{-0.913449764f, 0.467538774f, 0.93206495f}));
    EXPECT_EQ(whiteSequence(NoiseVocoder::rightSeed, 3),
              (std::vector<float>{0.904401422f, -0.333710015f, -0.830874801f}));

    VocoderRig rig;
    juce::AudioBuffer<float> buffer(2, 1);
    buffer.clear();
    // One sample per channel draws one value from each generator into slot 0 of its ring and moves
    // ringPos to 1.
    rig.vocoder.process(buffer);
    EXPECT_EQ(rig.vocoder.noiseRings[0][0], -0.913449764f);
    EXPECT_EQ(rig.vocoder.noiseRings[1][0], 0.904401422f);
    EXPECT_EQ(rig.vocoder.ringPos, 1);
}

TEST(NoiseVocoder, MonoAdvancesOnlyTheLeftGenerator)
{
    VocoderRig rig;
    juce::AudioBuffer<float> mono(1, 3), stereo(2, 1);
    mono.clear();
    stereo.clear();
    // The 3-sample mono block draws left values 0 to 2 into left slots 0 to 2. The stereo sample
    // then writes left slot 3 with the fourth left value and right slot 3 with the first right
    // value, leaving right slot 0 untouched at zero.
    rig.vocoder.process(mono);
    rig.vocoder.process(stereo);
    const auto left = whiteSequence(NoiseVocoder::leftSeed, 4);
    const auto right = whiteSequence(NoiseVocoder::rightSeed, 1);
    EXPECT_EQ(rig.vocoder.noiseRings[0][3], left[3]);
    EXPECT_EQ(rig.vocoder.noiseRings[1][3], right[0]);
    EXPECT_EQ(rig.vocoder.noiseRings[1][0], 0.0f);
}

TEST(NoiseVocoder, ResetEmptiesTheRingsButTheNoiseRunsOn)
{
    VocoderRig rig;
    juce::AudioBuffer<float> buffer(2, 300);
    buffer.clear();
    rig.vocoder.process(buffer);
    rig.vocoder.reset();
    juce::AudioBuffer<float> one(2, 1);
    one.clear();
    rig.vocoder.process(one);
    // After 300 samples, reset zeroes the rings and returns writing to slot 0, but the generator
    // keeps its state. The next value is therefore index 300 of the sequence, not index 0.
    EXPECT_EQ(rig.vocoder.noiseRings[0][0], whiteSequence(NoiseVocoder::leftSeed, 301)[300]);
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(rig.vocoder.noiseRings[0][(size_t)i], 0.0f);
}

TEST(NoiseVocoder, SilenceStaysSilent)
{
    VocoderRig rig;
    // Even with +12 dB of output gain the peak must be exactly zero, so no noise reaches the
    // output without input.
    rig.set("output", 12.0f);
    juce::AudioBuffer<float> buffer(2, 2048);
    buffer.clear();
    rig.vocoder.process(buffer);
    EXPECT_EQ(cmz::test::peakOf(buffer), 0.0f);
}

TEST(NoiseVocoder, DryWetZeroIsTheInputTimesTheOutputGain)
{
    VocoderRig rig;
    rig.set("dryWet", 0.0f);
    rig.set("output", 6.0f);
    juce::Random random(7);
    juce::AudioBuffer<float> buffer(2, 1024), input;
    cmz::test::fillNoise(buffer, random, 0.8f);
    input.makeCopyOf(buffer);
    rig.vocoder.process(buffer);
    // Exact equality: with the mix at 0, the output must be the input times 10^(6/20) ≈ 1.995 with
    // nothing added.
    const float gain = std::pow(10.0f, 6.0f / 20.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ(buffer.getSample(ch, i), input.getSample(ch, i) * 1.0f * gain);
}

// A steady tone above the high-pass: the envelope settles near the tone's amplitude, and each output sample is
// the input times 1 + 0.6 env n, with n the kernel applied to the seeded white noise.
TEST(NoiseVocoder, SteadyToneIsModulatedByTheShapedNoise)
{
    VocoderRig rig;
    // The shortest attack and longest range release let the envelope catch each peak and barely
    // fall between cycles.
    rig.set("attack", 0.1f);
    rig.set("release", 2000.0f);
    constexpr int length = 4096;
    constexpr float amplitude = 0.5f;
    juce::AudioBuffer<float> buffer(1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample(0, i, amplitude * std::sin(2.0f * juce::MathConstants<float>::pi * 5000.0f * i / 48000.0f));
    juce::AudioBuffer<float> input;
    input.makeCopyOf(buffer);
    rig.vocoder.process(buffer);

    const auto white = whiteSequence(NoiseVocoder::leftSeed, length);
    double num = 0.0, den = 0.0;
    // The first 2048 samples are skipped while the envelope settles, and samples with |x| < 0.1
    // are skipped to avoid dividing by small values.
    for (int i = 2048; i < length; ++i)
    {
        const float x = input.getSample(0, i);
        if (std::abs(x) < 0.1f)
            continue;
        const double depth = buffer.getSample(0, i) / x - 1.0;
        const double n = shaped(white, i);
        num += depth * n;
        den += n * n;
    }
    const double envTimesDepth = num / den; // least-squares factor between the modulation and the noise
    // With amplitude 0.5, the predicted factor is 0.6 × 0.5 = 0.3; 0.97 of it is about 0.291, so
    // the envelope sits just under the tone's amplitude.
    EXPECT_NEAR(envTimesDepth / (0.6 * amplitude), 0.97, 0.03);

    double worst = 0.0;
    for (int i = 2048; i < length; ++i)
    {
        const float x = input.getSample(0, i);
        if (std::abs(x) < 0.1f)
            continue;
        // The residual left after removing the fitted modulation must stay under 0.01 at every
        // kept sample.
        worst = std::max(worst, std::abs(buffer.getSample(0, i) / x - 1.0 - envTimesDepth * shaped(white, i)));
    }
    EXPECT_LT(worst, 0.01);
}

TEST(NoiseVocoder, OnlyTheFirstTwoChannelsChange)
{
    VocoderRig rig;
    juce::Random random(3);
    juce::AudioBuffer<float> buffer(3, 512), input;
    cmz::test::fillNoise(buffer, random, 0.5f);
    input.makeCopyOf(buffer);
    rig.vocoder.process(buffer);
    // Channel 2 must match the input byte for byte, while channel 0 must differ somewhere.
    EXPECT_EQ(std::memcmp(buffer.getReadPointer(2), input.getReadPointer(2), 512 * sizeof(float)), 0);
    EXPECT_NE(std::memcmp(buffer.getReadPointer(0), input.getReadPointer(0), 512 * sizeof(float)), 0);
}

TEST(NoiseVocoder, UnboundFallsBackToItsDefaults)
{
    NoiseVocoder vocoder;
    // A zero rate makes the vocoder fall back to 44100. An empty buffer still runs process, which
    // fills in the values an unbound vocoder uses.
    vocoder.prepare({0.0, 0, 0});
    EXPECT_EQ(vocoder.sampleRate, 44100.0);
    juce::AudioBuffer<float> empty(2, 0);
    vocoder.process(empty);
    EXPECT_EQ(vocoder.attackMs, 1.0f);
    EXPECT_EQ(vocoder.releaseMs, 40.0f);
    EXPECT_EQ(vocoder.outputGain, 1.0f);
    EXPECT_EQ(vocoder.mix, 1.0f);
}

TEST(NoiseVocoder, NonFiniteInputDoesNotStickAround)
{
    VocoderRig rig;
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    // A NaN at sample 10 of the first block; the next block of finite noise must come out all
    // finite, so no state keeps the NaN.
    buffer.setSample(0, 10, std::numeric_limits<float>::quiet_NaN());
    rig.vocoder.process(buffer);
    juce::Random random(5);
    cmz::test::fillNoise(buffer, random, 0.5f);
    rig.vocoder.process(buffer);
    EXPECT_TRUE(cmz::test::allFinite(buffer));
}
} // namespace WUMP_UNIT_ID
