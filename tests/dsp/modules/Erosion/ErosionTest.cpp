/*
 * Tests the Erosion audio module through a small rig that builds its parameter tree, applies
 * settings, binds and prepares the module, then runs buffers through it. Most tests compare output
 * with input or with a second run for exact equality, and one measures the delay of the processed
 * signal from the phase of a sine. The per-sample amountModulation pointer is set right before
 * each process call, because the tests expect process to reset it to null. Other tests check
 * parameter layout, the amount-to-depth law, determinism, stereo handling, block-size independence
 * and agreement with recorded reference samples.
 */
#include "dsp/modules/Erosion/Erosion.h"

#include "dsp/ModuleContract.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"
#include "support/ReferenceOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace WUMP_UNIT_ID
{

using cmz::dsp::Erosion;

// Runs the shared ModuleContract suite against Erosion, alongside the module-specific tests below.
INSTANTIATE_TEST_SUITE_P(Erosion, ModuleContract, ::testing::Values(boundModuleCase<Erosion>("Erosion")),
                         moduleContractName);

namespace
{
// Parameter ID prefix shared by every rig, so set and get can build full IDs from short names.
const juce::String prefix = "bz_c2_eros_";

// Owns a parameter host and one Erosion bound to it; each test builds a fresh rig, so no state
// carries between cases.
struct ErosionRig
{
    // Settings are applied before bindParameters and prepare, so the module starts from the
    // requested values rather than the defaults. Prepared for at most 512 samples and two
    // channels.
    explicit ErosionRig(const std::map<std::string, float>& settings = {}, double sampleRate = 44100.0)
        : host(layoutOf<Erosion>(prefix))
    {
        // Each setting is written as a plain value, in parameter units such as Hz, not as a
        // normalised 0..1 value.
        for (const auto& [name, value] : settings)
            set(name, value);
        erosion.bindParameters(host.tree(), prefix);
        erosion.prepare({sampleRate, 512, 2});
    }

    void set(const std::string& name, float value) { host.setPlainValue(prefix + name, value); }
    // Reads the raw value back after range snapping, so a test uses exactly what the module sees.
    float get(const std::string& name) { return host.tree().getRawParameterValue(prefix + name)->load(); }

    // Processes a stereo signal in blocks of 256 and returns it.
    juce::AudioBuffer<float> run(juce::AudioBuffer<float> buffer)
    {
        // The buffer is taken by value, so the caller's input stays untouched and can be compared
        // with the result.
        cmz::test::processInPieces(erosion, buffer, 256);
        return buffer;
    }

    ParameterTreeHost host;
    Erosion erosion;
};

// Writes the same sine, starting at phase zero, to every channel. Computing in double keeps the
// phase exact over long buffers.
juce::AudioBuffer<float> sine(int channels, int length, double cyclesPerSample, float amplitude)
{
    juce::AudioBuffer<float> buffer(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
            buffer.setSample(
                c, n,
                amplitude * static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * cyclesPerSample * n)));
    return buffer;
}

// Mean delay in samples of `wet` against sin(w n), from the phase of its fundamental.
double delayOf(const std::vector<double>& wet, double cyclesPerSample, int from)
{
    // For wet = sin(w(n - d)), re sums to about cos(wd)·N/2 and im to about -sin(wd)·N/2, so
    // atan2(-im, re) = wd. The result holds only while the delay is under half a period; the
    // callers use periods of 256 and 512 samples against delays near 7 to 15 samples.
    const double w = juce::MathConstants<double>::twoPi * cyclesPerSample;
    double re = 0.0, im = 0.0;
    // Starting at from skips the start-up transient of the delay line; the callers begin one full
    // period in, so the sum still covers whole periods.
    for (size_t n = static_cast<size_t>(from); n < wet.size(); ++n)
    {
        re += wet[n] * std::sin(w * static_cast<double>(n));
        im += wet[n] * std::cos(w * static_cast<double>(n));
    }
    return std::atan2(-im, re) / w;
}

// Compares channelA of a against channelB of b over a's length, so b needs at least as many
// samples. A tolerance of 0 demands exact equality. Passing one buffer twice compares its own left
// and right.
bool buffersClose(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channelA, int channelB,
                  float tolerance)
{
    for (int n = 0; n < a.getNumSamples(); ++n)
        if (std::abs(a.getSample(channelA, n) - b.getSample(channelB, n)) > tolerance)
            return false;
    return true;
}
} // namespace

// Checks all six float parameters: ID with prefix, display name, range, interval, skew and
// default. A default-built host leaves each parameter at its default, so get() returns it.
TEST(Erosion, LayoutHasSixParametersInOrder)
{
    ParameterTreeHost host(layoutOf<Erosion>("er_"));
    const auto& params = host.getParameters();
    struct Expected
    {
        const char* id;
        const char* name;
        float start, end, interval, skew, defaultValue;
    };
    const Expected expected[] = {
        {"freq", "Frequency", 1.0f, 20000.0f, 0.1f, 0.3f, 500.0f},
        {"amount", "Amount", 0.0f, 200.0f, 0.1f, 1.0f, 20.0f},
        {"filterWidth", "Filter Width", 0.0f, 2.5f, 0.001f, 1.0f, 1.0f},
        {"noiseBlend", "Noise Blend", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f},
        {"stereoWidth", "Stereo Width", 0.0f, 100.0f, 0.1f, 1.0f, 25.0f},
        {"amDepth", "AM Depth", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f},
    };
    // ASSERT stops the test here, so the loop below never indexes past the parameter list.
    ASSERT_EQ(params.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*>(params[i]);
        ASSERT_NE(p, nullptr);
        const auto& e = expected[i];
        EXPECT_EQ(p->getParameterID(), juce::String("er_") + e.id);
        EXPECT_EQ(p->getName(64), e.name);
        EXPECT_FLOAT_EQ(p->range.start, e.start);
        EXPECT_FLOAT_EQ(p->range.end, e.end);
        EXPECT_FLOAT_EQ(p->range.interval, e.interval);
        EXPECT_FLOAT_EQ(p->range.skew, e.skew);
        EXPECT_FLOAT_EQ(p->get(), e.defaultValue);
    }
}

// The amount law starts at 0, reaches a depth of about 1 near amount 25.75, stays below 2 at 71
// and clamps to exactly 2 from 72 up. Negative and NaN amounts give 0.
TEST(Erosion, DepthLawReachesOneAndTwo)
{
    EXPECT_EQ(Erosion::depthForAmount(0.0f), 0.0f);
    EXPECT_NEAR(Erosion::depthForAmount(25.75f), 1.0f, 0.002f);
    EXPECT_LT(Erosion::depthForAmount(71.0f), 2.0f);
    EXPECT_EQ(Erosion::depthForAmount(72.0f), 2.0f);
    EXPECT_EQ(Erosion::depthForAmount(1.0e9f), 2.0f);
    EXPECT_EQ(Erosion::depthForAmount(-5.0f), 0.0f);
    EXPECT_EQ(Erosion::depthForAmount(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// Amount 0 must give bit-identical output whatever the other parameters are, including extreme
// frequency, width and AM settings.
TEST(Erosion, AmountZeroPassesInputUnchanged)
{
    const std::map<std::string, float> cases[] = {
        {{"amount", 0.0f}},
        {{"amount", 0.0f}, {"freq", 20000.0f}, {"filterWidth", 2.5f}, {"amDepth", 100.0f}},
        {{"amount", 0.0f}, {"noiseBlend", 100.0f}, {"stereoWidth", 0.0f}, {"freq", 1.0f}},
    };
    for (const auto& settings : cases)
    {
        ErosionRig rig(settings);
        juce::Random random(5);
        juce::AudioBuffer<float> input(2, 2048);
        cmz::test::fillNoise(input, random, 0.9f);
        EXPECT_TRUE(cmz::test::bitIdentical(rig.run(input), input));
    }
}

// With a tiny depth the wet path is the input delayed by 0.16 ms; the dry share is taken out again.
TEST(Erosion, RestDelayIsPointSixteenMilliseconds)
{
    // The expected delay is fs·0.00016: 7.056 samples at 44100 Hz, 7.68 at 48000 and 15.36 at
    // 96000, each to within 0.03 samples.
    for (double fs : {44100.0, 48000.0, 96000.0})
    {
        // Amount 0.1 keeps the depth small but nonzero, and noise blend 0 removes noise from the
        // delay modulation.
        ErosionRig rig({{"amount", 0.1f}, {"noiseBlend", 0.0f}, {"freq", 1000.0f}}, fs);
        const float a = Erosion::depthForAmount(rig.get("amount"));
        ASSERT_GT(a, 0.0f);
        ASSERT_LT(a, 0.05f);

        const double cycles = 1.0 / 256.0;
        const auto input = sine(2, 256 * 64, cycles, 0.5f);
        const auto output = rig.run(input);
        std::vector<double> wet(static_cast<size_t>(input.getNumSamples()));
        // The output is taken as (1 - a)·dry + a·wet, so subtracting the dry share and dividing by
        // a gives the wet path alone.
        for (int n = 0; n < input.getNumSamples(); ++n)
            wet[static_cast<size_t>(n)] = (output.getSample(0, n) - (1.0 - a) * input.getSample(0, n)) / a;

        EXPECT_NEAR(delayOf(wet, cycles, 256), fs * 0.00016, 0.03) << fs;
    }
}

// Amount 30 lies past 25.75, where the depth reaches about 1, so the raw output is read as fully
// wet. Both channels must sit within a quarter sample of 7.056.
TEST(Erosion, FullyWetAboveAmountTwentySixStillCentresOnRestDelay)
{
    ErosionRig rig({{"amount", 30.0f}, {"noiseBlend", 50.0f}, {"freq", 800.0f}, {"stereoWidth", 100.0f}});
    const double cycles = 1.0 / 512.0;
    const auto input = sine(2, 512 * 64, cycles, 0.5f);
    const auto output = rig.run(input);
    for (int c = 0; c < 2; ++c)
    {
        std::vector<double> y(static_cast<size_t>(input.getNumSamples()));
        for (int n = 0; n < input.getNumSamples(); ++n)
            y[static_cast<size_t>(n)] = output.getSample(c, n);
        // Any dry share would pull the measured delay towards 0.
        EXPECT_NEAR(delayOf(y, cycles, 512), 44100.0 * 0.00016, 0.25) << c;
    }
}

// A modulation buffer filled with the parameter's own value must reproduce the parameter-driven
// output exactly.
TEST(Erosion, AmountModulationMatchesTheParameterAndIsClearedOnEveryExit)
{
    ErosionRig byParameter({{"amount", 30.0f}});
    ErosionRig byModulation({{"amount", 0.0f}});
    const float amount = byParameter.get("amount");

    juce::Random random(9);
    juce::AudioBuffer<float> input(2, 256);
    cmz::test::fillNoise(input, random, 0.5f);
    std::vector<float> modulation(256, amount);

    juce::AudioBuffer<float> a(input), b(input);
    byParameter.erosion.process(a);
    // The pointer is read per sample for the whole block, so it must cover all 256 samples.
    byModulation.erosion.amountModulation = modulation.data();
    byModulation.erosion.process(b);
    EXPECT_EQ(byModulation.erosion.amountModulation, nullptr);
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));

    // The next block without modulation falls back to the parameter (0: dry).
    juce::AudioBuffer<float> c(input);
    // The rig's amount parameter is 0, so once the pointer is cleared this block must come out
    // bit-identical to its input.
    byModulation.erosion.process(c);
    EXPECT_TRUE(cmz::test::bitIdentical(c, input));

    // Empty and channel-less buffers leave early and still clear it.
    for (auto [channels, samples] : {std::pair{2, 0}, std::pair{0, 64}, std::pair{0, 0}})
    {
        // Buffers with two channels and no samples, with samples but no channels, and with
        // neither.
        juce::AudioBuffer<float> odd(channels, samples);
        byModulation.erosion.amountModulation = modulation.data();
        byModulation.erosion.process(odd);
        EXPECT_EQ(byModulation.erosion.amountModulation, nullptr) << channels << "x" << samples;
    }
}

// The parameter says 100, but the modulation drives every sample: zeros in the first half must
// leave it bit-identical, and 150 in the second half must change it.
TEST(Erosion, AmountModulationZeroSamplesStayDry)
{
    ErosionRig rig({{"amount", 100.0f}});
    juce::Random random(2);
    juce::AudioBuffer<float> input(2, 512);
    cmz::test::fillNoise(input, random, 0.5f);
    std::vector<float> modulation(512, 0.0f);
    for (int n = 256; n < 512; ++n)
        modulation[static_cast<size_t>(n)] = 150.0f;
    // Sample 300 sits in the 150 region, so staying dry there shows that NaN is read as amount
    // zero, not as a large value.
    modulation[300] = std::numeric_limits<float>::quiet_NaN(); // counts as no amount

    juce::AudioBuffer<float> output(input);
    rig.erosion.amountModulation = modulation.data();
    rig.erosion.process(output);
    for (int c = 0; c < 2; ++c)
    {
        for (int n = 0; n < 256; ++n)
            ASSERT_EQ(output.getSample(c, n), input.getSample(c, n)) << n;
        EXPECT_EQ(output.getSample(c, 300), input.getSample(c, 300));
        EXPECT_NE(output.getSample(c, 400), input.getSample(c, 400));
    }
}

// Two rigs built the same way must match bit for bit, so the noise source starts from a fixed
// state at construction. reset must not rewind that noise, so a second run after reset differs
// from the first.
TEST(Erosion, SameConstructionGivesSameOutputAndResetKeepsTheNoiseRunning)
{
    const std::map<std::string, float> settings = {{"amount", 60.0f}, {"noiseBlend", 70.0f}};
    juce::Random random(4);
    juce::AudioBuffer<float> input(2, 1024);
    cmz::test::fillNoise(input, random, 0.5f);

    ErosionRig a(settings), b(settings);
    const auto first = a.run(input);
    EXPECT_TRUE(cmz::test::bitIdentical(first, b.run(input)));

    a.erosion.reset();
    EXPECT_FALSE(cmz::test::bitIdentical(a.run(input), first));
}

// This only passes if reset returns every other state that shapes the output to its state after
// construction.
TEST(Erosion, WithoutNoiseBlendTheNoiseDoesNotMatter)
{
    // Noise blend 0: only the sine moves the delay, so a different point in the noise sequence changes nothing.
    const std::map<std::string, float> settings = {{"amount", 60.0f}, {"noiseBlend", 0.0f}, {"amDepth", 100.0f}};
    juce::Random random(8);
    juce::AudioBuffer<float> input(2, 1024);
    cmz::test::fillNoise(input, random, 0.5f);

    ErosionRig rig(settings);
    const auto first = rig.run(input);
    rig.erosion.reset();
    EXPECT_TRUE(cmz::test::bitIdentical(rig.run(input), first));
}

// Each case compares the left and right channels of one output to within 1e-5.
TEST(Erosion, StereoWidthBlendsTheRightChannelModulation)
{
    struct Case
    {
        float stereoWidth, filterWidth;
        bool channelsAlike;
    };
    const Case cases[] = {
        {0.0f, 1.0f, true},    // the right channel follows the left channel's noise and sine
        {100.0f, 1.0f, false}, // each channel its own
        {0.0f, 2.0f, false},   // tanh mode: the noise stays per channel whatever the width
    };
    for (const auto& c : cases)
    {
        ErosionRig rig(
            {{"amount", 80.0f}, {"noiseBlend", 60.0f}, {"stereoWidth", c.stereoWidth}, {"filterWidth", c.filterWidth}});
        // The same sine feeds both channels, so any difference between them comes only from the
        // modulation.
        const auto output = rig.run(sine(2, 4096, 1.0 / 37.0, 0.7f));
        EXPECT_EQ(buffersClose(output, output, 0, 1, 1.0e-5f), c.channelsAlike)
            << c.stereoWidth << " / " << c.filterWidth;
    }
}

// A third channel must pass through untouched, and a mono buffer must match the left channel of
// the three-channel run exactly.
TEST(Erosion, OnlyTheFirstTwoChannelsAndMonoMatchesLeft)
{
    const std::map<std::string, float> settings = {{"amount", 50.0f}, {"amDepth", 40.0f}};
    juce::Random random(12);
    juce::AudioBuffer<float> three(3, 512);
    cmz::test::fillNoise(three, random, 0.5f);
    const juce::AudioBuffer<float> original(three);

    ErosionRig rig3(settings), rigMono(settings);
    rig3.erosion.process(three);
    for (int n = 0; n < 512; ++n)
        ASSERT_EQ(three.getSample(2, n), original.getSample(2, n));

    juce::AudioBuffer<float> mono(1, 512);
    mono.copyFrom(0, 0, original, 0, 0, 512);
    rigMono.erosion.process(mono);
    EXPECT_TRUE(buffersClose(mono, three, 0, 0, 0.0f));
}

// At 8000 and 22050 Hz the 20000 Hz setting lies above Nyquist. With the width at 0 and full
// amount, noise and AM, the output must stay finite, with a peak below 4 for a unit-amplitude
// input.
TEST(Erosion, NoiseFilterStaysStableAtLowRates)
{
    for (double fs : {8000.0, 22050.0, 44100.0})
    {
        ErosionRig rig({{"amount", 200.0f},
                        {"freq", 20000.0f},
                        {"filterWidth", 0.0f},
                        {"noiseBlend", 100.0f},
                        {"amDepth", 100.0f}},
                       fs);
        const auto output = rig.run(sine(2, 16384, 0.01, 1.0f));
        EXPECT_TRUE(cmz::test::allFinite(output)) << fs;
        EXPECT_LT(cmz::test::peakOf(output), 4.0f) << fs;
    }
}

// The delay modulation runs on a fast tanh and the per-sample amount on a fast pow; the output stays within
// rounding (below -100 dB) of what the library functions gave.
TEST(Erosion, FastCurvesStayWithinRoundingOfTheLibraryFunctions)
{
    // recorded holds reference samples that the output is compared against; modulated selects
    // whether each call passes the amount ramp.
    struct Case
    {
        const char* name;
        std::map<std::string, float> settings;
        bool modulated;
        std::vector<float> recorded;
    };
    const Case cases[] = {
        {"noise, wide filter",
         {{"freq", 3950.9172f}, {"amount", 38.9f}, {"filterWidth", 2.5f}, {"noiseBlend", 100}, {"stereoWidth", 100}},
         false,
         {-0.459906697f,  -0.250452161f, 0.213193476f,  0.319502681f,   0.00728440657f, -0.0575764254f,
          -0.0471972562f, 0.0219538752f, 0.0537667833f, 0.0304834042f,  -0.0532388799f, -0.0675801635f,
          -0.117288589f,  0.245111033f,  0.429692537f,  -0.0564219207f, -0.0529167354f, -0.0378503762f,
          0.0165803637f,  0.0621943995f, 0.0318262801f, -0.0672263578f, -0.0186610892f, 0.0159008764f}},
        {"noise, amount per sample",
         {{"freq", 8181.1377f}, {"amount", 0}, {"filterWidth", 2.5f}, {"noiseBlend", 100}, {"stereoWidth", 100}},
         true,
         {-0.426419467f,   -0.269131929f,  0.219036937f,  0.308884919f,    0.00356535846f, -0.0229187496f,
          -0.0117455013f,  0.00353005179f, 0.0369046032f, 0.000249360921f, -0.0521022081f, -0.0710352808f,
          -0.133531958f,   0.29508701f,    0.383798987f,  -0.0588298813f,  -0.0432638861f, -0.0360429958f,
          -0.00257841917f, 0.0318842456f,  0.0390369892f, -0.0722937584f,  -0.0312389992f, 0.0323955379f}},
        {"oscillator and noise, narrow filter, AM",
         {{"freq", 700},
          {"amount", 60},
          {"filterWidth", 1.0f},
          {"noiseBlend", 40},
          {"stereoWidth", 30},
          {"amDepth", 50}},
         false,
         {-0.498904139f,  -0.313512504f, 0.132724524f,  0.337124199f,   -0.0118055698f, -0.0561128296f,
          -0.0649872497f, 0.0254917275f, 0.0652747899f, 0.0211529583f,  -0.0416071191f, -0.0491570905f,
          -0.187014356f,  0.278199792f,  0.415039897f,  -0.0670674592f, -0.0241406914f, 0.0190051328f,
          0.0709765106f,  0.0663250163f, 0.0189993028f, -0.0122231431f, -0.0571104139f, 0.0281208195f}},
    };
    for (const auto& c : cases)
    {
        ErosionRig rig(c.settings, 48000.0);
        // The ramp runs from 0 up to just below 100 over one reference block: amounts[i] =
        // 100·i/size.
        std::vector<float> amounts(cmz::test::ReferenceOutput::blockSize);
        for (size_t i = 0; i < amounts.size(); ++i)
            amounts[i] = 100.0f * (float)i / (float)amounts.size();
        float rms = 0.0f;
        const auto picked = cmz::test::ReferenceOutput::run(
            0.5f,
            [&](juce::AudioBuffer<float>& b)
            {
                // The pointer is set again on every call because process clears it after each
                // block.
                if (c.modulated)
                    rig.erosion.amountModulation = amounts.data();
                rig.erosion.process(b);
            },
            &rms);
        // The difference is measured in dB relative to the run's rms and must stay under -100 dB.
        EXPECT_LT(cmz::test::ReferenceOutput::differenceDb(picked, c.recorded, rms), -100.0) << c.name;
    }
}

// The per-block work runs in pieces with four-sample steps inside; how a signal is cut into blocks must not change a
// single number, with or without amount modulation, in stereo and mono.
TEST(Erosion, BlockSizesGiveTheSameNumbers)
{
    // Four settings, from all defaults to noise-only and mixed oscillator-and-noise cases.
    const std::map<std::string, float> settings[] = {
        {},
        {{"amount", 80.0f}, {"filterWidth", 2.2f}, {"amDepth", 60.0f}, {"freq", 3950.0f}},
        {{"noiseBlend", 100.0f}, {"amount", 120.0f}},
        {{"noiseBlend", 40.0f}, {"stereoWidth", 70.0f}, {"freq", 8000.0f}, {"amDepth", 30.0f}},
    };
    constexpr int length = 1500;
    std::vector<float> amounts(length);
    for (int n = 0; n < length; ++n)
        amounts[(size_t)n] = 50.0f + 50.0f * std::sin(0.01f * (float)n);

    for (size_t c = 0; c < std::size(settings); ++c)
        for (const int channels : {2, 1})
            for (const bool modulated : {false, true})
            {
                juce::Random random(5);
                juce::AudioBuffer<float> input(channels, length);
                cmz::test::fillNoise(input, random, 0.5f);

                std::vector<juce::AudioBuffer<float>> outputs;
                // The whole length in one call is the reference; 37, 5 and 1 are not multiples of
                // four, so they exercise the tails of the four-sample steps.
                for (const int block : {length, 64, 37, 5, 1})
                {
                    // A fresh rig per block size keeps each run starting from the same state.
                    ErosionRig rig(settings[c], 48000.0);
                    juce::AudioBuffer<float> output(input);
                    for (int start = 0; start < length; start += block)
                    {
                        const int n = std::min(block, length - start);
                        // The piece points into output's own memory at offset start, so processing
                        // it in place writes the result into output.
                        juce::AudioBuffer<float> piece(output.getArrayOfWritePointers(), channels, start, n);
                        if (modulated)
                            rig.erosion.amountModulation = amounts.data() + start;
                        rig.erosion.process(piece);
                    }
                    outputs.push_back(output);
                }
                for (size_t i = 1; i < outputs.size(); ++i)
                    EXPECT_TRUE(cmz::test::bitIdentical(outputs[0], outputs[i]))
                        << "settings " << c << ", " << channels << " channels, modulated " << modulated << ", case "
                        << i;
            }
}

// The left channel of a stereo erosion is what a mono one gives, however the oscillators are muted and return:
// the stereo path steps the muted oscillators' phases on its own, the mono one through the oscillator itself.
TEST(Erosion, StereoLeftMatchesMonoAsTheOscillatorsMuteAndReturn)
{
    // Covers both filter widths and frequencies in the middle, at the top and at the bottom of the
    // range.
    for (const float filterWidth : {2.5f, 1.0f})
        for (const float freq : {3950.9f, 20000.0f, 1.0f})
        {
            const std::map<std::string, float> settings = {
                {"amount", 60.0f}, {"freq", freq}, {"filterWidth", filterWidth}, {"noiseBlend", 100.0f}};
            ErosionRig stereoRig(settings, 48000.0), monoRig(settings, 48000.0);
            juce::Random random(3);
            juce::AudioBuffer<float> stereo(2, 3000);
            cmz::test::fillNoise(stereo, random, 0.5f);
            juce::AudioBuffer<float> mono(1, 3000);
            mono.copyFrom(0, 0, stereo, 0, 0, 3000);

            // The noise blend changes every third block and moves between 100, partial values and
            // 0, so the oscillators are muted and brought back mid-stream.
            const float blends[] = {100.0f, 40.0f, 100.0f, 0.0f, 100.0f, 70.0f};
            int start = 0;
            for (int b = 0; start < 3000; ++b)
            {
                // Block sizes alternate between 64 and 437, so blend changes fall on varying
                // sample offsets; the final block is trimmed to end at 3000.
                const int n = std::min(b % 2 == 0 ? 64 : 437, 3000 - start);
                for (auto* rig : {&stereoRig, &monoRig})
                    rig->set("noiseBlend", blends[(b / 3) % std::size(blends)]);
                juce::AudioBuffer<float> s(stereo.getArrayOfWritePointers(), 2, start, n);
                juce::AudioBuffer<float> m(mono.getArrayOfWritePointers(), 1, start, n);
                stereoRig.erosion.process(s);
                monoRig.erosion.process(m);
                start += n;
            }
            // The tolerance is zero: the stereo left channel must equal the mono output exactly.
            EXPECT_TRUE(buffersClose(mono, stereo, 0, 0, 0.0f)) << filterWidth << " / " << freq;
        }
}
} // namespace WUMP_UNIT_ID
