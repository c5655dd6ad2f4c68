/*
 * Tests cmz::dsp::Utility through UtilityRig, which builds a parameter tree from the module's own
 * layout under the prefix u_, binds the module, sets plain values and only then prepares. Buffers
 * are processed in 512-sample pieces by default. Checks cover the settled stereo stage (width,
 * mid/side, balance, channel routing, polarity, mono, gain), the 20 ms gain ramp and mute, and the
 * 44.1 kHz rate fallback. They also cover the DC blocker, the bass-mono crossover and its edge
 * cases, non-finite input, the fixed parameter layout, output recorded from the stereo stage and
 * the shared ModuleContract suite.
 */
#include "dsp/modules/Utility/Utility.h"
#include "dsp/ModuleContract.h"
#include "support/ParameterTreeHost.h"
#include "support/ReferenceOutput.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <iterator>
#include <map>
#include <vector>

namespace WUMP_UNIT_ID
{

using cmz::dsp::Utility;

INSTANTIATE_TEST_SUITE_P(Utility, ModuleContract, ::testing::Values(boundModuleCase<Utility>("Utility")),
                         moduleContractName);

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// 10^(-6.02/20), about 0.5012: the linear factor the -6.02 dB gain cases expect.
const float minusSixDb = std::pow(10.0f, -6.02f / 20.0f);

// A Utility bound to its own tree.
struct UtilityRig
{
    // host is declared before utility, so the tree exists when the constructor body binds to it.
    ParameterTreeHost host{layoutOf<Utility>("u_")};
    Utility utility;

    explicit UtilityRig(const std::map<std::string, float>& settings = {}, double sampleRate = rate,
                        int maxBlock = blockSize, int channels = 2)
    {
        // The order is bind, then settings, then prepare: parameters already hold their values
        // when prepare runs, yet the gain ramp still starts from the default, as
        // GainRampsOverTwentyMilliseconds shows.
        utility.bindParameters(host.tree(), "u_");
        set(settings);
        utility.prepare({sampleRate, static_cast<juce::uint32>(maxBlock), static_cast<juce::uint32>(channels)});
    }

    void set(const std::map<std::string, float>& settings)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE(host.setPlainValue("u_" + juce::String(name), value)) << name;
    }

    void run(juce::AudioBuffer<float>& buffer, int chunk = blockSize)
    {
        // chunk sets the piece size; a chunk larger than the prepared block is how the long-block
        // case is driven.
        cmz::test::processInPieces(utility, buffer, chunk);
    }
};

// Independent noise on the two channels.
juce::AudioBuffer<float> sines(int samples, double hzL, float ampL, double hzR, float ampR)
{
    // Both channels use the fixed 48 kHz time base; equal frequencies with amplitudes of opposite
    // sign give a pure side signal, and equal signs give a pure mid.
    juce::AudioBuffer<float> buffer(2, samples);
    for (int i = 0; i < samples; ++i)
    {
        buffer.setSample(0, i,
                         ampL * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hzL * i / rate)));
        buffer.setSample(1, i,
                         ampR * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hzR * i / rate)));
    }
    return buffer;
}

float rms(const juce::AudioBuffer<float>& buffer, int channel, int start)
{
    // Runs from start to the end of the buffer, so a later start skips the settling part.
    return buffer.getRMSLevel(channel, start, buffer.getNumSamples() - start);
}
} // namespace

TEST(Utility, DefaultsPassTheSignal)
{
    UtilityRig rig;
    auto input = cmz::test::noiseBuffer(2, 4096, 1, 0.5f);
    auto output = input;
    rig.run(output);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR(output.getSample(ch, i), input.getSample(ch, i), 1.0e-6f);
}

TEST(Utility, StereoStageSettledResults)
{
    struct Case
    {
        const char* what;
        std::map<std::string, float> settings;
        std::function<std::pair<float, float>(float l, float r)> expected;
    };
    // mid and side are half the sum and half the difference, so l = mid + side and r = mid - side.
    const auto mid = [](float l, float r) { return (l + r) * 0.5f; };
    const auto side = [](float l, float r) { return (l - r) * 0.5f; };
    const Case cases[] = {
        {"width 0 folds to mono",
         {{"width", 0.0f}},
         [&](float l, float r) {
             return std::pair{mid(l, r), mid(l, r)};
         }},
        {"width 200 doubles the side",
         {{"width", 200.0f}},
         [&](float l, float r) {
             // Width scales the side by width / 100: 200 doubles it and 0 removes it.
             return std::pair{mid(l, r) + 2 * side(l, r), mid(l, r) - 2 * side(l, r)};
         }},
        {"mid/side +100 keeps the side",
         {{"midSideMode", 1.0f}, {"midSide", 100.0f}, {"width", 0.0f}},
         [&](float l, float r) {
             // With midSideMode on, midSide +100 leaves only the side (left = side, right =
             // -side). Together with the width 400 and midSide 0 cases, this shows that width has
             // no effect in this mode.
             return std::pair{side(l, r), -side(l, r)};
         }},
        {"mid/side -100 keeps the mid",
         {{"midSideMode", 1.0f}, {"midSide", -100.0f}, {"width", 400.0f}},
         [&](float l, float r) {
             return std::pair{mid(l, r), mid(l, r)};
         }},
        {"mid/side 0 ignores width",
         {{"midSideMode", 1.0f}, {"width", 0.0f}},
         [](float l, float r) {
             return std::pair{l, r};
         }},
        {"balance +100 silences the left",
         {{"balance", 100.0f}},
         [](float, float r) {
             return std::pair{0.0f, r};
         }},
        {"balance -100 silences the right",
         {{"balance", -100.0f}},
         [](float l, float) {
             return std::pair{l, 0.0f};
         }},
        {"balance +50 halves the left",
         {{"balance", 50.0f}},
         [](float l, float r) {
             // Balance scales the opposite channel linearly: +50 multiplies the left by 0.5 and
             // leaves the right at unity.
             return std::pair{0.5f * l, r};
         }},
        {"swap",
         {{"channelMode", 3.0f}},
         [](float l, float r) {
             return std::pair{r, l};
         }},
        {"swap with the left inverted",
         {{"channelMode", 3.0f}, {"phaseL", 1.0f}},
         [](float l, float r) {
             // The output (r, -l) means phaseL inverts the input left before the swap; inverting
             // after it would give (-r, l).
             return std::pair{r, -l};
         }},
        {"left on both",
         {{"channelMode", 1.0f}},
         [](float l, float) {
             return std::pair{l, l};
         }},
        {"right on both",
         {{"channelMode", 2.0f}},
         [](float, float r) {
             return std::pair{r, r};
         }},
        {"right inverted",
         {{"phaseR", 1.0f}},
         [](float l, float r) {
             return std::pair{l, -r};
         }},
        {"mono",
         {{"mono", 1.0f}},
         [&](float l, float r) {
             return std::pair{mid(l, r), mid(l, r)};
         }},
        {"gain -6.02 dB about halves",
         {{"gain", -6.02f}},
         [](float l, float r) {
             return std::pair{minusSixDb * l, minusSixDb * r};
         }},
        {"gain -100 dB is silence",
         {{"gain", -100.0f}},
         [](float, float) {
             // -100 dB counts as silence; GainRampsOverTwentyMilliseconds expects an exact 0.0f
             // there.
             return std::pair{0.0f, 0.0f};
         }},
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh rig fed the same seed-7 noise, so no case inherits another's ramp
        // or filter state.
        UtilityRig rig(c.settings);
        const auto input = cmz::test::noiseBuffer(2, 4096, 7, 0.5f);
        auto output = input;
        rig.run(output);
        // Ramps start at their defaults and take 20 ms (960 samples); judge the second half.
        for (int i = 2048; i < 4096; ++i)
        {
            const auto [l, r] = c.expected(input.getSample(0, i), input.getSample(1, i));
            // The message names the case and the sample at the first miss.
            ASSERT_NEAR(output.getSample(0, i), l, 2.0e-6f) << c.what << " at " << i;
            ASSERT_NEAR(output.getSample(1, i), r, 2.0e-6f) << c.what << " at " << i;
        }
    }
}

TEST(Utility, GainRampsOverTwentyMilliseconds)
{
    UtilityRig rig({{"gain", -100.0f}});
    juce::AudioBuffer<float> ones(2, 1920);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(ones.getWritePointer(ch), 1.0f, 1920);
    // 1920 samples are processed in 512-sample pieces, so the ramp runs across block edges.
    rig.run(ones);
    // 960 linear steps from 1 to 0.
    EXPECT_NEAR(ones.getSample(0, 479), 0.5f, 1.0e-4f);
    // Sample i holds 1 - (i + 1)/960: sample 479 is 1 - 480/960 = 0.5, sample 959 is 0, and sample
    // 1919 must be exactly 0 once the ramp has ended.
    EXPECT_NEAR(ones.getSample(1, 959), 0.0f, 1.0e-6f);
    EXPECT_EQ(ones.getSample(0, 1919), 0.0f);
}

TEST(Utility, MuteClearsAtOnceAndFreezesTheGainRamp)
{
    UtilityRig rig({{"gain", -100.0f}});
    juce::AudioBuffer<float> ones(2, 480);
    const auto fillOnes = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(ones.getWritePointer(ch), 1.0f, 480);
    };
    fillOnes();
    // 480 samples take the gain from 1 to 0.5 along the 960-step ramp.
    rig.run(ones); // half way down
    EXPECT_NEAR(ones.getSample(0, 479), 0.5f, 1.0e-4f);

    rig.set({{"mute", 1.0f}});
    for (int block = 0; block < 4; ++block)
    {
        fillOnes();
        // Each of four muted 480-sample blocks must be exactly zero, not merely faded.
        rig.run(ones);
        EXPECT_EQ(cmz::test::peakOf(ones), 0.0f);
    }

    rig.set({{"mute", 0.0f}});
    fillOnes();
    rig.run(ones);
    // After unmute the ramp resumes where it stood: the first sample is one step below 0.5, at 0.5
    // - 1/960, so the 1920 muted samples did not advance it.
    EXPECT_NEAR(ones.getSample(0, 0), 0.5f - 1.0f / 960.0f, 1.0e-4f);
}

TEST(Utility, RateOfZeroRunsAsFortyFourPointOneKilohertz)
{
    UtilityRig rig({{"gain", -100.0f}}, 0.0);
    juce::AudioBuffer<float> ones(2, 1024);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(ones.getWritePointer(ch), 1.0f, 1024);
    rig.run(ones);
    // floor(0.02 x 44100) = 882 steps.
    EXPECT_NEAR(ones.getSample(0, 440), 0.5f, 1.0e-4f);
    EXPECT_NEAR(ones.getSample(0, 881), 0.0f, 1.0e-6f);
}

TEST(Utility, DcBlockerRemovesAnOffset)
{
    UtilityRig rig({{"dc", 1.0f}});
    juce::AudioBuffer<float> buffer(2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.5f, 48000);
    rig.run(buffer);
    // The first sample of the step passes through at 0.5, so the filter starts from zero state.
    EXPECT_NEAR(buffer.getSample(0, 0), 0.5f, 1.0e-6f);
    // A 5 Hz one-pole: e^(-2 pi 5 t), below 1e-6 of the step after a second.
    EXPECT_LT(std::abs(buffer.getSample(0, 47999)), 1.0e-6f);
    EXPECT_LT(std::abs(buffer.getSample(1, 47999)), 1.0e-6f);
}

// With the same signal on both channels the crossover's low and high parts add back to an
// all-pass: the magnitude stays flat.
TEST(Utility, BassMonoSumsFlat)
{
    for (const float crossoverHz : {50.0f, 120.0f, 500.0f})
    {
        UtilityRig rig({{"bassMono", 1.0f}, {"bassMonoFreq", crossoverHz}});
        juce::AudioBuffer<float> buffer(2, 16384);
        buffer.clear();
        // 16384 silent samples, about 341 ms, let the crossover glide from its 120 Hz default to
        // the setting before the impulse.
        rig.run(buffer); // let the crossover glide from 120 Hz to its setting
        buffer.clear();
        buffer.setSample(0, 0, 1.0f);
        buffer.setSample(1, 0, 1.0f);
        // A unit impulse on both channels carries no side, so channel 0 holds the module's impulse
        // response.
        rig.run(buffer);
        std::vector<float> response(buffer.getReadPointer(0), buffer.getReadPointer(0) + 16384);
        // All nine points, which lie on both sides of each crossover, must be within 0.01 dB of 0
        // dB.
        for (const double hz : {20.0, 40.0, 80.0, 120.0, 250.0, 500.0, 1000.0, 5000.0, 15000.0})
            EXPECT_NEAR(cmz::test::magnitudeDbAt(response, hz, rate), 0.0, 0.01) << crossoverHz << " Hz, at " << hz;
    }
}

TEST(Utility, BassMonoFoldsTheLowSideAndKeepsTheHighSide)
{
    struct Case
    {
        bool audition;
        double hz;
        float expectedGainMin, expectedGainMax; // left rms / input rms, settled
    };
    const Case cases[] = {
        {false, 30.0, 0.0f, 0.05f},    // side below the crossover is cancelled
        {false, 2000.0, 0.99f, 1.01f}, // side above it stays
        {true, 2000.0, 0.0f, 0.01f},   // audition: only the (mono) lows
    };
    for (const auto& c : cases)
    {
        UtilityRig rig({{"bassMono", 1.0f}, {"bassMonoFreq", 120.0f}, {"bassMonoAudition", c.audition ? 1.0f : 0.0f}});
        auto buffer = sines(24000, c.hz, 0.5f, c.hz, -0.5f); // pure side
        rig.run(buffer);
        // Left RMS over samples 12000..23999 is divided by the RMS of a 0.5-amplitude sine, 0.5 /
        // sqrt(2) = 0.3536.
        const float gain = rms(buffer, 0, 12000) / (0.5f / std::sqrt(2.0f));
        EXPECT_GE(gain, c.expectedGainMin) << c.hz << " Hz, audition " << c.audition;
        EXPECT_LE(gain, c.expectedGainMax) << c.hz << " Hz, audition " << c.audition;
    }

    // Audition passes the mono lows.
    UtilityRig rig({{"bassMono", 1.0f}, {"bassMonoAudition", 1.0f}});
    auto buffer = sines(24000, 30.0, 0.5f, 30.0, 0.5f);
    rig.run(buffer);
    // Channels of the same sign make a pure mid at 30 Hz, below the default 120 Hz crossover;
    // audition must pass it within 2%.
    EXPECT_NEAR(rms(buffer, 0, 12000) / (0.5f / std::sqrt(2.0f)), 1.0f, 0.02f);
}

TEST(Utility, AuditionWithoutBassMonoChangesNothing)
{
    UtilityRig plain;
    // Audition on with bassMono off must match the defaults bit for bit.
    UtilityRig audition({{"bassMonoAudition", 1.0f}});
    auto a = cmz::test::noiseBuffer(2, 2048, 3, 0.5f);
    auto b = a;
    plain.run(a);
    audition.run(b);
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));
}

TEST(Utility, SmallCrossoverMovesDoNotRetune)
{
    UtilityRig steady({{"bassMono", 1.0f}, {"bassMonoFreq", 120.0f}});
    UtilityRig nudged({{"bassMono", 1.0f}, {"bassMonoFreq", 120.0f}});
    auto a = cmz::test::noiseBuffer(2, 8192, 9, 0.5f);
    auto b = a;
    steady.run(a);
    // A 0.4 Hz move after prepare must leave the output bit-identical, while the 1 Hz move below
    // must change it, so the retune threshold lies between the two.
    nudged.set({{"bassMonoFreq", 120.4f}});
    nudged.run(b);
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));

    UtilityRig moved({{"bassMono", 1.0f}, {"bassMonoFreq", 120.0f}});
    auto c = cmz::test::noiseBuffer(2, 8192, 9, 0.5f);
    moved.set({{"bassMonoFreq", 121.0f}});
    moved.run(c);
    // c holds the same seed-9 noise as a, so any difference comes from the move to 121 Hz.
    EXPECT_FALSE(cmz::test::bitIdentical(a, c));
}

TEST(Utility, BassMonoIsSkippedForBlocksLongerThanPrepared)
{
    UtilityRig rig({{"bassMono", 1.0f}}, rate, 64);
    auto input = sines(128, 30.0, 0.5f, 30.0, -0.5f);
    auto output = input;
    // One 128-sample piece meets a prepared maximum of 64. Bass mono would cancel this 30 Hz side,
    // yet the output must equal the input within 1e-6, so the stage is skipped for that block
    // while the other stages stay at their defaults.
    rig.run(output, 128);
    // The low side would be folded away; skipped, the block keeps it.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_NEAR(output.getSample(ch, i), input.getSample(ch, i), 1.0e-6f);
}

TEST(Utility, CrossoverServesAStereoBufferAfterAMonoPrepare)
{
    // Prepared for one channel, then fed stereo: the output must be finite, and the 30 Hz side
    // must fall below 0.02 RMS from 0.3536.
    UtilityRig rig({{"bassMono", 1.0f}}, rate, blockSize, 1);
    auto buffer = sines(24000, 30.0, 0.5f, 30.0, -0.5f);
    rig.run(buffer);
    EXPECT_TRUE(cmz::test::allFinite(buffer));
    EXPECT_LT(rms(buffer, 0, 12000), 0.02f); // the low side is folded away as in stereo
}

TEST(Utility, MonoBufferWritesOnlyItsChannelAndSkipsBassMono)
{
    UtilityRig rig({{"bassMono", 1.0f}, {"gain", -6.02f}});
    juce::AudioBuffer<float> mono(1, 4096);
    juce::Random random(4);
    cmz::test::fillNoise(mono, random, 0.5f);
    const auto input = mono;
    rig.run(mono);
    // Once the ramp has settled, the single channel must be exactly the input times 0.5012 within
    // 1e-6, so bass mono leaves it unchanged.
    for (int i = 2048; i < 4096; ++i)
        ASSERT_NEAR(mono.getSample(0, i), minusSixDb * input.getSample(0, i), 1.0e-6f);
}

TEST(Utility, NonFiniteInputDoesNotStayInTheFilters)
{
    UtilityRig rig({{"bassMono", 1.0f}, {"dc", 1.0f}});
    juce::AudioBuffer<float> buffer(2, 4 * blockSize);
    buffer.clear();
    buffer.setSample(0, 0, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample(1, 0, std::numeric_limits<float>::infinity());
    // NaN on the left and infinity on the right at sample 0, inside the first of four 512-sample
    // pieces.
    rig.run(buffer);
    // The block that met the bad sample may carry it; the ones after it are clean.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE(cmz::test::allFinite(buffer.getReadPointer(ch) + blockSize, 3 * blockSize)) << ch;
}

// The hidden parameter tree is built from this layout: IDs, order, names and defaults are fixed.
TEST(Utility, ParameterLayout)
{
    struct Row
    {
        const char* suffix;
        juce::String name;
        float defaultValue;
    };
    const Row rows[] = {
        {"phaseL", "Phase L", 0.0f},
        {"phaseR", "Phase R", 0.0f},
        {"channelMode", "Channel Mode", 0.0f},
        {"width", "Width", 100.0f},
        {"midSideMode", "Mid/Side Mode", 0.0f},
        {"midSide", "Mid/Side", 0.0f},
        {"mono", "Mono", 0.0f},
        {"bassMono", "Bass Mono", 0.0f},
        {"bassMonoFreq", "Bass Mono Freq", 120.0f},
        {"bassMonoAudition", "Bass Mono Audition", 0.0f},
        {"gain", "Gain", 0.0f},
        {"balance", "Balance", 0.0f},
        {"mute", "Mute", 0.0f},
        {"dc", "DC", 0.0f},
    };
    ParameterTreeHost host{layoutOf<Utility>("u_")};
    const auto& parameters = host.getParameters();
    // The count must match exactly, so an added, removed or reordered parameter fails here or in
    // the row checks below.
    ASSERT_EQ(parameters.size(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), "u_" + juce::String(rows[i].suffix));
        EXPECT_EQ(p->getName(100), rows[i].name) << rows[i].suffix;
        // The default is read normalised and converted back to plain units before the comparison.
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), rows[i].defaultValue, 1.0e-3f) << rows[i].suffix;
        // Every parameter must carry version hint 1.
        EXPECT_EQ(p->getVersionHint(), 1);
    }
}

// Held to output recorded from the stereo stage as first written (polarity sample by sample), so a faster path for
// settings at rest keeps the numbers.
TEST(Utility, PolarityAtRestMatchesItsRecordedOutput)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> settings;
        std::vector<float> recorded;
    };
    const Case cases[] = {
        {"left inverted, wider, quieter",
         {{"phaseL", 1.0f}, {"width", 150.0f}, {"gain", -1.0f}},
         {0.768198609f,  -0.469688714f, -0.411741316f,  0.649781704f,   0.0236203484f,   0.00961651281f,
          0.121471956f,  0.0647755191f, -0.0498278812f, 0.00525804609f, 0.0416082218f,   -0.0363713875f,
          0.130774155f,  0.67746383f,   -0.744923532f,  -0.213770971f,  0.0634980053f,   0.0362088941f,
          -0.116708435f, 0.0881809592f, 0.0482969023f,  -0.0138733564f, -0.00622739922f, 0.00965014193f}},
        {"both inverted, balanced left",
         {{"phaseL", 1.0f}, {"phaseR", 1.0f}, {"balance", -30.0f}},
         {0.596987247f,   0.230438277f,   -0.32342428f,  -0.303088039f,    0.0168720037f,  -0.0194300078f,
          0.111692227f,   -0.0303915106f, -0.028249003f, -0.000349635666f, 0.0300139412f,  0.0221218839f,
          0.110481419f,   -0.331270069f,  -0.588138103f, 0.0998097956f,    0.0587930828f,  -0.0324240327f,
          -0.0969057232f, -0.0523939468f, 0.0494664907f, -0.000781899027f, 0.00146568567f, -0.000503414543f}},
        {"right inverted",
         {{"phaseR", 1.0f}},
         {-0.596987247f, 0.329197526f,   0.32342428f,    -0.432982892f,    -0.0168720037f,  -0.0277571529f,
          -0.111692227f, -0.0434164405f, 0.028249003f,   -0.000499479473f, -0.0300139412f,  0.0316026881f,
          -0.110481419f, -0.473242939f,  0.588138103f,   0.142585412f,     -0.0587930828f,  -0.0463200435f,
          0.0969057232f, -0.074848488f,  -0.0494664907f, -0.00111699849f,  -0.00146568567f, -0.000719163567f}},
    };
    for (const auto& c : cases)
    {
        UtilityRig rig(c.settings);
        float rms = 0.0f;
        // The lambda sends the buffer that ReferenceOutput::run hands it straight through the
        // rig's Utility, without processInPieces; an RMS comes back through the last argument.
        const auto picked = cmz::test::ReferenceOutput::run(
            0.7f, [&](juce::AudioBuffer<float>& b) { rig.utility.process(b); }, &rms);
        // differenceDb relates the picked samples to the recorded ones against that RMS, and the
        // result must be below -100 dB for each case.
        EXPECT_LT(cmz::test::ReferenceOutput::differenceDb(picked, c.recorded, rms), -100.0) << c.name;
    }
}
} // namespace WUMP_UNIT_ID
