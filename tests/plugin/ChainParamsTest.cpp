// The hidden "ChainParams" tree: its layout order, the fixed settings written at construction,
// and the one write operation everything uses.
#include "dsp/parameters/ParameterWrite.h"
#include "plugin/ProcessorFixture.h"

#include <algorithm>
#include <cmath>

namespace
{
// Returns the index of the first parameter whose ID starts with prefix, or -1 if there is none;
// parameters without an ID are skipped.
int firstIndexWithPrefix(const juce::Array<juce::AudioProcessorParameter*>& params, const juce::String& prefix)
{
    for (int i = 0; i < params.size(); ++i)
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]))
            if (p->paramID.startsWith(prefix))
                return i;
    return -1;
}

// The value a parameter holds after a write of `value`: clamped and snapped by its own range.
float snapped(juce::RangedAudioParameter& p, float value)
{
    // A round trip through the normalised value applies the range's limits and step, so an
    // expected number can be compared with what the tree stores.
    return p.convertFrom0to1(p.convertTo0to1(value));
}

// The fixed settings of the processor's own modules, written out here as numbers rather than read from the
// table the processor writes from, so that a wrong entry there fails.
using Settings = std::vector<std::pair<juce::String, float>>;

// Eight module-wide rows plus 10 settings for each of 3 bands give 38 rows, with IDs such as
// outer_mbd.low_attack.
Settings outerMbdSettings()
{
    Settings rows = {{"outer_mbd.output", 0.0f},        {"outer_mbd.time", 100.0f},   {"outer_mbd.amount", 50.0f},
                     {"outer_mbd.detection", 1.0f},     {"outer_mbd.softKnee", 1.0f}, {"outer_mbd.crossLow", 98.34f},
                     {"outer_mbd.crossHigh", 1661.19f}, {"outer_mbd.scEnable", 0.0f}};
    const char* bands[] = {"low_", "mid_", "high_"};
    const char* names[] = {"enable",     "solo",     "inputDb",    "outputDb", "belowThr",
                           "belowRatio", "aboveThr", "aboveRatio", "attack",   "release"};
    // One row per band, in the order of names.
    const float values[3][10] = {{1, 0, 6, 0, -80, 1, -21, 3.56f, 119.99f, 363.86f},
                                 {1, 0, 6, 0, -80, 1, -22, 2.02f, 80, 282.36f},
                                 {1, 0, 6, 0, -80, 1, -25, 2.53f, 60, 219.12f}};
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 10; ++i)
            rows.push_back({juce::String("outer_mbd.") + bands[b] + names[i], values[b][i]});
    return rows;
}

// on, type (choice index), freq, gain, q of bands 1 to 8.
using EqBands = float[8][5];

// mode, outGain and adaptiveQ, plus five settings for each of 8 bands, give 43 rows with IDs such
// as buzz_eq.band2_freq.
Settings eqSettings(const juce::String& prefix, float adaptiveQ, const EqBands& bands)
{
    Settings rows = {{prefix + "mode", 0.0f}, {prefix + "outGain", 0.0f}, {prefix + "adaptiveQ", adaptiveQ}};
    const char* names[] = {"on", "type", "freq", "gain", "q"};
    for (int b = 0; b < 8; ++b)
        for (int i = 0; i < 5; ++i)
            rows.push_back({prefix + "band" + juce::String(b + 1) + "_" + names[i], bands[b][i]});
    return rows;
}
} // namespace

using ChainParams = ProcessorFixture;

// The chain host carries a fixed name and a single program. The first parameter of each group must
// come after the first parameter of the group before it, and index 0 must start with disp_.
TEST_F(ChainParams, LayoutsComeInTheirOrder)
{
    GainAudioProcessor p;
    const auto& params = p.chainParamHost.getParameters();
    EXPECT_EQ(p.chainParamHost.getName(), "WUMP chain params");
    EXPECT_EQ(p.chainParamHost.getNumPrograms(), 1);
    EXPECT_EQ(p.chainParamHost.getProgramName(0), "Default");

    const char* groups[] = {"disp_q", "util_",      "bz_c0_voc_", "wd_dry_eq_",
                            "dispz_", "outer_mbd.", "outer_eq.",  "buzz_eq."};
    int previous = -1;
    for (auto* prefix : groups)
    {
        const int index = firstIndexWithPrefix(params, prefix);
        ASSERT_GE(index, 0) << prefix;
        EXPECT_GT(index, previous) << prefix;
        previous = index;
    }
    EXPECT_EQ(firstIndexWithPrefix(params, "disp_"), 0);
    EXPECT_GT(params.size(), 1000); // every module setting of every chain
}

TEST_F(ChainParams, ProcessorsOwnModulesHoldTheirFixedSettings)
{
    // Columns follow EqBands: on, type, freq, gain, q. In buzzEq below, bands 5 to 8 are off.
    const EqBands outerEq = {{1, 2, 99.99f, 4.09f, 1.87f},
                             {1, 3, 202.06f, -2.85f, 1.46f},
                             {1, 3, 3516.96f, -2.11f, 0.93f},
                             {1, 5, 18478.26f, -0.33f, 0.71f},
                             {1, 2, 100, 0, 0.71f},
                             {1, 3, 600, 0, 0.9f},
                             {1, 3, 180, 0, 1},
                             {1, 5, 6000, 0, 0.71f}};
    const EqBands buzzEq = {{1, 2, 500, 0, 0.71f},  {1, 3, 2500, 0, 1},     {1, 3, 4000, 0, 1},
                            {1, 5, 5000, 0, 0.71f}, {0, 3, 1000, 0, 0.71f}, {0, 3, 2000, 0, 0.71f},
                            {0, 3, 4000, 0, 0.71f}, {0, 3, 8000, 0, 0.71f}};
    Settings expected = outerMbdSettings();
    for (const auto& rows : {eqSettings("outer_eq.", 1.0f, outerEq), eqSettings("buzz_eq.", 0.0f, buzzEq)})
        expected.insert(expected.end(), rows.begin(), rows.end());
    // 38 multiband rows plus 43 rows for each EQ.
    ASSERT_EQ(expected.size(), 38u + 43u + 43u);

    GainAudioProcessor p;
    for (const auto& [id, value] : expected)
    {
        // A null result means the processor created no parameter with this ID.
        auto* param = p.chainParams.getParameter(id);
        ASSERT_NE(param, nullptr) << id;
        // The outer EQ's band gains are rewritten from "wump" once its stage runs; before any audio they hold
        // the fixed values.
        EXPECT_NEAR(p.chainParams.getRawParameterValue(id)->load(), snapped(*param, value),
                    1.0e-4f * std::max(1.0f, std::abs(value)))
            << id;
    }
    // Outside the tree, the transient shaper's positive depth also starts at 30 dB.
    EXPECT_FLOAT_EQ(p.transientShaper.settings.positiveDepthDb, 30.0f);
}

// applyChainDefaults writes the fixed settings again, so hand-changed values return: amount goes
// back to 50, and band 2's frequency to 2500 Hz after snapping.
TEST_F(ChainParams, ApplyingDefaultsAgainRestoresWhatMappingsChanged)
{
    GainAudioProcessor p;
    setParameterValue(p.chainParams, "outer_mbd.amount", 3.0f);
    setParameterValue(p.chainParams, "buzz_eq.band2_freq", 9000.0f);
    p.applyChainDefaults();
    EXPECT_FLOAT_EQ(p.chainParams.getRawParameterValue("outer_mbd.amount")->load(), 50.0f);
    EXPECT_FLOAT_EQ(p.chainParams.getRawParameterValue("buzz_eq.band2_freq")->load(),
                    snapped(*p.chainParams.getParameter("buzz_eq.band2_freq"), 2500.0f));
}

// With wump at 127, one processed block rewrites the eight outer EQ gains. Bands 1 to 4 move away
// from their fixed values, and bands 5 to 8 reach 8, -3, 3 and 4 dB.
TEST_F(ChainParams, OuterEqGainsFollowWumpOnceItsStageRuns)
{
    GainAudioProcessor p;
    set(p, "wump", 127.0f);
    p.setRateAndBufferSizeDetails(48000.0, 256);
    p.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);

    const float expected[] = {3.22f, -2.24f, -1.66f, -0.26f, 8.0f, -3.0f, 3.0f, 4.0f};
    for (int band = 0; band < 8; ++band)
        EXPECT_NEAR(p.chainParams.getRawParameterValue("outer_eq.band" + juce::String(band + 1) + "_gain")->load(),
                    expected[band], 0.006f)
            << band + 1;

    // 127 -> 126.6 is under half a step: nothing is written.
    setParameterValue(p.chainParams, "outer_eq.band5_gain", 0.0f);
    // Storing the raw atomic sets wump without going through the parameter, so the change is seen
    // only when processBlock reads it.
    p.apvts.getRawParameterValue("wump")->store(126.6f);
    p.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(p.chainParams.getRawParameterValue("outer_eq.band5_gain")->load(), 0.0f);
    p.apvts.getRawParameterValue("wump")->store(126.0f);
    p.processBlock(buffer, midi);
    // At 126, a whole step from the last written 127, band 5 is written again as 8 times 126 /
    // 127, about 7.94 dB.
    EXPECT_NEAR(p.chainParams.getRawParameterValue("outer_eq.band5_gain")->load(), 8.0f * 126.0f / 127.0f, 0.006f);
}

// setParameterValue ignores unknown IDs and non-finite values, clamps to the range and snaps to
// its step. Here 100 becomes the top value of 24, 3.04 becomes 3, and NaN or minus infinity leave
// that 3 in place.
TEST(SetParameterValue, WritesClampedSnappedFiniteValuesOnly)
{
    GainAudioProcessor p;
    auto& tree = p.apvts;
    setParameterValue(tree, "no_such_parameter", 1.0f); // ignored, no error
    setParameterValue(tree, "in_gain", 100.0f);
    EXPECT_FLOAT_EQ(tree.getRawParameterValue("in_gain")->load(), 24.0f);
    setParameterValue(tree, "in_gain", 3.04f);
    EXPECT_NEAR(tree.getRawParameterValue("in_gain")->load(), 3.0f, 1e-5f);
    setParameterValue(tree, "in_gain", std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(tree.getRawParameterValue("in_gain")->load(), 3.0f, 1e-5f);
    setParameterValue(tree, "in_gain", -std::numeric_limits<float>::infinity());
    EXPECT_NEAR(tree.getRawParameterValue("in_gain")->load(), 3.0f, 1e-5f);
    // A choice parameter takes its index: 3 is stored as 3.
    setParameterValue(tree, "in_hp_slope", 3.0f);
    EXPECT_EQ(tree.getRawParameterValue("in_hp_slope")->load(), 3.0f);
}

// Each round builds, prepares and runs six processors, then the vector goes out of scope and
// destroys them all before the next round.
TEST(ProcessorLifetime, ManyInstancesComeAndGo)
{
    // Hosts create and destroy instances all the time; under the sanitizers this catches a tree that
    // dies before something bound to it.
    for (int round = 0; round < 3; ++round)
    {
        std::vector<std::unique_ptr<GainAudioProcessor>> instances;
        for (int i = 0; i < 6; ++i)
        {
            instances.push_back(std::make_unique<GainAudioProcessor>());
            instances.back()->setRateAndBufferSizeDetails(44100.0, 128);
            instances.back()->prepareToPlay(44100.0, 128);
        }
        juce::AudioBuffer<float> buffer(2, 128);
        buffer.clear();
        juce::MidiBuffer midi;
        for (auto& instance : instances)
        {
            instance->processBlock(buffer, midi);
            // The buffer is shared, so each instance processes the previous one's output; only
            // channel 0 is checked.
            EXPECT_TRUE(std::all_of(buffer.getReadPointer(0), buffer.getReadPointer(0) + 128,
                                    [](float x) { return std::isfinite(x); }));
        }
    }
}
