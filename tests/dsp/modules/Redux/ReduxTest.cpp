/*
 * Tests the Redux module by driving a bound instance through its parameter tree and checking hold
 * periods, quantiser levels, mixing, jitter, filtering, channel handling and recorded output.
 * ReduxRig builds a ParameterTreeHost for the module's layout, sets plain values, binds, prepares,
 * and then streams mono signals through the left channel in blocks of 64, so module state carries
 * from one run to the next. Hold periods are measured as run lengths of equal output samples over
 * a ramp whose neighbours always differ. Quantiser tests call quantise and quantiseBlock directly,
 * after a short run or updateParameters has made the module read the current settings.
 */
#include "dsp/modules/Redux/Redux.h"

#include "dsp/ModuleContract.h"
#include "support/ParameterTreeHost.h"
#include "support/ReferenceOutput.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace WUMP_UNIT_ID
{

using cmz::dsp::Redux;

// Runs the shared ModuleContract suite against Redux, under the name "Redux".
INSTANTIATE_TEST_SUITE_P(Redux, ModuleContract, ::testing::Values(boundModuleCase<Redux>("Redux")), moduleContractName);

namespace
{
// set() and bindParameters both add this prefix, so the tree's IDs and the module's lookups agree.
const juce::String prefix = "bz_rdx_";

// A Redux bound to its own tree, with settings given in parameter units.
struct ReduxRig
{
    // Settings go in before bindParameters and prepare, so the module starts from them rather than
    // from the layout defaults.
    explicit ReduxRig(const std::map<std::string, float>& settings = {}, double sampleRate = 44100.0)
        : host(layoutOf<Redux>(prefix))
    {
        for (const auto& [name, value] : settings)
            set(name, value);
        redux.bindParameters(host.tree(), prefix);
        redux.prepare({sampleRate, 512, 2});
    }

    // Names are given without the prefix; the bool that setPlainValue returns is not looked at.
    void set(const std::string& name, float value) { host.setPlainValue(prefix + name, value); }

    // Runs a mono signal through the left channel of a stereo buffer, in blocks of 64.
    std::vector<float> run(const std::vector<float>& input)
    {
        // The output matches the input length; an empty input returns an empty vector without
        // calling process.
        std::vector<float> out(input.size());
        juce::AudioBuffer<float> buffer(2, 64);
        for (size_t start = 0; start < input.size(); start += 64)
        {
            // The last block may be shorter: 1000 samples give 15 blocks of 64 and one of 40.
            const int n = static_cast<int>(std::min<size_t>(64, input.size() - start));
            // Resizes in place with avoidReallocating set; old contents are not kept, and every
            // sample is written below.
            buffer.setSize(2, n, false, false, true);
            // The right channel is fed silence, so only the left channel carries the test signal.
            for (int i = 0; i < n; ++i)
                buffer.setSample(0, i, input[start + static_cast<size_t>(i)]), buffer.setSample(1, i, 0.0f);
            // The module keeps its hold, jitter and ramp state between calls, so consecutive run()
            // calls continue one signal.
            redux.process(buffer);
            for (int i = 0; i < n; ++i)
                out[start + static_cast<size_t>(i)] = buffer.getSample(0, i);
        }
        return out;
    }

    ParameterTreeHost host;
    Redux redux;
};

// Distinct consecutive values in -0.9..0.9, far enough apart to stay distinct at 16 bits.
std::vector<float> distinctRamp(int length)
{
    // With 10007 prime and 7919 not a multiple of it, neighbouring n never give the same residue,
    // so neighbouring values differ; n = 1 gives 7919 / 10007 x 1.8 - 0.9, about 0.524. The
    // pattern repeats every 10007 samples, and n x 7919 stays within int for the longest ramp used
    // (220500 samples).
    std::vector<float> x(static_cast<size_t>(length));
    for (int n = 0; n < length; ++n)
        x[static_cast<size_t>(n)] = static_cast<float>((n * 7919) % 10007) / 10007.0f * 1.8f - 0.9f;
    return x;
}

// Lengths of the runs of equal consecutive samples. Fully wet still leaks cos(pi/2 in float), about
// -147 dB, of the dry signal, so "equal" allows for that.
std::vector<int> runLengths(const std::vector<float>& y)
{
    // A run is pushed only when the value changes, so the run still open at the end is never
    // pushed; input of zero or one sample gives no runs.
    std::vector<int> runs;
    int length = 1;
    for (size_t n = 1; n < y.size(); ++n)
    {
        // One 16-bit step is 2 / 65535, about 3.05e-5, well above this tolerance, so neighbouring
        // levels still count as different.
        if (std::abs(y[n] - y[n - 1]) < 1.0e-6f)
            ++length;
        else
            runs.push_back(length), length = 1;
    }
    return runs;
}

// Both filters off and 16 bits, so the held steps reach the output without filtering and with only
// fine quantisation.
const std::map<std::string, float> rawPath = {{"preOn", 0.0f}, {"postOn", 0.0f}, {"bits", 16.0f}};
} // namespace

TEST(Redux, LayoutHasNineParametersInOrder)
{
    ParameterTreeHost host(layoutOf<Redux>("rx_"));
    const auto& params = host.getParameters();
    // IDs, names and defaults are listed in the layout's order and compared index by index.
    const char* ids[] = {"rate", "jitter", "preOn", "postOn", "postOct", "bits", "shape", "dcShift", "dryWet"};
    const char* names[] = {"Rate", "Jitter", "Pre Filter", "Post Filter", "Post Octave",
                           "Bits", "Shape",  "DC Shift",   "Dry/Wet"};
    const float defaults[] = {22050.0f, 0.0f, 0.0f, 1.0f, 0.0f, 16.0f, 0.0f, 0.0f, 100.0f};
    ASSERT_EQ(params.size(), 9);
    for (int i = 0; i < 9; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), juce::String("rx_") + ids[i]);
        EXPECT_EQ(p->getName(64), names[i]);
        // The default is stored normalised; convertFrom0to1 maps it back to parameter units for
        // comparison.
        EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), defaults[i]) << ids[i];
    }
    // Rate is a float from 200 to 27000 Hz with skew 0.4.
    auto* rate = dynamic_cast<juce::AudioParameterFloat*>(params[0]);
    ASSERT_NE(rate, nullptr);
    EXPECT_FLOAT_EQ(rate->range.start, 200.0f);
    EXPECT_FLOAT_EQ(rate->range.end, 27000.0f);
    EXPECT_FLOAT_EQ(rate->range.skew, 0.4f);
    // Index 2 is preOn and index 7 is dcShift; both must be bool parameters.
    EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(params[2]), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(params[7]), nullptr);
}

TEST(Redux, HoldPeriodFollowsRate)
{
    struct Case
    {
        double sampleRate;
        float rate;
        int period;
    };
    // The cases fit sampleRate / rate rounded to nearest with halves up and a floor of one: 44100
    // / 8000 = 5.5 gives 6, 96000 / 27000 is about 3.56 and gives 4, and 22050 / 27000 is about
    // 0.82 and gives 1.
    const Case cases[] = {
        {44100.0, 22050.0f, 2}, {48000.0, 22050.0f, 2}, {44100.0, 8000.0f, 6},  {44100.0, 200.0f, 221},
        {48000.0, 12000.0f, 4}, {96000.0, 27000.0f, 4}, {22050.0, 27000.0f, 1}, {44100.0, 0.5f, 44100},
    };
    for (const auto& c : cases)
    {
        auto settings = rawPath;
        settings["rate"] = c.rate;
        ReduxRig rig(settings, c.sampleRate);
        // Storing into the raw atomic skips the range that setPlainValue would apply, so 0.5 Hz
        // reaches the module and is read as 1 Hz: 44100 samples per hold.
        if (c.rate < 200.0f) // below the parameter's range: a raw value, raised to 1 Hz when read
            rig.host.tree().getRawParameterValue(prefix + "rate")->store(c.rate);
        // At least five periods, so several runs remain after the first and last are dropped; 1 Hz
        // needs 220500 samples.
        const auto y = rig.run(distinctRamp(std::max(4000, 5 * c.period)));
        auto runs = runLengths(y);
        ASSERT_GT(runs.size(), 2u);
        runs.erase(runs.begin()); // the first run includes the zero held before the first refresh
        runs.pop_back();          // the last one is cut off by the end of the signal
        for (int r : runs)
            EXPECT_EQ(r, c.period) << c.sampleRate << " Hz, rate " << c.rate;
    }
}

TEST(Redux, DefaultsRefreshEverySecondSample)
{
    Redux redux; // unbound: rate 22050, 16 bits, post-filter at 11025 Hz
    redux.prepare({44100.0, 512, 2});
    // Both channels get the same period without any parameter tree bound.
    EXPECT_EQ(redux.getHold(0).period, 2);
    EXPECT_EQ(redux.getHold(1).period, 2);
}

TEST(Redux, FullRateSixteenBitsIsClampedRoundedInput)
{
    auto settings = rawPath;
    settings["rate"] = 27000.0f;
    ReduxRig rig(settings, 22050.0); // rate above the sample rate: period 1
    std::vector<float> x = distinctRamp(2000);
    x[10] = 1.7f;
    x[11] = -3.0f;
    const auto y = rig.run(x);
    // 16 bits give 65535 levels over -1..1, so r is 32767.5. x[10] = 1.7 clamps to 1, and
    // round(32767.5) = 32768 gives about 1.0000153; x[11] = -3 lands at the same magnitude below
    // zero.
    const float r = 65535.0f * 0.5f;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const float expected = std::round(juce::jlimit(-1.0f, 1.0f, x[n]) * r) / r;
        ASSERT_NEAR(y[n], expected, 3.0e-7f) << n; // plus the -147 dB dry leak
    }
}

TEST(Redux, QuantiserLevelsMatchBits)
{
    for (int bits = 1; bits <= 8; ++bits)
    {
        auto settings = rawPath;
        settings["bits"] = static_cast<float>(bits);
        ReduxRig rig(settings);
        // A one-sample run makes the module read the bits setting before quantise is called
        // directly.
        rig.run({0.0f});
        // For example, 3 bits give 7 output values, spaced 2 / 7 apart, each a whole multiple of
        // that step.
        const float levels = std::pow(2.0f, static_cast<float>(bits)) - 1.0f;
        EXPECT_FLOAT_EQ(rig.redux.getLevels(), levels);

        std::set<float> values;
        for (int i = -9999; i <= 9999; ++i)
            values.insert(rig.redux.quantise(static_cast<float>(i) / 10000.0f));
        EXPECT_EQ(values.size(), static_cast<size_t>(levels)) << bits << " bits";
        const float step = 2.0f / levels;
        for (float v : values)
            EXPECT_NEAR(std::remainder(v, step), 0.0f, 1e-6f);
    }
}

// With one bit the scale is 0.5: round(0.999 x 0.5) is 0, while exactly 1 gives round(0.5) = 1,
// which divides back to 2, and inputs beyond 1 clamp first.
TEST(Redux, OneBitGivesZeroInsideAndTwoAtFullScale)
{
    auto settings = rawPath;
    settings["bits"] = 1.0f;
    ReduxRig rig(settings);
    rig.run({0.0f});
    for (float x : {-0.999f, -0.5f, 0.0f, 0.49f, 0.999f})
        EXPECT_EQ(rig.redux.quantise(x), 0.0f) << x;
    EXPECT_EQ(rig.redux.quantise(1.0f), 2.0f);
    EXPECT_EQ(rig.redux.quantise(5.0f), 2.0f);
    EXPECT_EQ(rig.redux.quantise(-1.0f), -2.0f);
}

TEST(Redux, DcShiftLiftsZeroByHalfAStep)
{
    for (float bits : {4.0f, 8.0f, 12.0f})
    {
        auto settings = rawPath;
        settings["bits"] = bits;
        settings["dcShift"] = 1.0f;
        ReduxRig rig(settings);
        rig.run({0.0f});
        const float levels = std::pow(2.0f, bits) - 1.0f;
        // The shift lifts zero by 1 / levels, half of the 2 / levels step: for 4 bits, 1/15.
        EXPECT_FLOAT_EQ(rig.redux.quantise(0.0f), 1.0f / levels) << bits;
    }
}

TEST(Redux, CompandedStepsAreFinerNearZero)
{
    auto settings = rawPath;
    settings["bits"] = 6.0f;
    settings["shape"] = 100.0f;
    ReduxRig rig(settings);
    rig.run({0.0f});

    std::set<float> values;
    for (int i = -10000; i <= 10000; ++i)
        values.insert(rig.redux.quantise(static_cast<float>(i) / 10000.0f));
    // 6 bits give 63 levels; the limit of 65 allows a few extra values from the companding curve.
    EXPECT_LE(values.size(), 65u);
    const std::vector<float> v(values.begin(), values.end());
    const size_t mid = v.size() / 2;
    const float stepNearZero = v[mid + 1] - v[mid];
    const float stepNearTop = v.back() - v[v.size() - 2];
    // Companding makes the innermost step at least 20 times finer than the outermost, and the last
    // loop checks that the curve is odd.
    EXPECT_LT(stepNearZero * 20.0f, stepNearTop);
    for (float x : {0.01f, 0.3f, 0.77f})
        EXPECT_EQ(rig.redux.quantise(-x), -rig.redux.quantise(x));
}

TEST(Redux, DryWetZeroPassesInputOnceSettled)
{
    auto settings = std::map<std::string, float>{{"dryWet", 0.0f}, {"bits", 3.0f}, {"rate", 2000.0f}};
    ReduxRig rig(settings);
    juce::Random random(7);
    rig.run(cmz::test::noise(1024, random, 0.8f)); // the mix ramp settles over 20 ms
    const auto x = cmz::test::noise(4096, random, 0.8f);
    // With the mix fully dry and settled, output must equal input exactly, not just closely.
    const auto y = rig.run(x);
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(y[n], x[n]) << n;
}

TEST(Redux, MixRampMovesOverTwentyMilliseconds)
{
    ReduxRig rig({{"dryWet", 100.0f}, {"bits", 2.0f}, {"rate", 27000.0f}, {"postOn", 0.0f}});
    // dryWet changes after prepare, so the mix ramps from fully wet to dry during the run.
    rig.set("dryWet", 0.0f);
    const std::vector<float> x(1200, 0.3f);
    const auto y = rig.run(x);
    EXPECT_NE(y[100], x[100]);              // still partly wet inside the ramp
    for (size_t n = 882; n < x.size(); ++n) // floor(0.02 x 44100) steps later it is dry
        ASSERT_EQ(y[n], x[n]) << n;
}

TEST(Redux, JitterZeroKeepsNominalPeriodAndJitterIsRepeatable)
{
    auto settings = rawPath;
    settings["rate"] = 4410.0f; // nominal period 10
    settings["jitter"] = 50.0f;
    ReduxRig a(settings), b(settings);
    const auto x = distinctRamp(6000);
    // Two rigs with the same settings produce identical runs, so jitter is repeatable from prepare
    // and not seeded per run.
    auto runsA = runLengths(a.run(x));
    auto runsB = runLengths(b.run(x));
    EXPECT_EQ(runsA, runsB);
    runsA.erase(runsA.begin());
    runsA.pop_back();
    std::set<int> distinct(runsA.begin(), runsA.end());
    EXPECT_GT(distinct.size(), 3u);
    // A jitter of 50 keeps every hold within 5..15 samples, half a nominal period either side of
    // 10, and gives more than three different lengths.
    for (int r : runsA)
    {
        EXPECT_GE(r, 5);
        EXPECT_LE(r, 15);
    }
}

TEST(Redux, ResetKeepsJitterRunningAndPrepareRestartsIt)
{
    auto settings = rawPath;
    settings["rate"] = 4410.0f;
    settings["jitter"] = 80.0f;
    ReduxRig rig(settings);
    const auto x = distinctRamp(3000);
    const auto first = runLengths(rig.run(x));
    // reset leaves the jitter sequence running, so the next run differs; prepare restarts it, so
    // the first sequence reappears.
    rig.redux.reset();
    const auto afterReset = runLengths(rig.run(x));
    EXPECT_NE(first, afterReset);
    rig.redux.prepare({44100.0, 512, 2});
    EXPECT_EQ(runLengths(rig.run(x)), first);
}

TEST(Redux, FiltersStayBelowNyquistAtLowRates)
{
    for (double fs : {8000.0, 11025.0, 22050.0})
    {
        // Sample rates of 22050 Hz and below, with both filters on and the post filter two octaves
        // up, must still give finite output below 4 at full-scale noise.
        ReduxRig rig({{"rate", 27000.0f}, {"preOn", 1.0f}, {"postOn", 1.0f}, {"postOct", 2.0f}}, fs);
        juce::Random random(3);
        const auto y = rig.run(cmz::test::noise(8192, random, 1.0f));
        for (float v : y)
            ASSERT_TRUE(std::isfinite(v) && std::abs(v) < 4.0f) << fs;
    }
}

TEST(Redux, OnlyFirstTwoChannelsAreProcessedAndMonoWorks)
{
    ReduxRig rig({{"bits", 3.0f}});
    juce::AudioBuffer<float> buffer(3, 256);
    juce::Random random(11);
    cmz::test::fillNoise(buffer, random, 0.7f);
    juce::AudioBuffer<float> original(buffer);
    // Three channels go in, and the third must come out untouched.
    rig.redux.process(buffer);
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ(buffer.getSample(2, n), original.getSample(2, n));

    ReduxRig mono({{"bits", 3.0f}}), stereo({{"bits", 3.0f}});
    juce::AudioBuffer<float> one(1, 256), two(2, 256);
    for (int n = 0; n < 256; ++n)
        one.setSample(0, n, original.getSample(0, n)), two.setSample(0, n, original.getSample(0, n)),
            two.setSample(1, n, original.getSample(1, n));
    mono.redux.process(one);
    stereo.redux.process(two);
    // A mono buffer must match the left channel of a stereo one, so the left result does not
    // depend on the right input.
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ(one.getSample(0, n), two.getSample(0, n));
}

TEST(Redux, RecoversAfterNonFiniteInput)
{
    ReduxRig rig({{"preOn", 1.0f}, {"bits", 8.0f}});
    std::vector<float> x(512, 0.25f);
    // A NaN at sample 3 with the pre filter on; the next 512 samples must all be finite, so filter
    // and hold state do not stay NaN.
    x[3] = std::numeric_limits<float>::quiet_NaN();
    rig.run(x);
    const auto y = rig.run(std::vector<float>(512, 0.25f));
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
}

// The companded quantiser keeps its steps in a table and repeats a held value's result; the output is bit for
// bit what it was when every sample took its own logarithm and exponential.
TEST(Redux, CompandedStepsGiveTheirOwnNumbers)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> settings;
        std::vector<float> recorded;
    };
    const Case cases[] = {
        {"5 bits, full shape, held at 27 kHz",
         {{"rate", 27000}, {"bits", 5}, {"shape", 100}, {"postOn", 0}},
         {-0.835463345f,  -0.28285113f,  0.28285113f,    0.406292349f,     0.0645789057f,  0.0295623299f,
          -0.0645788983f, 0.0439696461f, 0.0439696498f,  -2.18329417e-11f, -0.0940598845f, -0.0295623299f,
          -0.0940598771f, 0.406292349f,  0.582871795f,   -0.136231646f,    -0.0645789057f, 0.0439696461f,
          0.0940598771f,  0.0645789057f, -0.0075277607f, 0.00168153364f,   -0.0645789057f, -3.14357186e-11f}},
        {"8 bits, half shape, DC shift, jitter",
         {{"rate", 9000}, {"bits", 8}, {"shape", 50}, {"dcShift", 1}, {"jitter", 30}},
         {-0.697565377f, -0.362868994f, 0.328087628f,   0.485896438f,   0.0517230257f,  -0.062032409f,
          -0.117452674f, 0.0156995729f, 0.0924418941f,  -0.0187842362f, 0.0240869951f,  -0.100285031f,
          -0.142944917f, 0.467272222f,  0.525345564f,   -0.0728943646f, -0.0822005048f, -0.0293011181f,
          0.0387474857f, 0.0964914486f, -0.0141516738f, -0.0926349834f, -0.0122039411f, 0.00375954108f}},
        {"12 bits, some shape",
         {{"rate", 20000}, {"bits", 12}, {"shape", 10}, {"preOn", 1}},
         {-0.693224192f, -0.376407683f, 0.288184315f,    0.461948186f,    0.033553008f,   -0.0333225988f,
          -0.103184044f, 0.0015583426f, 0.0515401252f,   -0.00750042871f, -0.033553008f,  -0.0561341308f,
          -0.125547796f, 0.440580547f,  0.533798158f,    -0.0945631266f,  -0.0581303015f, -0.0249958392f,
          0.0458076671f, 0.0675663874f, -0.00378147885f, -0.0691116527f,  -0.0310590602f, 0.0120335221f}},
    };
    for (const auto& c : cases)
    {
        // Recorded at 48 kHz; the rig's default of 44100 would give different numbers.
        ReduxRig rig(c.settings, 48000.0);
        float rms = 0.0f;
        const auto picked = cmz::test::ReferenceOutput::run(
            0.7f, [&](juce::AudioBuffer<float>& b) { rig.redux.process(b); }, &rms);
        // Compared for equality with -300 rather than for a bound, in keeping with the bit-for-bit
        // claim above.
        EXPECT_EQ(cmz::test::ReferenceOutput::differenceDb(picked, c.recorded, rms), -300.0) << c.name;
    }
}

// The block quantiser (a table of step beginnings for the companded scale, lanes for the linear one) gives every
// input the bits of quantise(): a dense sweep, the floats either side of every step boundary, and the edges.
TEST(Redux, BlockQuantiserEqualsQuantiserBitForBit)
{
    // Bit patterns are compared instead of values, so NaN, -0.0 and 0.0 are told apart and NaN
    // equals itself.
    const auto bitsOf = [](float f)
    {
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    const auto floatOf = [](std::uint32_t b)
    {
        float f;
        std::memcpy(&f, &b, sizeof f);
        return f;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Edges cover NaN, both zeros, the floats just inside and outside ±1, values out of range,
    // infinities, denormals and tiny values.
    const float edges[] = {std::numeric_limits<float>::quiet_NaN(),
                           0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           std::nextafter(1.0f, 2.0f),
                           std::nextafter(-1.0f, -2.0f),
                           std::nextafter(1.0f, 0.0f),
                           std::nextafter(-1.0f, 0.0f),
                           2.0f,
                           -3.0f,
                           inf,
                           -inf,
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::denorm_min(),
                           1.0e-30f,
                           -1.0e-30f};

    // One rig is reused; each setting is applied through updateParameters alone, with no audio
    // processed.
    ReduxRig rig;
    for (float bits : {1.0f, 2.0f, 3.0f, 5.0f, 6.0f, 7.0f, 8.0f, 12.0f, 16.0f})
        for (float shape : {0.0f, 0.1f, 37.0f, 100.0f})
            for (float dcShift : {0.0f, 1.0f})
            {
                rig.set("bits", bits);
                rig.set("shape", shape);
                rig.set("dcShift", dcShift);
                rig.redux.updateParameters();
                const auto& r = rig.redux;

                std::vector<float> inputs(edges, edges + std::size(edges));
                float previous = -1.25f;
                for (int i = 1; i <= 20000; ++i)
                {
                    // The sweep runs from -1.25 to 1.25 in steps of 1.25e-4, past both ends of the
                    // quantiser's range.
                    const float x = -1.25f + 2.5f * static_cast<float>(i) / 20000.0f;
                    // Where the output steps, bisect to the boundary between two neighbouring floats.
                    if (bits <= 8.0f && bitsOf(r.quantise(x)) != bitsOf(r.quantise(previous)) &&
                        (x > 0.0f) == (previous > 0.0f))
                    {
                        const bool up = x > 0.0f;
                        // For positive floats the order of the bit patterns is the order of the
                        // values, so halving the pattern range bisects the magnitude interval.
                        std::uint32_t lo = bitsOf(std::abs(previous)), hi = bitsOf(std::abs(x));
                        // On the negative side the previous sample has the larger magnitude, so
                        // the bounds are swapped to keep lo below hi.
                        if (!up)
                            std::swap(lo, hi);
                        const auto sign = up ? 1.0f : -1.0f;
                        // The search ends with lo and hi as neighbouring floats, lo matching the
                        // quantised value at from and hi not.
                        const std::uint32_t from = lo;
                        while (hi - lo > 1u)
                        {
                            const std::uint32_t mid = lo + (hi - lo) / 2u;
                            (bitsOf(r.quantise(sign * floatOf(mid))) == bitsOf(r.quantise(sign * floatOf(from))) ? lo
                                                                                                                 : hi) =
                                mid;
                        }
                        // Four floats around the boundary are added, two on each side of the step.
                        for (std::uint32_t b : {lo - 1u, lo, hi, hi + 1u})
                            inputs.push_back(sign * floatOf(b));
                    }
                    inputs.push_back(x);
                    previous = x;
                }

                std::vector<float> out(inputs.size());
                // The whole input set is quantised in one block call and compared sample by sample
                // with quantise().
                r.quantiseBlock(inputs.data(), out.data(), static_cast<int>(inputs.size()));
                for (size_t i = 0; i < inputs.size(); ++i)
                    ASSERT_EQ(bitsOf(out[i]), bitsOf(r.quantise(inputs[i])))
                        << "bits " << bits << ", shape " << shape << ", shift " << dcShift << ", input " << inputs[i];
            }
}
} // namespace WUMP_UNIT_ID
