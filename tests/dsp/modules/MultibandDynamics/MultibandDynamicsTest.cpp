/*
 * Tests MultibandDynamics through a Rig that adds its parameter layout under the mbd. prefix,
 * binds the module to that tree and prepares it, so every setting goes through the host by
 * parameter id. Checks cover the layout and its defaults, latency at each internal rate, the
 * all-pass sum at zero amount, band enable and solo routing, and the static gain laws against the
 * saturator curve. They also cover lookahead, release timing, and state handling across mono,
 * extra-channel, oversampled and long blocks. Output is judged by RMS or single-sample level, by
 * magnitude at chosen frequencies, by exact comparison with a second rig, and against samples
 * recorded from the module.
 */
#include "dsp/modules/MultibandDynamics/MultibandDynamics.h"

#include "dsp/ModuleContract.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"
#include "support/ReferenceOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace WUMP_UNIT_ID
{

namespace
{
using cmz::dsp::MultibandDynamics;
using cmz::test::bitIdentical;

const juce::String prefix = "mbd.";
constexpr float pi = 3.14159265358979f;

// A module bound to its own tree, prepared as asked.
struct Rig
{
    // oversample2x is written before prepare, as the latency test also does. The layout is moved
    // into the host, which owns the tree the module binds to.
    explicit Rig(double rate = 48000.0, bool oversample = false, int blockSize = 512, int channels = 2)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        MultibandDynamics::addParameters(layout, prefix);
        host = std::make_unique<ParameterTreeHost>(std::move(layout));
        module.bindParameters(host->tree(), prefix);
        module.oversample2x = oversample;
        spec = {rate, static_cast<juce::uint32>(blockSize), static_cast<juce::uint32>(channels)};
        module.prepare(spec);
    }

    // Sets a parameter by plain value under the prefix; the assertion fails the test, naming the
    // id, when the host rejects the id or value.
    void set(const juce::String& id, float value) { ASSERT_TRUE(host->setPlainValue(prefix + id, value)) << id; }

    void setBands(const juce::String& suffix, float value)
    {
        for (const char* band : {"low_", "mid_", "high_"})
            set(juce::String(band) + suffix, value);
    }

    // Every gain law off, all gains 0 dB: each band is only delayed and softly saturated.
    void makeNeutral()
    {
        setBands("belowRatio", 1.0f);
        setBands("aboveRatio", 1.0f);
        setBands("inputDb", 0.0f);
        setBands("outputDb", 0.0f);
        set("output", 0.0f);
    }

    void process(juce::AudioBuffer<float>& buffer, int blockSize = 512)
    {
        cmz::test::processInPieces(module, buffer, blockSize);
    }

    // Sends a unit impulse into both channels at once and keeps only the left output. length must
    // cover the latency and the filter tails for the magnitude checks.
    std::vector<float> impulseResponse(int length)
    {
        juce::AudioBuffer<float> buffer(2, length);
        buffer.clear();
        buffer.setSample(0, 0, 1.0f);
        buffer.setSample(1, 0, 1.0f);
        process(buffer);
        return {buffer.getReadPointer(0), buffer.getReadPointer(0) + length};
    }

    std::unique_ptr<ParameterTreeHost> host;
    MultibandDynamics module;
    juce::dsp::ProcessSpec spec{};
};

juce::AudioBuffer<float> sine(int channels, int samples, float amplitude, float hz, double rate = 48000.0)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    // Every channel gets the same sine, so left and right see identical input.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, amplitude * std::sin(2.0f * pi * hz * static_cast<float>(i / rate)));
    return buffer;
}

juce::AudioBuffer<float> constant(int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
    return buffer;
}

float rmsDb(const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    // The -300 dB floor keeps silent stretches finite, so a gain difference in the switch test
    // stays a number rather than minus infinity.
    return juce::Decibels::gainToDecibels(buffer.getRMSLevel(channel, start, length), -300.0f);
}

float saturate(float x)
{
    // This is the curve the tests expect each band's saturator to follow. It stays near x for
    // small input and approaches 1 / 2.3 for large input. At x = 1 it gives 1 / sqrt(6.29), about
    // 0.399; at 0.01 it loses only about 0.002 dB.
    return x / std::sqrt(1.0f + 2.3f * 2.3f * x * x);
}
} // namespace

namespace
{
// Peak and RMS detection with both gain laws at work in every band (blocks shorter and longer than the lookahead).
std::vector<ChannelsApartCase> multibandChannelsApart()
{
    std::vector<ChannelsApartCase> cases;
    for (const float detection : {0.0f, 1.0f})
    {
        // Each case fixes detection, amount 70 and a 4 dB mid input gain. It then gives every band
        // a below law at -40 dB, 3:1 and an above law at -20 dB, 6:1.
        ChannelsApartCase c{{{"detection", detection}, {"amount", 70}, {"mid_inputDb", 4}}, {{"amount", 40}}, {}};
        for (const char* band : {"low_", "mid_", "high_"})
            for (const auto& [name, value] : {std::pair<const char*, float>{"belowThr", -40},
                                              {"belowRatio", 3},
                                              {"aboveThr", -20},
                                              {"aboveRatio", 6}})
                c.settings.push_back({std::string(band) + name, value});
        cases.push_back(c);
    }
    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(MultibandDynamics, ModuleContract,
                         ::testing::Values(withChannelsApart(
                             boundModuleCase<MultibandDynamics>("MultibandDynamics", 66), multibandChannelsApart())),
                         moduleContractName);

TEST(MultibandDynamics, LayoutHasFortyParametersWithTheirDefaults)
{
    Rig rig;
    // 40 parameters in all. A sample of them is checked against its default within 1e-3, and
    // getName(100) returns the parameter's name allowing up to 100 characters.
    EXPECT_EQ(rig.host->getParameters().size(), 40);

    const std::map<juce::String, float> expected = {
        {"output", 0.0f},
        {"time", 100.0f},
        {"amount", 100.0f},
        {"detection", 1.0f},
        {"softKnee", 1.0f},
        {"crossLow", 88.3f},
        {"crossHigh", 2500.0f},
        {"scEnable", 0.0f},
        {"scMix", 100.0f},
        {"scGain", 0.0f},
        {"low_enable", 1.0f},
        {"mid_solo", 0.0f},
        {"low_inputDb", 5.2f},
        {"mid_belowThr", -41.8f},
        {"high_belowRatio", 4.17f},
        {"mid_aboveThr", -30.2f},
        {"high_aboveRatio", 1000.0f},
        {"low_attack", 47.8f},
        {"high_release", 132.0f},
        {"mid_outputDb", 5.7f},
    };
    for (const auto& [suffix, value] : expected)
    {
        auto* raw = rig.host->tree().getRawParameterValue(prefix + suffix);
        ASSERT_NE(raw, nullptr) << suffix;
        EXPECT_NEAR(raw->load(), value, 1.0e-3f) << suffix;
    }

    auto* enable = rig.host->tree().getParameter(prefix + "high_enable");
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->getName(100), "High Activator");
    EXPECT_EQ(rig.host->tree().getParameter(prefix + "detection")->getName(100), "RMS");
}

struct LatencyCase
{
    double rate;
    bool oversample;
    int expected;
};

class MultibandDynamicsLatency : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P(MultibandDynamicsLatency, LookaheadIsCountedAtTheInternalRate)
{
    const auto param = GetParam();
    MultibandDynamics module;
    module.oversample2x = param.oversample;
    module.prepare({param.rate, 512, 2});
    // Each expected count equals 1.5 ms at the internal rate: 44100 × 0.0015 = 66.15 becomes 66,
    // and 48 kHz gives 72. Oversampling doubles the rate first, so oversampled 44.1 kHz counts
    // 132. A zero or negative rate is counted as 44.1 kHz.
    EXPECT_EQ(module.getLatencySamples(), param.expected);
}

INSTANTIATE_TEST_SUITE_P(Rates, MultibandDynamicsLatency,
                         ::testing::Values(LatencyCase{44100.0, false, 66}, LatencyCase{48000.0, false, 72},
                                           LatencyCase{88200.0, false, 132}, LatencyCase{96000.0, false, 144},
                                           LatencyCase{44100.0, true, 132}, LatencyCase{48000.0, true, 144},
                                           LatencyCase{0.0, false, 66}, LatencyCase{-48000.0, true, 132}));

class MultibandDynamicsAmountZero : public ::testing::TestWithParam<int>
{
};

TEST_P(MultibandDynamicsAmountZero, OutputIsTheDelayedAllPassSumWhateverTheBandSettings)
{
    Rig rig;
    juce::Random random(GetParam());
    if (GetParam() != 0)
        rig.host->randomiseParameters(random);
    rig.set("amount", 0.0f);
    rig.set("output", 0.0f);

    // With amount at 0 the output must be exactly zero for the first 72 samples, the 48 kHz
    // latency, and must start at sample 72.
    const auto response = rig.impulseResponse(16384);
    for (int i = 0; i < 72; ++i)
        ASSERT_EQ(response[static_cast<size_t>(i)], 0.0f) << "sample " << i;
    EXPECT_NE(response[72], 0.0f);

    // Flat within 0.01 dB across the audio range; the list includes the default splits of 88.3 and
    // 2500 Hz.
    for (const double hz : {20.0, 55.0, 88.3, 150.0, 440.0, 1000.0, 2500.0, 6000.0, 12000.0, 20000.0})
        EXPECT_NEAR(cmz::test::magnitudeDbAt(response, hz, 48000.0), 0.0, 0.01) << hz << " Hz";
}

// Seed 0 keeps the layout defaults; the others randomise every parameter before amount and output are set.
INSTANTIATE_TEST_SUITE_P(Settings, MultibandDynamicsAmountZero, ::testing::Values(0, 1, 2, 3));

TEST(MultibandDynamics, AmountZeroFollowsTheOutputGain)
{
    Rig rig;
    rig.set("amount", 0.0f);
    // At amount 0 the output gain still acts, so the whole response must sit 6 dB up.
    rig.set("output", 6.0f);
    const auto response = rig.impulseResponse(16384);
    for (const double hz : {40.0, 1000.0, 15000.0})
        EXPECT_NEAR(cmz::test::magnitudeDbAt(response, hz, 48000.0), 6.0, 0.01) << hz << " Hz";
}

TEST(MultibandDynamics, SplitsBeyondNyquistAreHeldInsideTheBand)
{
    // At 22.05 kHz both splits ask for more than half the rate; the sum must stay a usable all-pass.
    Rig rig(22050.0);
    rig.set("amount", 0.0f);
    rig.set("output", 0.0f);
    // The Nyquist frequency at 22.05 kHz is 11025 Hz, below both requested splits.
    rig.set("crossLow", 15000.0f);
    rig.set("crossHigh", 20000.0f);
    const auto response = rig.impulseResponse(8192);
    EXPECT_TRUE(cmz::test::allFinite(response.data(), static_cast<int>(response.size())));
    for (const double hz : {100.0, 5000.0, 10000.0})
        EXPECT_NEAR(cmz::test::magnitudeDbAt(response, hz, 22050.0), 0.0, 0.01) << hz << " Hz";
}

TEST(MultibandDynamics, UnboundInstanceIsSilent)
{
    // Unbound: every band switch reads off and the amount is full, so nothing reaches the output.
    MultibandDynamics module;
    module.prepare({48000.0, 512, 2});
    auto buffer = cmz::test::noiseBuffer(2, 4096, 4, 0.5f);
    module.process(buffer);
    EXPECT_EQ(cmz::test::peakOf(buffer), 0.0f);
}

// For each band (low, mid, high): its enable and solo switches, and whether a tone in that band
// should reach the output.
struct SwitchCase
{
    const char* name;
    bool enable[3];
    bool solo[3];
    bool heard[3];
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class MultibandDynamicsSwitches : public ::testing::TestWithParam<SwitchCase>
{
};

TEST_P(MultibandDynamicsSwitches, EnableAndSoloPickTheBandsThatReachTheOutput)
{
    const auto param = GetParam();
    const char* const bands[] = {"low_", "mid_", "high_"};
    const float tones[] = {25.0f, 700.0f, 18000.0f}; // one tone well inside each band

    for (int tone = 0; tone < 3; ++tone)
    {
        Rig rig;
        rig.makeNeutral();
        // Splits at 100 and 5000 Hz define the three bands the tones are placed in.
        rig.set("crossLow", 100.0f);
        rig.set("crossHigh", 5000.0f);
        for (int b = 0; b < 3; ++b)
        {
            rig.set(juce::String(bands[b]) + "enable", param.enable[b] ? 1.0f : 0.0f);
            rig.set(juce::String(bands[b]) + "solo", param.solo[b] ? 1.0f : 0.0f);
        }

        const int n = 19200;
        // Amplitude 0.01 keeps the saturator's loss near 0.002 dB, well inside the 0.1 dB
        // allowance, so a heard band reads as 0 dB.
        auto in = sine(2, n, 0.01f, tones[tone]);
        auto out = in;
        rig.process(out);
        // RMS is compared over the second half, after 0.2 s, so the filters and followers have
        // settled. An unheard band must be at least 20 dB down.
        const float gainDb = rmsDb(out, 0, n / 2, n / 2) - rmsDb(in, 0, n / 2, n / 2);
        if (param.heard[tone])
            EXPECT_NEAR(gainDb, 0.0f, 0.1f) << param.name << ", tone " << tones[tone];
        else
            EXPECT_LT(gainDb, -20.0f) << param.name << ", tone " << tones[tone];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, MultibandDynamicsSwitches,
    ::testing::Values(SwitchCase{"all", {true, true, true}, {false, false, false}, {true, true, true}},
                      SwitchCase{"lowOnly", {true, false, false}, {false, false, false}, {true, false, false}},
                      SwitchCase{"midSolo", {true, true, true}, {false, true, false}, {false, true, false}},
                      // A solo wins over a band's own switch, and silences enabled bands.
                      SwitchCase{"soloDisabledHigh", {true, true, false}, {false, false, true}, {false, false, true}},
                      SwitchCase{"lowAndHighSolo", {false, false, false}, {true, false, true}, {true, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MultibandDynamics, NoBandSwitchedOnGivesSilence)
{
    Rig rig;
    // With every enable off and no solo, the output must be exactly zero.
    rig.setBands("enable", 0.0f);
    auto buffer = cmz::test::noiseBuffer(2, 4096, 12, 0.5f);
    rig.process(buffer);
    EXPECT_EQ(cmz::test::peakOf(buffer), 0.0f);
}

struct LawCase
{
    const char* name;
    std::map<juce::String, float> settings; // low band and module parameters
    float expectedGainDb;                   // before the saturator, relative to the -40 dBFS input
};

void PrintTo(const LawCase& c, std::ostream* os)
{
    *os << c.name;
}

class MultibandDynamicsGainLaw : public ::testing::TestWithParam<LawCase>
{
};

TEST_P(MultibandDynamicsGainLaw, SteadyLevelGetsTheLawsStaticGain)
{
    // A constant level sits entirely in the low band, with no ripple for the detector to follow.
    Rig rig;
    rig.makeNeutral();
    rig.set("mid_enable", 0.0f);
    rig.set("high_enable", 0.0f);
    // Hard knee, 1 ms attack and 10 ms release let the low band's follower settle on the constant
    // level long before the end of the 24000 samples.
    rig.set("softKnee", 0.0f);
    rig.set("low_attack", 1.0f);
    rig.set("low_release", 10.0f);
    for (const auto& [id, value] : GetParam().settings)
        rig.set(id, value);

    const float level = 0.01f;
    auto buffer = constant(2, 24000, level);
    rig.process(buffer);

    // The law's gain is applied before the saturator, so the expected sample is saturate(0.01 ×
    // gain). The last sample, half a second in, is taken as settled.
    const float expected = saturate(level * juce::Decibels::decibelsToGain(GetParam().expectedGainDb));
    const float outDb = juce::Decibels::gainToDecibels(buffer.getSample(0, 23999));
    EXPECT_NEAR(outDb, juce::Decibels::gainToDecibels(expected), 0.01f);
    // Both channels carry the same input and must end on the same sample.
    EXPECT_EQ(buffer.getSample(0, 23999), buffer.getSample(1, 23999));
}

INSTANTIATE_TEST_SUITE_P(
    Laws, MultibandDynamicsGainLaw,
    ::testing::Values(
        LawCase{"neutral", {}, 0.0f},
        LawCase{"downwardCompressionRms", {{"low_aboveThr", -50.0f}, {"low_aboveRatio", 4.0f}}, -7.5f},
        LawCase{"downwardCompressionPeak",
                {{"detection", 0.0f}, {"low_aboveThr", -50.0f}, {"low_aboveRatio", 4.0f}},
                -7.5f},
        LawCase{"upwardExpansion", {{"low_aboveThr", -50.0f}, {"low_aboveRatio", 0.5f}}, 5.0f},
        LawCase{"upwardCompression", {{"low_belowThr", -30.0f}, {"low_belowRatio", 2.0f}}, 5.0f},
        LawCase{"downwardExpansion", {{"low_belowThr", -30.0f}, {"low_belowRatio", 0.5f}}, -5.0f},
        LawCase{"belowThresholdDoesNothingAbove", {{"low_belowThr", -50.0f}, {"low_belowRatio", 4.0f}}, 0.0f},
        LawCase{
            "bothLawsCancel",
            {{"low_aboveThr", -45.0f}, {"low_aboveRatio", 2.0f}, {"low_belowThr", -35.0f}, {"low_belowRatio", 2.0f}},
            0.0f},
        // Soft knee of 6 dB: at the threshold (0.75 x 9/12), inside (1 dB over: 16/12) and at its edge.
        LawCase{"kneeAtThreshold", {{"softKnee", 1.0f}, {"low_aboveThr", -40.0f}, {"low_aboveRatio", 4.0f}}, -0.5625f},
        LawCase{"kneeInside", {{"softKnee", 1.0f}, {"low_aboveThr", -41.0f}, {"low_aboveRatio", 4.0f}}, -1.0f},
        LawCase{"kneeEdge", {{"softKnee", 1.0f}, {"low_aboveThr", -43.0f}, {"low_aboveRatio", 4.0f}}, -2.25f},
        // Input gain raises the measured level too: 6 dB in, 16 dB over, 12 dB off.
        LawCase{"inputGain", {{"low_inputDb", 6.0f}, {"low_aboveThr", -50.0f}, {"low_aboveRatio", 4.0f}}, -6.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MultibandDynamics, BandAndModuleOutputGainsFollowTheSaturator)
{
    Rig rig;
    rig.makeNeutral();
    rig.set("mid_enable", 0.0f);
    rig.set("high_enable", 0.0f);
    rig.set("low_outputDb", -2.0f);
    rig.set("output", 3.0f);
    auto buffer = constant(2, 24000, 0.5f);
    rig.process(buffer);
    // The band's -2 dB and the module's +3 dB make +1 dB after the saturator: saturate(0.5), about
    // 0.328, times 10^(1/20).
    const float expected = saturate(0.5f) * juce::Decibels::decibelsToGain(1.0f);
    EXPECT_NEAR(buffer.getSample(0, 23999), expected, 1.0e-4f);
}

TEST(MultibandDynamics, FullScaleNeutralBandSitsAtTheSaturatorKnee)
{
    Rig rig;
    rig.makeNeutral();
    rig.set("mid_enable", 0.0f);
    rig.set("high_enable", 0.0f);
    auto buffer = constant(2, 24000, 1.0f);
    rig.process(buffer);
    // This is saturate(1), about 0.399: a neutral band at full scale loses about 8 dB to the
    // saturator alone.
    EXPECT_NEAR(buffer.getSample(0, 23999), 1.0f / std::sqrt(1.0f + 2.3f * 2.3f), 1.0e-4f);
}

TEST(MultibandDynamics, HighSplitBelowLowSplitSitsJustAboveIt)
{
    const auto run = [](float crossHigh)
    {
        Rig rig;
        rig.makeNeutral();
        rig.set("crossLow", 1000.0f);
        rig.set("crossHigh", crossHigh);
        rig.set("mid_solo", 1.0f);
        auto buffer = cmz::test::noiseBuffer(2, 8192, 21, 0.1f);
        rig.process(buffer);
        return buffer;
    };
    // With the mid band soloed, the output is the band between the splits. A high split of 500 Hz
    // under the 1 kHz low split must behave within 1e-5 like 1050 Hz, 5% above it, and differ
    // clearly from 2000 Hz.
    const auto swapped = run(500.0f);
    const auto explicitSplit = run(1050.0f);
    const auto wider = run(2000.0f);

    float largestDifference = 0.0f, widerDifference = 0.0f;
    for (int i = 0; i < 8192; ++i)
    {
        largestDifference =
            std::max(largestDifference, std::abs(swapped.getSample(0, i) - explicitSplit.getSample(0, i)));
        widerDifference = std::max(widerDifference, std::abs(swapped.getSample(0, i) - wider.getSample(0, i)));
    }
    EXPECT_LT(largestDifference, 1.0e-5f);
    EXPECT_GT(widerDifference, 1.0e-2f);
}

TEST(MultibandDynamics, LevelIsMeasuredAheadOfTheAudio)
{
    // A step up from silence into a hard 1000:1 limit at -40 dBFS: the detector has seen the step a lookahead
    // earlier, so the delayed step leaves already turned down. A high low split lets the step through at once,
    // faster than the detector's attack.
    Rig rig;
    rig.makeNeutral();
    rig.set("crossLow", 15000.0f);
    rig.set("crossHigh", 20000.0f);
    rig.set("mid_enable", 0.0f);
    rig.set("high_enable", 0.0f);
    rig.set("softKnee", 0.0f);
    rig.set("detection", 0.0f);
    rig.set("low_aboveThr", -40.0f);
    rig.set("low_aboveRatio", 1000.0f);
    rig.set("low_attack", 1.0f);
    rig.set("low_release", 100.0f);

    juce::AudioBuffer<float> buffer(2, 9600);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 9600; ++i)
            buffer.setSample(c, i, i < 2000 ? 0.0f : 0.1f);
    rig.process(buffer);

    // A 20 dB step over the -40 threshold at 1000:1 must settle within 0.1 dB of -40 dBFS. Nothing
    // after the step may exceed 1.5 times that settled level.
    const float settled = std::abs(buffer.getSample(0, 9599));
    EXPECT_NEAR(juce::Decibels::gainToDecibels(settled), -40.0f, 0.1f);
    float peak = 0.0f;
    for (int i = 2000; i < 9600; ++i)
        peak = std::max(peak, std::abs(buffer.getSample(0, i)));
    EXPECT_LT(peak, 1.5f * settled);
}

TEST(MultibandDynamics, MonoBufferLeavesTheRightChannelStateAlone)
{
    // After a mono block, a stereo block's right channel comes out as if the module had never run.
    Rig a, b;
    for (auto* rig : {&a, &b})
        rig->set("low_release", 3000.0f);

    auto mono = cmz::test::noiseBuffer(1, 2048, 30, 0.5f);
    a.process(mono);

    auto stereoA = cmz::test::noiseBuffer(2, 2048, 31, 0.5f);
    auto stereoB = stereoA;
    a.process(stereoA);
    b.process(stereoB);
    EXPECT_EQ(std::memcmp(stereoA.getReadPointer(1), stereoB.getReadPointer(1), sizeof(float) * 2048), 0);
    EXPECT_NE(std::memcmp(stereoA.getReadPointer(0), stereoB.getReadPointer(0), sizeof(float) * 2048), 0);
}

class MultibandDynamicsBlocking : public ::testing::TestWithParam<bool>
{
};

TEST_P(MultibandDynamicsBlocking, LongBlocksGiveTheSameOutputAsPreparedSizedOnes)
{
    // Prepared for 256 samples; a 3000-sample block must work in pieces and match blocks of 250.
    Rig whole(48000.0, GetParam(), 256), pieces(48000.0, GetParam(), 256);
    auto a = cmz::test::noiseBuffer(2, 3000, 40, 0.5f);
    auto b = a;
    whole.process(a, 3000);
    pieces.process(b, 250);
    EXPECT_TRUE(bitIdentical(a, b));
    EXPECT_TRUE(cmz::test::allFinite(a));
    EXPECT_GT(cmz::test::peakOf(a), 0.01f);
}

TEST_P(MultibandDynamicsBlocking, ExtraChannelsBeyondThePreparedCountAreLeftAlone)
{
    // Both rigs are prepared for two channels. The four-channel buffer's first two channels must
    // match the two-channel rig, and the other two must come back unchanged.
    Rig four(48000.0, GetParam(), 256, 2), two(48000.0, GetParam(), 256, 2);
    auto a = cmz::test::noiseBuffer(4, 1024, 50, 0.5f);
    const auto original = a;
    juce::AudioBuffer<float> b(2, 1024);
    for (int c = 0; c < 2; ++c)
        b.copyFrom(c, 0, a, c, 0, 1024);
    four.process(a, 1024);
    two.process(b, 1024);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * 1024), 0);
    for (int c = 2; c < 4; ++c)
        EXPECT_EQ(std::memcmp(a.getReadPointer(c), original.getReadPointer(c), sizeof(float) * 1024), 0);
}

INSTANTIATE_TEST_SUITE_P(Oversampling, MultibandDynamicsBlocking, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "on" : "off"; });

TEST(MultibandDynamics, OversampledAmountZeroStaysFlatInTheAudioBand)
{
    // Oversampled, the zero-amount response must stay within 0.05 dB up to 16 kHz.
    Rig rig(48000.0, true);
    rig.set("amount", 0.0f);
    rig.set("output", 0.0f);
    const auto response = rig.impulseResponse(16384);
    for (const double hz : {30.0, 250.0, 1000.0, 5000.0, 12000.0, 16000.0})
        EXPECT_NEAR(cmz::test::magnitudeDbAt(response, hz, 48000.0), 0.0, 0.05) << hz << " Hz";
}

TEST(MultibandDynamics, ProcessingBeforePrepareLeavesTheBufferAlone)
{
    MultibandDynamics module;
    auto buffer = cmz::test::noiseBuffer(2, 4096, 60, 0.5f);
    const auto original = buffer;
    module.process(buffer);
    // Without prepare, process must return the buffer bit for bit.
    EXPECT_TRUE(bitIdentical(buffer, original));
}

TEST(MultibandDynamics, SidechainBufferIsIgnored)
{
    Rig a, b;
    auto x = cmz::test::noiseBuffer(2, 2048, 70, 0.5f);
    auto y = x;
    auto sidechain = cmz::test::noiseBuffer(2, 2048, 71, 0.5f);
    // The sidechain buffer must change nothing compared with a plain process call on the same
    // input.
    a.module.processWithSidechain(x, &sidechain);
    b.module.process(y);
    EXPECT_TRUE(bitIdentical(x, y));
}

TEST(MultibandDynamics, SilenceInSilenceOut)
{
    Rig rig;
    juce::AudioBuffer<float> buffer(2, 8192);
    buffer.clear();
    rig.process(buffer);
    EXPECT_EQ(cmz::test::peakOf(buffer), 0.0f);
}

TEST(MultibandDynamics, ResetClearsEverySignalState)
{
    Rig used, fresh;
    auto warmUp = cmz::test::noiseBuffer(2, 4096, 80, 0.5f);
    used.process(warmUp);
    // reset must leave no trace of the warm-up noise, so the used rig then matches a fresh one bit
    // for bit.
    used.module.reset();

    auto a = cmz::test::noiseBuffer(2, 4096, 81, 0.5f);
    auto b = a;
    used.process(a);
    fresh.process(b);
    EXPECT_TRUE(bitIdentical(a, b));
}

TEST(MultibandDynamics, RecoversOnceBrokenSamplesHavePassed)
{
    Rig rig;
    auto broken = cmz::test::noiseBuffer(2, 512, 90, 0.5f);
    broken.setSample(0, 100, std::numeric_limits<float>::quiet_NaN());
    broken.setSample(1, 300, std::numeric_limits<float>::infinity());
    rig.process(broken);

    // The lookahead still holds the broken samples for one latency; after that everything is finite again.
    auto later = cmz::test::noiseBuffer(2, 4096, 91, 0.5f);
    rig.process(later);
    for (int c = 0; c < 2; ++c)
        for (int i = 72; i < later.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(later.getSample(c, i))) << "channel " << c << ", sample " << i;
}

struct MbdReleaseCase
{
    float releaseMs;
    float time;
    // For example, 100 ms at time 100 gives 43.43 ms, and halving time to 50 halves it to 21.715
    // ms.
    float expectedTauMs; // release x time / 100 x 0.4343
};

class MultibandDynamicsRelease : public ::testing::TestWithParam<MbdReleaseCase>
{
};

TEST_P(MultibandDynamicsRelease, FollowerReleaseScalesWithTime)
{
    // A peak-detected limiter (1000:1 from -60 dBFS) after a step down from 0.1 to 0.001: its gain mirrors the
    // follower, which decays towards the new level with the release time constant.
    const auto param = GetParam();
    Rig rig;
    rig.makeNeutral();
    rig.set("mid_enable", 0.0f);
    rig.set("high_enable", 0.0f);
    rig.set("crossLow", 2000.0f);
    rig.set("softKnee", 0.0f);
    rig.set("detection", 0.0f);
    rig.set("low_aboveThr", -60.0f);
    rig.set("low_aboveRatio", 1000.0f);
    rig.set("low_attack", 0.1f);
    rig.set("low_release", param.releaseMs);
    rig.set("time", param.time);

    const int stepAt = 4800;
    // The time constant in samples at 48 per millisecond: 43.43 ms gives 2085.
    const int tau = static_cast<int>(std::lround(param.expectedTauMs * 48.0f));
    // t1 is 10 ms after the step, and t2 one time constant later, where the remaining decay must
    // be e^-1 of its value at t1 within 0.02.
    const int t1 = stepAt + 480;
    const int t2 = t1 + tau;
    auto buffer = constant(2, t2 + 100, 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int i = stepAt; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, 0.001f);
    rig.process(buffer);

    // Output sample i carries the input from a lookahead earlier and the level measured at i.
    const auto followerAt = [&buffer](int i)
    {
        // At 1000:1 the gain is -0.999 times the dB over -60. Dividing the gain by 0.999 and
        // subtracting it from -60 recovers the measured level, and removing the new 0.001 level
        // leaves the part still decaying.
        const float gainDb = juce::Decibels::gainToDecibels(buffer.getSample(0, i) / 0.001f);
        const float levelDb = -60.0f - gainDb / 0.999f;
        return juce::Decibels::decibelsToGain(levelDb) - 0.001f;
    };
    EXPECT_NEAR(followerAt(t2) / followerAt(t1), std::exp(-1.0f), 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Times, MultibandDynamicsRelease,
                         ::testing::Values(MbdReleaseCase{100.0f, 100.0f, 43.43f},
                                           MbdReleaseCase{100.0f, 50.0f, 21.715f},
                                           MbdReleaseCase{300.0f, 200.0f, 260.58f}));

namespace
{
struct MbdReferenceCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    std::vector<float> recorded;
};
} // namespace

// Output samples recorded from the module, which its faster forms must give bit for bit: both laws on every band,
// one law flat with a dry share, peak detection with a band switched off and one ungained.
TEST(MultibandDynamics, OutputMatchesRecordedSamples)
{
    const MbdReferenceCase cases[] = {
        {"layout defaults", {}, {-0.0385064557f, 0.0158300288f,   0.0834553838f, -0.0836586952f, -0.299863398f,
                                 -0.103115365f,  0.0371051542f,   0.11076498f,   0.038837336f,   0.0465300456f,
                                 0.0253833942f,  -0.013313327f,   0.0258399993f, 0.0778277591f,  -0.0136182494f,
                                 -0.0610218793f, -0.00275453366f, 0.186222106f,  0.133326203f,   0.0640676394f,
                                 -0.024674058f,  -0.00658795238f, 0.0105401324f, -0.00451234356f}},
        {"upper law flat, part wet",
         {{"low_aboveRatio", 1.0f}, {"mid_aboveRatio", 1.0f}, {"high_aboveRatio", 1.0f}, {"amount", 78.7f}},
         {-0.175594702f, 0.063855283f, 0.501410186f,   -0.377318293f, -1.72445905f,   -0.572074115f,
          0.379168093f,  0.618193984f, 0.365293294f,   0.183087617f,  0.00698075723f, -0.0377101488f,
          0.191930771f,  0.43165046f,  -0.0551444553f, -0.411793411f, 0.0211334415f,  1.03737915f,
          0.979756474f,  0.37406981f,  -0.121279843f,  -0.080437012f, 0.0363085493f,  0.0304577444f}},
        {"peak, mid off, high ungained",
         {{"detection", 0.0f},
          {"mid_enable", 0.0f},
          {"high_aboveRatio", 1.0f},
          {"high_belowRatio", 1.0f},
          {"low_belowRatio", 0.5f},
          {"amount", 40.0f}},
         {-0.0863664597f, 0.0279291365f, 0.164025411f,   -0.124302268f,    -0.620433807f,  -0.146013796f,
          0.0788749605f,  0.181543052f,  0.047108978f,   0.0907998234f,    0.0683688819f,  -0.0331370197f,
          0.059287101f,   0.145582438f,  -0.0251788348f, -0.0747508481f,   -0.0504133925f, 0.281169295f,
          0.235639304f,   0.0860291421f, -0.071165137f,  -0.000784182921f, 0.028859131f,   -0.0228410959f}},
    };
    for (const auto& testCase : cases)
    {
        Rig rig;
        for (const auto& [suffix, value] : testCase.settings)
            rig.set(suffix, value);
        const auto picked = cmz::test::ReferenceOutput::run(0.5f, [&rig](juce::AudioBuffer<float>& block)
                                                            { rig.module.process(block); });
        // Setting WUMP_PRINT_REFERENCE prints the picked samples as float literals, in the form
        // the recorded table uses.
        if (std::getenv("WUMP_PRINT_REFERENCE") != nullptr)
        {
            for (const float v : picked)
                std::printf("%.9gf, ", static_cast<double>(v));
            std::printf("\n");
        }
        // A size mismatch is reported, and the loop still compares the overlapping samples one by
        // one, exactly.
        EXPECT_EQ(picked.size(), testCase.recorded.size()) << testCase.name;
        for (size_t i = 0; i < std::min(picked.size(), testCase.recorded.size()); ++i)
            EXPECT_EQ(picked[i], testCase.recorded[i]) << testCase.name << ", sample " << i;
    }
}

// Where the processor has eight lanes, the split, the followers and the gain run eight lanes wide; forcing four lanes
// must give the same numbers bit for bit, in both detection modes, at any block size, oversampled or not, and
// through a move of the splits.
TEST(MultibandDynamics, EightLanesGiveTheNumbersOfFourLanes)
{
    for (const bool oversample : {false, true})
        for (const float detection : {1.0f, 0.0f})
            for (const int blockSize : {512, 64, 37})
            {
                Rig wide(48000.0, oversample, blockSize), narrow(48000.0, oversample, blockSize);
                // The narrow rig is prepared again after the flag changes, before any audio
                // reaches it.
                narrow.module.allowWideLanes = false;
                narrow.module.prepare(narrow.spec);
                for (Rig* rig : {&wide, &narrow})
                    rig->set("detection", detection);

                constexpr int length = 1500;
                auto a = cmz::test::noiseBuffer(2, length, 31, 0.6f);
                // The added slow sine makes the right channel differ from the left.
                for (int i = 0; i < length; ++i)
                    a.addSample(1, i, 0.3f * std::sin(0.02f * static_cast<float>(i)));
                auto b = a;
                // Block size 37 is not a multiple of four or eight and leaves a short last block.
                for (int start = 0; start < length; start += blockSize)
                {
                    const int n = std::min(blockSize, length - start);
                    // From the middle on, both rigs move the low split to 300 Hz, so the
                    // comparison covers a split change mid-stream.
                    if (start >= length / 2)
                        for (Rig* rig : {&wide, &narrow})
                            rig->set("crossLow", 300.0f);
                    // These views refer to the same memory, so each process call writes its output
                    // back into a and b in place.
                    juce::AudioBuffer<float> viewA(a.getArrayOfWritePointers(), 2, start, n);
                    juce::AudioBuffer<float> viewB(b.getArrayOfWritePointers(), 2, start, n);
                    wide.module.process(viewA);
                    narrow.module.process(viewB);
                }
                EXPECT_TRUE(bitIdentical(a, b)) << oversample << " " << detection << " " << blockSize;
            }
}
} // namespace WUMP_UNIT_ID
