/*
 * Checks the DynamicTube module through its parameter tree: the shared contract suite with three
 * settings cases, then tests of the layout, exact silence, the dry/wet path, model B's curve and
 * its overrides, the tone tilt, channel handling, non-finite input, reference output and
 * block-size independence. Each test builds a TubeRig, which takes parameter values from a tree
 * host and processes audio in pieces. A few tests call tubeCurve directly after updateParameters
 * and compare it with curveFrom, which writes the curve out from its seven quantities. The
 * override tests use a process-wide record read from the environment once, and a parser that takes
 * any name-lookup function.
 */
#include "dsp/modules/DynamicTube/DynamicTube.h"
#include "dsp/modules/DynamicTube/TubeTuning.h"

#include "dsp/ModuleContract.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"
#include "support/ReferenceOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace WUMP_UNIT_ID
{

using cmz::dsp::DynamicTube;
using cmz::dsp::TubeTuning;

// Every tube model, the envelope both ways, tone both ways, a partial mix.
INSTANTIATE_TEST_SUITE_P(
    DynamicTube, ModuleContract,
    ::testing::Values(withChannelsApart(
        boundModuleCase<DynamicTube>("DynamicTube"),
        {{{{"tubeModel", 1}, {"drive", 1}, {"bias", 100}, {"tone", 0.968254f}}, {}, {}},
         {{{"tubeModel", 0}, {"drive", 0.6f}, {"bias", 30}, {"envelope", 60}, {"tone", -0.4f}, {"dryWet", 70}}, {}, {}},
         {{{"tubeModel", 2}, {"drive", 0.3f}, {"envelope", -40}, {"tone", 0.0f}}, {{"drive", 0.5f}}, {}}})),
    moduleContractName);

namespace
{
// Every parameter id is this prefix plus the short name, so set() and bindParameters must use the
// same string.
const juce::String prefix = "bz_c3_tube_";

// Owns a parameter host built from the module's own layout, and the module bound to it; later
// calls to set() reach the module through the tree.
struct TubeRig
{
    explicit TubeRig(const std::map<std::string, float>& settings = {}, double sampleRate = 44100.0)
        : host(layoutOf<DynamicTube>(prefix))
    {
        // The settings go into the tree before the module binds and prepares.
        for (const auto& [name, value] : settings)
            set(name, value);
        tube.bindParameters(host.tree(), prefix);
        // Prepared for at most 512 samples per block and two channels, at the sample rate the test
        // chose.
        tube.prepare({sampleRate, 512, 2});
    }

    void set(const std::string& name, float value) { host.setPlainValue(prefix + name, value); }

    // The buffer is taken by value, so the caller's copy is left as it was; tests can feed the
    // same input to several rigs.
    juce::AudioBuffer<float> run(juce::AudioBuffer<float> buffer)
    {
        // Blocks of 256 samples, which is within the 512 given to prepare.
        cmz::test::processInPieces(tube, buffer, 256);
        return buffer;
    }

    ParameterTreeHost host;
    DynamicTube tube;
};

// AudioBuffer leaves new samples uninitialised.
juce::AudioBuffer<float> silence(int length)
{
    juce::AudioBuffer<float> buffer(2, length);
    buffer.clear();
    return buffer;
}

// Measures channel 0 only, from sample `from` to the end, so the start of the run is left out;
// 8192 samples from 4096 measure the last 4096.
double rmsFrom(const juce::AudioBuffer<float>& buffer, int from)
{
    return buffer.getRMSLevel(0, from, buffer.getNumSamples() - from);
}

// The curve written out from its quantities, to check which quantities a model uses.
struct Quantities
{
    // Fields in the same order as the brace lists below, so modelBAtFullBias and half fill them by
    // position.
    float biasOffset, shapeK, asymmetry, hardMix, makeupDb, dryBlend, driveGain;
};

// The operating point v is asymmetry plus biasOffset. Input gain goes linearly from 1 at drive 0
// to driveGain at drive 1: with driveGain 1.35 and drive 0.6 it is 1 + 0.35 × 0.6 = 1.21. The soft
// and hard parts each subtract their own value at v, so x = 0 always gives 0. They are blended by
// hardMix, then blended with the scaled input by dryBlend, then scaled by makeupDb.
float curveFrom(const Quantities& q, float x, float drive)
{
    const float v = q.asymmetry + q.biasOffset;
    const float g = ((q.driveGain - 1.0f) * drive + 1.0f) * x;
    const float soft = std::tanh(q.shapeK * (v + g)) - std::tanh(q.shapeK * v);
    const float hard = std::max(v + g, 0.0f) - std::max(v, 0.0f);
    // A factor of 0.05 is division by 20, so -6.5 dB gives 10^-0.325 ≈ 0.473.
    return ((soft * (1.0f - q.hardMix) + hard * q.hardMix) * (1.0f - q.dryBlend) + g * q.dryBlend) *
           std::pow(10.0f, q.makeupDb * 0.05f);
}

// What model B's curve uses at bias 1 with no overrides; ModelBAtFullBiasUsesItsLastOperatingPoint
// checks it against the module.
const Quantities modelBAtFullBias = {0.15f, 5.5f, 0.05f, 0.05f, -6.5f, 0.04f, 1.35f};

// The same values that parseModelB gives when only the switch is set (the "defaults" case below).
// Only biasOffset and shapeK differ from modelBAtFullBias.
DynamicTube::ModelOverrides overridesWithDefaults()
{
    DynamicTube::ModelOverrides o;
    o.enabled = true;
    o.biasOffset = 0.78f;
    o.shapeK = 4.2f;
    o.asymmetry = 0.05f;
    o.hardMix = 0.05f;
    o.makeupDb = -6.5f;
    o.dryBlend = 0.04f;
    o.driveGain = 1.35f;
    return o;
}

// Compares every field exactly, the switch included.
bool sameOverrides(const DynamicTube::ModelOverrides& a, const DynamicTube::ModelOverrides& b)
{
    return a.enabled == b.enabled && a.biasOffset == b.biasOffset && a.shapeK == b.shapeK &&
           a.asymmetry == b.asymmetry && a.hardMix == b.hardMix && a.makeupDb == b.makeupDb &&
           a.dryBlend == b.dryBlend && a.driveGain == b.driveGain;
}
} // namespace

// The ids carry the test's own prefix "dt_", not the rig's.
TEST(DynamicTube, LayoutHasNineParametersInOrder)
{
    ParameterTreeHost host(layoutOf<DynamicTube>("dt_"));
    const auto& params = host.getParameters();
    const char* ids[] = {"tubeModel", "drive", "bias", "tone", "envelope", "attack", "release", "output", "dryWet"};
    const char* names[] = {"Tube", "Drive", "Bias", "Tone", "Envelope", "Attack", "Release", "Output", "Dry/Wet"};
    const float defaults[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 5.0f, 35.0f, 0.0f, 100.0f};
    ASSERT_EQ(params.size(), 9);
    for (int i = 0; i < 9; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), juce::String("dt_") + ids[i]);
        EXPECT_EQ(p->getName(64), names[i]);
        // The default is stored normalised; convertFrom0to1 turns it back into plain units, e.g. 5
        // for attack and 35 for release.
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), defaults[i], 1e-4f) << ids[i];
    }
    auto* model = dynamic_cast<juce::AudioParameterChoice*>(params[0]);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->choices, juce::StringArray({"A", "B", "C"}));
    auto* attack = dynamic_cast<juce::AudioParameterFloat*>(params[5]);
    ASSERT_NE(attack, nullptr);
    EXPECT_FLOAT_EQ(attack->range.skew, 0.3f);
    // Two calls return the same address, so the choice list is a single shared object.
    EXPECT_EQ(&DynamicTube::tubeModelChoices(), &DynamicTube::tubeModelChoices());
}

// The output must be exactly zero, not merely quiet. This holds for both override states, all
// three models and four settings, up to full drive with both envelope signs and +24 dB output.
TEST(DynamicTube, SilenceInGivesSilenceOutForEveryModel)
{
    const std::map<std::string, float> settings[] = {
        {},
        {{"drive", 1.0f}, {"bias", 100.0f}},
        {{"drive", 0.5f}, {"bias", 37.0f}, {"envelope", 100.0f}, {"tone", 0.6f}},
        {{"drive", 1.0f}, {"bias", 60.0f}, {"envelope", -100.0f}, {"tone", -1.0f}, {"output", 24.0f}},
    };
    for (bool withOverrides : {false, true})
        for (float model : {0.0f, 1.0f, 2.0f})
            for (const auto& s : settings)
            {
                TubeRig rig(s);
                rig.set("tubeModel", model);
                if (withOverrides)
                    rig.tube.setModelBOverrides(overridesWithDefaults());
                rig.tube.reset();
                const auto out = rig.run(silence(1024));
                // getMagnitude takes the largest absolute sample over every channel.
                EXPECT_EQ(out.getMagnitude(0, 1024), 0.0f) << "model " << model << " overrides " << withOverrides;
            }
}

// After loud noise and two seconds of silence the next block must be exactly zero. The check runs
// once with denormals flushed and once without, so reaching zero cannot depend on the flush mode.
TEST(DynamicTube, SilenceAfterSignalDecaysToExactSilence)
{
    const auto check = [](const char* label)
    {
        for (float model : {0.0f, 1.0f, 2.0f})
        {
            TubeRig rig({{"tubeModel", model}, {"drive", 1.0f}, {"bias", 50.0f}, {"tone", 0.5f}});
            juce::Random random(1);
            juce::AudioBuffer<float> loud(2, 4096);
            cmz::test::fillNoise(loud, random, 0.9f);
            rig.run(loud);
            // 2 × 44100 samples is two seconds at the rig's default rate.
            rig.run(silence(2 * 44100));
            const auto tail = rig.run(silence(1024));
            EXPECT_EQ(tail.getMagnitude(0, 1024), 0.0f) << label << ", model " << model;
        }
    };
    {
        juce::ScopedNoDenormals noDenormals; // as on the audio thread
        check("denormals flushed");
    }
    check("denormals kept");
}

// With the mix at 0 the output must equal the input bit for bit, even at full drive, high bias and
// full tone.
TEST(DynamicTube, DryWetZeroPassesInputOnceSettled)
{
    TubeRig rig({{"tubeModel", 2.0f}, {"drive", 1.0f}, {"bias", 80.0f}, {"tone", 1.0f}, {"dryWet", 0.0f}});
    juce::Random random(3);
    juce::AudioBuffer<float> settle(2, 1024), input(2, 2048);
    cmz::test::fillNoise(settle, random, 0.8f);
    cmz::test::fillNoise(input, random, 0.8f);
    // 1024 samples is longer than 20 ms at 44.1 kHz, which is 882 samples.
    rig.run(settle); // the mix ramp starts at fully wet and moves over 20 ms
    EXPECT_TRUE(cmz::test::bitIdentical(rig.run(input), input));
}

// At bias 100 the curve must match the written-out model B quantities within 1e-6. A bias argument
// of 3 gives the same bits as 1, so points above the last one reuse it.
TEST(DynamicTube, ModelBAtFullBiasUsesItsLastOperatingPoint)
{
    TubeRig rig({{"tubeModel", 1.0f}, {"bias", 100.0f}});
    // Instances start with the process-wide record (see EnvironmentIsReadOnceForTheProcess); a
    // value-initialised record keeps the environment out of this test.
    rig.tube.setModelBOverrides({});
    // tubeCurve is called directly, so the new model and bias are pulled in by hand first.
    rig.tube.updateParameters();
    for (float drive : {0.0f, 0.6f, 1.0f})
        for (float x : {-0.9f, -0.2f, 0.01f, 0.3f, 1.2f})
        {
            EXPECT_NEAR(rig.tube.tubeCurve(x, 1.0f, drive), curveFrom(modelBAtFullBias, x, drive), 1e-6f);
            EXPECT_EQ(rig.tube.tubeCurve(x, 1.0f, drive), rig.tube.tubeCurve(x, 3.0f, drive));
        }
}

TEST(DynamicTube, OverridesRetuneModelBTowardsFullBiasOnly)
{
    TubeRig plain, tuned;
    plain.tube.setModelBOverrides({});
    tuned.tube.setModelBOverrides(overridesWithDefaults());

    // Model B: at bias 1 the override values replace the table's, halfway they move half the distance.
    plain.set("tubeModel", 1.0f);
    tuned.set("tubeModel", 1.0f);
    plain.tube.updateParameters();
    tuned.tube.updateParameters();
    Quantities full = modelBAtFullBias;
    full.biasOffset = 0.78f;
    full.shapeK = 4.2f;
    // Halfway, biasOffset is the plain value plus half the full-bias change, 0.78 - 0.15 = 0.63.
    // shapeK likewise moves by half of 4.2 - 5.5 = -1.3. The other overrides equal the table's
    // full-bias values, so those fields keep their plain halfway values.
    const Quantities half = {
        0.545033f + 0.63f * 0.5f, 1.013212f - 1.3f * 0.5f, 0.276628f, 0.251994f, -6.092577f, 0.372746f, 1.370944f};
    for (float x : {-0.7f, 0.05f, 0.5f})
    {
        EXPECT_NEAR(tuned.tube.tubeCurve(x, 1.0f, 0.5f), curveFrom(full, x, 0.5f), 1e-6f);
        EXPECT_NEAR(tuned.tube.tubeCurve(x, 0.5f, 0.5f), curveFrom(half, x, 0.5f), 1e-6f);
        EXPECT_EQ(tuned.tube.tubeCurve(x, 0.0f, 0.5f), plain.tube.tubeCurve(x, 0.0f, 0.5f));
        // A bias below 0 gives the same bits as bias 0, and at 0 the overrides have no effect at
        // all.
        EXPECT_EQ(tuned.tube.tubeCurve(x, -0.4f, 0.5f), plain.tube.tubeCurve(x, 0.0f, 0.5f));
    }

    // Models A and C never change.
    for (float model : {0.0f, 2.0f})
    {
        plain.set("tubeModel", model);
        tuned.set("tubeModel", model);
        plain.tube.updateParameters();
        tuned.tube.updateParameters();
        for (float b : {0.0f, 0.3f, 1.0f})
            EXPECT_EQ(tuned.tube.tubeCurve(0.4f, b, 1.0f), plain.tube.tubeCurve(0.4f, b, 1.0f));
    }
}

TEST(DynamicTube, OverrideVariablesAreCheckedInFull)
{
    using Env = std::map<std::string, std::string>;
    // Each case lists the variables it sets and the four fields expected back.
    struct Case
    {
        const char* label;
        Env env;
        bool enabled;
        float biasOffset, shapeK, hardMix, makeupDb;
    };
    const Case cases[] = {
        {"unset", {}, false, 0.0f, 0.0f, 0.0f, 0.0f},
        {"switched off", {{"CMZ_DT_B_OVERRIDE", "0"}, {"CMZ_DT_B_SHAPE_K", "3"}}, false, 0.0f, 0.0f, 0.0f, 0.0f},
        {"switch not a number", {{"CMZ_DT_B_OVERRIDE", "yes"}}, false, 0.0f, 0.0f, 0.0f, 0.0f},
        {"switch with trailing junk", {{"CMZ_DT_B_OVERRIDE", "1x"}}, false, 0.0f, 0.0f, 0.0f, 0.0f},
        {"switch out of range", {{"CMZ_DT_B_OVERRIDE", "99999999999999999999999"}}, false, 0.0f, 0.0f, 0.0f, 0.0f},
        {"switch empty", {{"CMZ_DT_B_OVERRIDE", ""}}, false, 0.0f, 0.0f, 0.0f, 0.0f},
        {"defaults", {{"CMZ_DT_B_OVERRIDE", "1"}}, true, 0.78f, 4.2f, 0.05f, -6.5f},
        {"any non-zero integer", {{"CMZ_DT_B_OVERRIDE", " -3 "}}, true, 0.78f, 4.2f, 0.05f, -6.5f},
        {"values",
         {{"CMZ_DT_B_OVERRIDE", "1"},
          {"CMZ_DT_B_BIAS_OFF", "0.5"},
          {"CMZ_DT_B_SHAPE_K", " +3.25 "},
          {"CMZ_DT_B_HARD_MIX", "2.5e-1"},
          {"CMZ_DT_B_MAKEUP_DB", "-3"}},
         true,
         0.5f,
         3.25f,
         0.25f,
         -3.0f},
        {"malformed values keep defaults",
         {{"CMZ_DT_B_OVERRIDE", "1"},
          {"CMZ_DT_B_BIAS_OFF", "0,5"},
          {"CMZ_DT_B_SHAPE_K", "3.2junk"},
          {"CMZ_DT_B_HARD_MIX", ""},
          {"CMZ_DT_B_MAKEUP_DB", "0x10"}},
         true,
         0.78f,
         4.2f,
         0.05f,
         -6.5f},
        {"non-finite and range errors keep defaults",
         {{"CMZ_DT_B_OVERRIDE", "1"},
          {"CMZ_DT_B_BIAS_OFF", "nan"},
          {"CMZ_DT_B_SHAPE_K", "inf"},
          {"CMZ_DT_B_HARD_MIX", "1e999"},
          {"CMZ_DT_B_MAKEUP_DB", "-1e-999"}},
         true,
         0.78f,
         4.2f,
         0.05f,
         -6.5f},
        {"implausible values are limited",
         {{"CMZ_DT_B_OVERRIDE", "1"},
          {"CMZ_DT_B_BIAS_OFF", "-40"},
          {"CMZ_DT_B_SHAPE_K", "1e30"},
          {"CMZ_DT_B_HARD_MIX", "7"},
          {"CMZ_DT_B_MAKEUP_DB", "300"}},
         true,
         -2.0f,
         20.0f,
         1.0f,
         12.0f},
    };
    for (const auto& c : cases)
    {
        // The lookup lambda stands in for the environment and returns nullptr for any name the
        // case does not set.
        const auto o = TubeTuning::parseModelB(
            [&](const char* name) -> const char*
            {
                const auto it = c.env.find(name);
                return it == c.env.end() ? nullptr : it->second.c_str();
            });
        EXPECT_EQ(o.enabled, c.enabled) << c.label;
        EXPECT_FLOAT_EQ(o.biasOffset, c.biasOffset) << c.label;
        EXPECT_FLOAT_EQ(o.shapeK, c.shapeK) << c.label;
        EXPECT_FLOAT_EQ(o.hardMix, c.hardMix) << c.label;
        EXPECT_FLOAT_EQ(o.makeupDb, c.makeupDb) << c.label;
        // These three fields have no variable in any case; they take their defaults only when the
        // switch is on, and are not checked when it is off.
        if (c.enabled)
        {
            EXPECT_FLOAT_EQ(o.asymmetry, 0.05f) << c.label;
            EXPECT_FLOAT_EQ(o.dryBlend, 0.04f) << c.label;
            EXPECT_FLOAT_EQ(o.driveGain, 1.35f) << c.label;
        }
    }
}

// The variables are set and unset inside the test, so other tests never see them; setenv and
// unsetenv are POSIX calls.
TEST(DynamicTube, EnvironmentIsReadOnceForTheProcess)
{
    const DynamicTube::ModelOverrides before = DynamicTube::processModelBOverrides();

    ::setenv("CMZ_DT_B_OVERRIDE", "1", 1);
    ::setenv("CMZ_DT_B_SHAPE_K", "3.3", 1);
    ::setenv("CMZ_DT_B_BIAS_OFF", "junk", 1);
    // readModelBOverrides reads the variables as they are now. A DynamicTube built at this point
    // still gets the record captured before they were set.
    const auto now = DynamicTube::readModelBOverrides();
    DynamicTube fresh;
    ::unsetenv("CMZ_DT_B_OVERRIDE");
    ::unsetenv("CMZ_DT_B_SHAPE_K");
    ::unsetenv("CMZ_DT_B_BIAS_OFF");

    EXPECT_TRUE(now.enabled);
    EXPECT_FLOAT_EQ(now.shapeK, 3.3f);
    // "junk" is not a number, so the bias offset keeps its default.
    EXPECT_FLOAT_EQ(now.biasOffset, 0.78f);
    // Instances keep the record read the first time; later changes of the environment do nothing.
    EXPECT_TRUE(sameOverrides(DynamicTube::processModelBOverrides(), before));
    EXPECT_TRUE(sameOverrides(fresh.getModelBOverrides(), before));
}

TEST(DynamicTube, OperatingPointBelowZeroUsesPointZero)
{
    // Negative envelope at bias 0 pushes the point below 0 as the level rises: the same as no envelope.
    juce::Random random(6);
    juce::AudioBuffer<float> input(2, 4096);
    cmz::test::fillNoise(input, random, 0.8f);
    for (float model : {0.0f, 1.0f, 2.0f})
    {
        TubeRig still({{"tubeModel", model}, {"drive", 1.0f}});
        TubeRig falling({{"tubeModel", model}, {"drive", 1.0f}, {"envelope", -100.0f}});
        TubeRig rising({{"tubeModel", model}, {"drive", 1.0f}, {"envelope", 100.0f}});
        // The envelope ramp starts at 0; give it its 20 ms before comparing.
        const auto a = still.run(input), b = falling.run(input), c = rising.run(input);
        EXPECT_TRUE(cmz::test::bitIdentical(a, b)) << model;
        EXPECT_FALSE(cmz::test::bitIdentical(a, c)) << model;
    }
}

TEST(DynamicTube, NegativeEnvelopeLowersTheOperatingPoint)
{
    // A steady sine of peak 0.5 holds the peak follower near 0.4: at bias 100 with envelope -100 the tube
    // then sounds like a fixed bias of about 60, not like bias 100.
    const auto input = cmz::test::sineBuffer(2, 8192, 300.0, 44100.0, 0.5f);
    // Euclidean distance on channel 0 over samples 4096 to the end, after the follower has
    // settled.
    const auto distance = [&](const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0;
        for (int n = 4096; n < a.getNumSamples(); ++n)
            sum += juce::square(static_cast<double>(a.getSample(0, n) - b.getSample(0, n)));
        return std::sqrt(sum);
    };
    for (float model : {0.0f, 1.0f, 2.0f})
    {
        const auto run = [&](float bias, float envelope)
        {
            TubeRig rig({{"tubeModel", model}, {"bias", bias}, {"drive", 1.0f}, {"envelope", envelope}});
            return rig.run(input);
        };
        const auto following = run(100.0f, -100.0f);
        // The following run must be less than half as far from fixed bias 60 as from fixed bias
        // 100.
        EXPECT_LT(distance(following, run(60.0f, 0.0f)), 0.5 * distance(following, run(100.0f, 0.0f))) << model;
    }
}

TEST(DynamicTube, ToneTiltsAndTinyToneIsBypassed)
{
    // Uses model C at default drive and bias, with a sine of amplitude 0.01, measured over the
    // second half of 8192 samples.
    const auto levelAt = [](float tone, double hz)
    {
        TubeRig rig({{"tubeModel", 2.0f}, {"tone", tone}});
        return rmsFrom(rig.run(cmz::test::sineBuffer(2, 8192, hz, 44100.0, 0.01f)), 4096);
    };
    // The gain change at 10 kHz minus the change at 100 Hz, each against tone 0, so the module's
    // own level cancels out.
    const double tiltUp = juce::Decibels::gainToDecibels(levelAt(1.0f, 10000.0) / levelAt(0.0f, 10000.0)) -
                          juce::Decibels::gainToDecibels(levelAt(1.0f, 100.0) / levelAt(0.0f, 100.0));
    const double tiltDown = juce::Decibels::gainToDecibels(levelAt(-1.0f, 10000.0) / levelAt(0.0f, 10000.0)) -
                            juce::Decibels::gainToDecibels(levelAt(-1.0f, 100.0) / levelAt(0.0f, 100.0));
    EXPECT_GT(tiltUp, 18.0);
    EXPECT_LT(tiltDown, -18.0);

    juce::Random random(10);
    juce::AudioBuffer<float> input(2, 2048);
    cmz::test::fillNoise(input, random, 0.5f);
    TubeRig flat({{"tone", 0.0f}}), tiny({{"tone", 0.004f}});
    // A tone of 0.004 must give exactly the same bits as 0.
    EXPECT_TRUE(cmz::test::bitIdentical(flat.run(input), tiny.run(input)));
}

// Calls process directly with 512 samples, the prepared maximum.
TEST(DynamicTube, OnlyTheFirstTwoChannelsAndMonoMatchesLeft)
{
    const std::map<std::string, float> settings = {{"tubeModel", 1.0f}, {"drive", 0.8f}, {"tone", 0.4f}};
    juce::Random random(12);
    juce::AudioBuffer<float> three(3, 512);
    cmz::test::fillNoise(three, random, 0.5f);
    const juce::AudioBuffer<float> original(three);

    TubeRig rig3(settings), rigMono(settings);
    rig3.tube.process(three);
    for (int n = 0; n < 512; ++n)
        ASSERT_EQ(three.getSample(2, n), original.getSample(2, n));

    juce::AudioBuffer<float> mono(1, 512);
    mono.copyFrom(0, 0, original, 0, 0, 512);
    rigMono.tube.process(mono);
    for (int n = 0; n < 512; ++n)
        ASSERT_EQ(mono.getSample(0, n), three.getSample(0, n));
}

TEST(DynamicTube, RecoversAfterNonFiniteInput)
{
    TubeRig rig({{"tubeModel", 1.0f}, {"tone", 0.7f}, {"envelope", 50.0f}});
    auto poisoned = silence(256);
    // One NaN on the left and one infinity on the right, in an otherwise silent block.
    poisoned.setSample(0, 10, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample(1, 20, std::numeric_limits<float>::infinity());
    rig.run(poisoned);
    juce::Random random(13);
    juce::AudioBuffer<float> input(2, 512);
    cmz::test::fillNoise(input, random, 0.5f);
    // Every sample of the next noise block must be finite.
    EXPECT_TRUE(cmz::test::allFinite(rig.run(input)));
}

// The tube curve runs on a fast tanh; the output stays within rounding (below -100 dB) of what the library's
// tanh gave.
TEST(DynamicTube, FastTanhStaysWithinRoundingOfTheLibraryFunction)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> settings;
        float level;
        // Samples recorded earlier from the reference programme at this level.
        std::vector<float> recorded;
    };
    const Case cases[] = {
        {"model B, full drive, tone",
         {{"tubeModel", 1}, {"drive", 1}, {"bias", 100}, {"tone", 0.968254f}},
         0.5f,
         {-0.141521558f,  0.18059659f,   0.0299931224f,  0.0222037006f, -0.128391922f, 0.189143196f,
          -0.0954689384f, 0.0867385492f, -0.0278238636f, 0.0270832703f, 0.0606325716f, 0.160350293f,
          0.027116552f,   0.0312458351f, 0.0355703123f,  -0.41767925f,  -0.013149811f, 0.333714664f,
          0.155544475f,   0.0562180355f, -0.29123044f,   0.330150902f,  0.151056945f,  -0.0263777263f}},
        {"model A, envelope, part wet",
         {{"tubeModel", 0}, {"drive", 0.6f}, {"bias", 30}, {"envelope", 60}, {"tone", -0.4f}, {"dryWet", 70}},
         0.8f,
         {-0.806291342f,  -0.407302082f, 0.386811435f,   0.570160389f,   0.00519789383f, 0.0127360467f,
          -0.0915525258f, 0.0523669273f, 0.0513014644f,  0.0179864783f,  -0.0388598926f, -0.0549143776f,
          -0.164474294f,  0.591992676f,  0.521040082f,   -0.235533535f,  -0.108568296f,  -0.0189107824f,
          0.0492659882f,  0.0500094444f, -0.0717178658f, -0.0623986498f, -0.0446199626f, -0.0029539282f}},
    };
    for (const auto& c : cases)
    {
        // Runs at 48 kHz, unlike the 44.1 kHz default.
        TubeRig rig(c.settings, 48000.0);
        float rms = 0.0f;
        // ReferenceOutput::run processes its programme at the given level through the lambda,
        // returns the picked samples and fills rms. differenceDb uses rms to express the mismatch
        // against the recording in dB.
        const auto picked = cmz::test::ReferenceOutput::run(
            c.level, [&](juce::AudioBuffer<float>& b) { rig.tube.process(b); }, &rms);
        EXPECT_LT(cmz::test::ReferenceOutput::differenceDb(picked, c.recorded, rms), -100.0) << c.name;
    }
}

// The steady stereo loop works in pieces whose length follows the block; every block size gives the same numbers.
TEST(DynamicTube, EveryBlockSizeGivesTheSameNumbers)
{
    const std::map<std::string, float> settings{{"tubeModel", 0}, {"drive", 0.6f}, {"bias", 30},
                                                {"envelope", 60}, {"tone", -0.4f}, {"dryWet", 70}};
    const auto input = cmz::test::ReferenceOutput::programme(0.8f);
    const int n = input.getNumSamples();
    juce::AudioBuffer<float> reference;
    // The first size, 512, becomes the reference. The others, including 300, 37 and 1, must match
    // it byte for byte; memcmp also tells -0 from 0.
    for (const int blockSize : {512, 300, 64, 37, 16, 1})
    {
        TubeRig rig(settings, 48000.0);
        juce::AudioBuffer<float> out(input);
        cmz::test::processInPieces(rig.tube, out, blockSize);
        if (reference.getNumSamples() == 0)
        {
            reference.makeCopyOf(out);
            continue;
        }
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(std::memcmp(out.getReadPointer(ch), reference.getReadPointer(ch), sizeof(float) * (size_t)n), 0)
                << blockSize << " / " << ch;
    }
}
} // namespace WUMP_UNIT_ID
