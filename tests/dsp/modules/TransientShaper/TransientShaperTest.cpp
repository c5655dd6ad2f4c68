/*
 * Exercises cmz::dsp::TransientShaper with synthetic buffers and reads the gain it applied, per
 * sample, in dB. Most tests set settings.positiveDepthDb, call updateFromSettings, prepare at 48
 * kHz stereo with 512-sample blocks, and set amount and sometimes speed through the unbound
 * setters. They then process in 512-sample pieces, so detector state must carry across block
 * edges. Checks cover bit-exact pass-through, onset gain against depth and amount, release time
 * against speed, the gate and its floor, and channel handling. Further checks cover resume after
 * idle, window sizing, rate fallback, bad samples, host-parameter binding and the shared
 * ModuleContract suite.
 */
#include "dsp/modules/TransientShaper/TransientShaper.h"

#include "dsp/ModuleContract.h"
#include "dsp/parameters/ParameterMakers.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace WUMP_UNIT_ID
{

namespace
{
using cmz::dsp::TransientShaper;

// Serves both as the rate the shaper is prepared at and as the time base sine() uses, so sine()
// frequencies are only true for a shaper prepared at fs.
constexpr double fs = 48000.0;
constexpr float pi = 3.14159265358979f;

void prepareAt(TransientShaper& shaper, double rate = fs, int channels = 2)
{
    // The maximum block of 512 matches the piece size the tests pass to processInPieces; the
    // channel count is cast to the spec's unsigned type.
    shaper.prepare({rate, 512, static_cast<juce::uint32>(channels)});
}

// The shaper as the processor configures it: +30 dB of depth for positive amounts.
void useProcessorSettings(TransientShaper& shaper)
{
    // The new depth only takes effect once updateFromSettings runs; callers here invoke this
    // before prepareAt.
    shaper.settings.positiveDepthDb = 30.0f;
    shaper.updateFromSettings();
}

juce::AudioBuffer<float> sine(int channels, int samples, float amplitude, float hz, float phase = 0.0f)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, amplitude * std::sin(2.0f * pi * hz * static_cast<float>(i / fs) + phase));
    return buffer;
}

// A steady -60 dBFS level (below the detector gate) with a full-scale click at `clickAt`.
juce::AudioBuffer<float> clickOnQuietDc(int samples, int clickAt)
{
    juce::AudioBuffer<float> buffer(2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, i == clickAt ? 1.0f : 0.001f);
    return buffer;
}

float gainDbAt(const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int channel, int i)
{
    // Output over input at one sample, in dB: an input of 0.001 that comes out as 0.0316 reads as
    // about +30 dB. The input sample must be nonzero and share the output's sign.
    return 20.0f * std::log10(out.getSample(channel, i) / in.getSample(channel, i));
}

// The two host parameters the shaper binds to, with their host ranges, under a prefix.
void addHostParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    // Amount spans -100..100 in 0.1 steps with a default of 0, so a freshly bound shaper at its
    // defaults applies no gain; speed has its own host range and a default of 100.
    layout.add(cmz::makeFloat(cmz::makeParameterId(prefix, "ts_amount"), "TRANSIENT AMOUNT",
                              juce::NormalisableRange<float>(-100.0f, 100.0f, 0.1f), 0.0f));
    layout.add(cmz::makeFloat(cmz::makeParameterId(prefix, "ts_speed"), "TRANSIENT DECAY",
                              juce::NormalisableRange<float>(19.7675f, 564.7857f), 100.0f));
}

} // namespace

TEST(TransientShaper, AmountZeroLeavesTheSignalBitExact)
{
    TransientShaper shaper;
    prepareAt(shaper);
    shaper.setUnboundAmount(0.0f);
    auto in = cmz::test::noiseBuffer(2, 4096, 7, 1.0f);
    auto out = in;
    cmz::test::processInPieces(shaper, out, 512);
    // Bit identity rather than a tolerance: at amount 0 every sample must pass untouched through
    // all eight 512-sample pieces.
    EXPECT_TRUE(cmz::test::bitIdentical(in, out));
}

TEST(TransientShaper, BypassFlagLeavesTheSignalBitExact)
{
    TransientShaper shaper;
    prepareAt(shaper);
    shaper.setUnboundAmount(100.0f);
    // The bypass flag is honoured even with the amount at its maximum of 100.
    shaper.bypassed = true;
    auto in = cmz::test::noiseBuffer(2, 2048, 8, 1.0f);
    auto out = in;
    cmz::test::processInPieces(shaper, out, 512);
    EXPECT_TRUE(cmz::test::bitIdentical(in, out));
}

TEST(TransientShaper, SteadySineAtFullAmountIsRaisedOnlyByTheDetectorFloor)
{
    TransientShaper shaper;
    useProcessorSettings(shaper);
    prepareAt(shaper);
    shaper.setUnboundAmount(100.0f);

    const int n = 48000;
    auto in = sine(2, n, 0.5f, 440.0f);
    auto out = in;
    cmz::test::processInPieces(shaper, out, 512);

    // Settled second half: 30 dB x 0.014356, about +0.43 dB.
    const float inRms = in.getRMSLevel(0, n / 2, n / 2);
    const float outRms = out.getRMSLevel(0, n / 2, n / 2);
    // RMS is taken over samples 24000 to 47999, after the detector has settled on the steady tone,
    // and must match within 0.02 dB.
    EXPECT_NEAR(20.0f * std::log10(outRms / inRms), 30.0f * 0.014356f, 0.02f);
}

// One onset case: amount in percent, positive depth in dB, and the gain expected on the click
// sample.
struct OnsetCase
{
    float amountPercent;
    float positiveDepthDb;
    float expectedGainDb;
};

class TransientShaperOnset : public ::testing::TestWithParam<OnsetCase>
{
};

TEST_P(TransientShaperOnset, ClickAfterSteadyLevelGetsTheFullDepth)
{
    const auto param = GetParam();
    TransientShaper shaper;
    shaper.settings.positiveDepthDb = param.positiveDepthDb;
    shaper.updateFromSettings();
    prepareAt(shaper);
    shaper.setUnboundAmount(param.amountPercent);

    const int clickAt = 4800;
    // 4800 samples (100 ms) of the -60 dB bed let the detector settle before the click, and 1200
    // samples follow it.
    auto in = clickOnQuietDc(6000, clickAt);
    auto out = in;
    cmz::test::processInPieces(shaper, out, 512);

    // Both channels must show the same gain at the click within 0.01 dB.
    EXPECT_NEAR(gainDbAt(in, out, 0, clickAt), param.expectedGainDb, 0.01f);
    EXPECT_NEAR(gainDbAt(in, out, 1, clickAt), param.expectedGainDb, 0.01f);
}

// Gain scales linearly with amount: 50% of a 30 dB depth gives 15 dB. With positiveDepthDb at 0, a
// full positive amount still gives 18.0618 dB, the same magnitude that -100% gives under a 30 dB
// depth. Negative amounts therefore do not follow positiveDepthDb, and -50% gives half of it,
// -9.0309 dB.
INSTANTIATE_TEST_SUITE_P(Depths, TransientShaperOnset,
                         ::testing::Values(OnsetCase{100.0f, 30.0f, 30.0f}, OnsetCase{50.0f, 30.0f, 15.0f},
                                           OnsetCase{100.0f, 0.0f, 18.0618f}, OnsetCase{-100.0f, 30.0f, -18.0618f},
                                           OnsetCase{-50.0f, 0.0f, -9.0309f}));

struct TransientReleaseCase
{
    float speed;
    float expectedMs;
};

class TransientShaperRelease : public ::testing::TestWithParam<TransientReleaseCase>
{
};

TEST_P(TransientShaperRelease, GainReleasesWithTheSpeedTimeConstant)
{
    const auto param = GetParam();
    TransientShaper shaper;
    useProcessorSettings(shaper);
    prepareAt(shaper);
    shaper.setUnboundAmount(100.0f);
    shaper.setUnboundSpeed(param.speed);

    const int clickAt = 4800;
    // Speed 100 gives 39.535 ms; 39.535e-3 x 48000 = 1897.68, rounded to 1898 samples. Across the
    // cases the time falls in inverse proportion to speed: ten times shorter at 1000 and ten times
    // longer at 10, while 4000 and 2 land on the clamped ends.
    const int tauSamples = static_cast<int>(std::lround(param.expectedMs * 0.001 * fs));
    const int t1 = clickAt + 480; // 10 ms later the gate has closed and only the release is left
    const int t2 = t1 + tauSamples;
    // The buffer ends 10 samples after t2, so both probe points lie inside it.
    auto in = clickOnQuietDc(t2 + 10, clickAt);
    auto out = in;
    cmz::test::processInPieces(shaper, out, 512);

    // The gain in dB is 30 x detector; above its floor the detector decays by e every time constant.
    const float floorDb = 30.0f * 0.014356f;
    const float excess1 = gainDbAt(in, out, 0, t1) - floorDb;
    const float excess2 = gainDbAt(in, out, 0, t2) - floorDb;
    // The ratio only means something if the release is still clearly above the floor at t1;
    // otherwise the test stops here.
    ASSERT_GT(excess1, 0.01f);
    // With the floor taken off, only the decaying part is left: one time constant after t1 the
    // excess must be e^-1, about 0.368 of its value at t1, within 0.01.
    EXPECT_NEAR(excess2 / excess1, std::exp(-1.0f), 0.01f);
}

// Speeds outside 10..1000 are clamped before the release time is formed.
INSTANTIATE_TEST_SUITE_P(Speeds, TransientShaperRelease,
                         ::testing::Values(TransientReleaseCase{100.0f, 39.535f},
                                           TransientReleaseCase{1000.0f, 3.9535f},
                                           TransientReleaseCase{4000.0f, 3.9535f}, TransientReleaseCase{10.0f, 395.35f},
                                           TransientReleaseCase{2.0f, 395.35f}));

TEST(TransientShaper, QuietSignalBelowTheGateGetsOnlyTheSteadyOffset)
{
    TransientShaper shaper;
    useProcessorSettings(shaper);
    prepareAt(shaper);
    shaper.setUnboundAmount(100.0f);

    // Sharp clicks peaking at -50 dBFS over a -90 dBFS bed: every sample but the very first one gets the same gain.
    juce::AudioBuffer<float> in(2, 9600);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            in.setSample(c, i, i % 1200 == 600 ? 0.00316f : 0.0000316f * (i % 2 == 0 ? 1.0f : -1.0f));
    auto out = in;
    cmz::test::processInPieces(shaper, out, 512);

    const float expected = 30.0f * 0.014356f;
    // Every sample from 1 to 9599, click or not, must sit within 0.001 dB of the floor offset 30 x
    // 0.014356; the assert stops at the first miss and names its index.
    for (int i = 1; i < in.getNumSamples(); ++i)
        ASSERT_NEAR(gainDbAt(in, out, 0, i), expected, 1.0e-3f) << "sample " << i;
}

TEST(TransientShaper, MonoBufferGetsTheGainOnce)
{
    TransientShaper mono, stereo;
    for (auto* shaper : {&mono, &stereo})
    {
        useProcessorSettings(*shaper);
        prepareAt(*shaper);
        shaper->setUnboundAmount(100.0f);
    }

    auto monoBuffer = clickOnQuietDc(6000, 4800);
    // setSize with keepExistingContent true drops the second channel and keeps channel 0, so both
    // shapers see the same channel 0.
    monoBuffer.setSize(1, 6000, true);
    auto stereoBuffer = clickOnQuietDc(6000, 4800);
    cmz::test::processInPieces(mono, monoBuffer, 512);
    cmz::test::processInPieces(stereo, stereoBuffer, 512);

    // Both channels of the stereo buffer are identical, so an exact match on channel 0 means a
    // one-channel buffer is gained just as each channel of a stereo one, with nothing doubled.
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ(monoBuffer.getSample(0, i), stereoBuffer.getSample(0, i)) << "sample " << i;
}

TEST(TransientShaper, ChannelsBeyondTheSecondPassUntouched)
{
    TransientShaper shaper;
    prepareAt(shaper, fs, 4);
    // A nonzero negative amount makes sure the first two channels actually change.
    shaper.setUnboundAmount(-80.0f);
    auto in = cmz::test::noiseBuffer(4, 2048, 3, 1.0f);
    auto out = in;
    cmz::test::processInPieces(shaper, out, 512);

    for (int c = 2; c < 4; ++c)
        EXPECT_EQ(std::memcmp(in.getReadPointer(c), out.getReadPointer(c), sizeof(float) * 2048), 0);
    EXPECT_NE(std::memcmp(in.getReadPointer(0), out.getReadPointer(0), sizeof(float) * 2048), 0);
}

TEST(TransientShaper, ResumingAfterAnIdleBlockSeedsFromTheFirstSample)
{
    // Without the average ring the slow follower is seeded from the first sample on resume, so a loud passage that
    // arrived while the shaper was idle does not count as an onset.
    const auto makeShaper = []
    {
        auto shaper = std::make_unique<TransientShaper>();
        shaper->settings.positiveDepthDb = 30.0f;
        // A 0 ms window yields an average window of 0 samples, as the window cases check.
        shaper->settings.rmsWindowMs = 0.0f;
        shaper->updateFromSettings();
        shaper->prepare({fs, 512, 2});
        return shaper;
    };
    auto quiet = sine(2, 4800, 0.01f, 220.0f);
    auto loud = sine(2, 4800, 0.5f, 220.0f, 0.5f * pi); // starts on a crest, so the seed is its level

    auto resumed = makeShaper();
    resumed->setUnboundAmount(100.0f);
    auto a = quiet;
    // The resumed shaper first sees 100 ms of the quiet tone at full amount, then the loud tone at
    // amount 0, which must come back bit-exact, then the loud tone again at full amount.
    resumed->process(a);
    resumed->setUnboundAmount(0.0f);
    auto idle = loud;
    resumed->process(idle);
    EXPECT_TRUE(cmz::test::bitIdentical(idle, loud));
    resumed->setUnboundAmount(100.0f);
    auto resumedOut = loud;
    resumed->process(resumedOut);

    // The continuous shaper goes straight from the quiet tone to the loud one at full amount, so
    // the 50x rise from 0.01 to 0.5 is an onset for it.
    auto continuous = makeShaper();
    continuous->setUnboundAmount(100.0f);
    auto b = quiet;
    continuous->process(b);
    auto continuousOut = loud;
    continuous->process(continuousOut);

    const auto peakGainDb = [&loud](const juce::AudioBuffer<float>& out)
    {
        // Gain is read only where the input exceeds 0.05, so the samples near zero crossings,
        // where the ratio is ill-conditioned, are skipped; -100 is the start value before any
        // sample qualifies.
        float peak = -100.0f;
        for (int i = 0; i < loud.getNumSamples(); ++i)
            if (std::abs(loud.getSample(0, i)) > 0.05f)
                peak = std::max(peak, gainDbAt(loud, out, 0, i));
        return peak;
    };
    // After resuming, the loud tone is lifted by under 3 dB at its peak; run continuously, it is
    // lifted by more than 10 dB.
    EXPECT_LT(peakGainDb(resumedOut), 3.0f);
    EXPECT_GT(peakGainDb(continuousOut), 10.0f);
}

struct WindowCase
{
    double rate;
    float windowMs;
    int expectedSamples;
};

class TransientShaperWindow : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(TransientShaperWindow, AverageWindowFollowsTheRateAndIsCutToTheRing)
{
    const auto param = GetParam();
    TransientShaper shaper;
    shaper.settings.rmsWindowMs = param.windowMs;
    shaper.prepare({param.rate, 512, 2});
    // At 48 kHz, 25.4296 ms is 1220.6 samples and gives 1221; at 44.1 kHz, 1121.45 gives 1121,
    // which fits rounding to nearest. 0.001 ms (0.048 samples) still gives 1, 800 ms (38400
    // samples) is cut to 24000, and 0 ms stays 0.
    EXPECT_EQ(shaper.getAverageWindowSamples(), param.expectedSamples);
}

// A rate of 0 or less falls back to 48 kHz; half a second is the longest window.
INSTANTIATE_TEST_SUITE_P(Rates, TransientShaperWindow,
                         ::testing::Values(WindowCase{48000.0, 25.4296f, 1221}, WindowCase{44100.0, 25.4296f, 1121},
                                           WindowCase{0.0, 25.4296f, 1221}, WindowCase{-1.0, 25.4296f, 1221},
                                           WindowCase{48000.0, 800.0f, 24000}, WindowCase{48000.0, 0.0f, 0},
                                           WindowCase{48000.0, 0.001f, 1}));

TEST(TransientShaper, SampleRateZeroBehavesAs48k)
{
    TransientShaper zero, reference;
    useProcessorSettings(zero);
    useProcessorSettings(reference);
    // Rate, block size and channel count are all zero; the rate must still read back as 48000, and
    // 3000 stereo samples are then processed in one call.
    zero.prepare({0.0, 0, 0});
    reference.prepare({48000.0, 512, 2});
    EXPECT_EQ(zero.getSampleRate(), 48000.0);
    for (auto* shaper : {&zero, &reference})
        shaper->setUnboundAmount(70.0f);
    auto a = cmz::test::noiseBuffer(2, 3000, 11, 1.0f);
    auto b = a;
    zero.process(a);
    reference.process(b);
    // With the same settings and noise, the zero-rate shaper must match the 48 kHz reference bit
    // for bit, so the fallback reaches the processing itself and not only the reported rate.
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));
}

TEST(TransientShaper, BrokenSamplesDoNotPoisonTheDetector)
{
    TransientShaper shaper;
    useProcessorSettings(shaper);
    prepareAt(shaper);
    shaper.setUnboundAmount(100.0f);

    auto first = cmz::test::noiseBuffer(2, 512, 5, 1.0f);
    first.setSample(0, 100, std::numeric_limits<float>::quiet_NaN());
    first.setSample(1, 200, std::numeric_limits<float>::infinity());
    // A NaN on the left and an infinity on the right, both inside one 512-sample block.
    shaper.process(first);

    auto later = cmz::test::noiseBuffer(2, 4096, 6, 1.0f);
    shaper.process(later);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < later.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(later.getSample(c, i)));
}

TEST(TransientShaper, SilenceStaysSilentAndEmptyBuffersAreLeftAlone)
{
    TransientShaper shaper;
    prepareAt(shaper);
    shaper.setUnboundAmount(100.0f);
    juce::AudioBuffer<float> silence(2, 1024);
    silence.clear();
    shaper.process(silence);
    // Zero in must give exactly zero out, even at full amount.
    EXPECT_EQ(silence.getMagnitude(0, 1024), 0.0f);

    juce::AudioBuffer<float> empty(2, 0);
    shaper.process(empty);
    juce::AudioBuffer<float> none(0, 16);
    // Zero-sample and zero-channel buffers only have to go through process without failing;
    // nothing is checked on them.
    shaper.process(none);
}

TEST(TransientShaper, ProcessingBeforePrepareIsSafe)
{
    TransientShaper shaper;
    shaper.setUnboundAmount(100.0f);
    auto buffer = cmz::test::noiseBuffer(2, 256, 9, 1.0f);
    // No prepare call is made; channel 0 must still come out finite after processing from the
    // constructed state.
    shaper.process(buffer);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)));
}

TEST(TransientShaper, BoundParametersOverrideTheUnboundValues)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    addHostParameters(layout, "");
    ParameterTreeHost host(std::move(layout), "Parameters");

    TransientShaper bound, reference;
    // The ids are looked up in the host tree; the prefix is empty here, matching the layout built
    // above.
    bound.bindParameters(host.tree(), "ts_amount", "ts_speed");
    bound.setUnboundAmount(100.0f); // ignored once bound
    for (auto* shaper : {&bound, &reference})
    {
        useProcessorSettings(*shaper);
        prepareAt(*shaper);
    }

    // The tree's default amount of 0 leaves the signal alone.
    auto in = clickOnQuietDc(6000, 4800);
    auto out = in;
    cmz::test::processInPieces(bound, out, 512);
    // The tree's default amount of 0 wins over the unbound 100, so this first pass is bit-exact.
    EXPECT_TRUE(cmz::test::bitIdentical(in, out));

    ASSERT_TRUE(host.setPlainValue("ts_amount", -40.0f));
    ASSERT_TRUE(host.setPlainValue("ts_speed", 250.0f));
    reference.setUnboundAmount(-40.0f);
    reference.setUnboundSpeed(250.0f);
    auto viaTree = in;
    auto viaSetters = in;
    // The bound shaper has already run one pass at amount 0 and the reference none, yet the two
    // outputs must match bit for bit.
    cmz::test::processInPieces(bound, viaTree, 512);
    cmz::test::processInPieces(reference, viaSetters, 512);
    EXPECT_TRUE(cmz::test::bitIdentical(viaTree, viaSetters));
    // -40% of the 18.0618 dB seen for negative amounts is -7.2247 dB at the click sample.
    EXPECT_NEAR(gainDbAt(in, viaTree, 0, 4800), -0.4f * 18.0618f, 0.01f);
}

TEST(TransientShaper, MissingSpeedParameterReadsAsTheSlowestSpeed)
{
    // Bound with an amount but no speed: the speed reads as 10, the longest release.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    addHostParameters(layout, "");
    ParameterTreeHost host(std::move(layout), "Parameters");
    ASSERT_TRUE(host.setPlainValue("ts_amount", 100.0f));

    TransientShaper missingSpeed, slowest;
    // The speed id is absent from the tree, while the amount id is found and set to 100.
    missingSpeed.bindParameters(host.tree(), "ts_amount", "no_such_id");
    slowest.setUnboundAmount(100.0f);
    slowest.setUnboundSpeed(10.0f);
    for (auto* shaper : {&missingSpeed, &slowest})
        prepareAt(*shaper);

    auto a = clickOnQuietDc(9600, 4800);
    auto b = a;
    cmz::test::processInPieces(missingSpeed, a, 512);
    cmz::test::processInPieces(slowest, b, 512);
    // Neither shaper sets a depth, so both use the default one; the 9600 samples leave 4800 after
    // the click for the long release to show.
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));
}

INSTANTIATE_TEST_SUITE_P(TransientShaper, ModuleContract,
                         ::testing::Values(ModuleContractCase{
                             "TransientShaper", [] { return std::make_unique<TransientShaper>(); },
                             // No layout of its own: the contract tree carries the two host parameters instead.
                             [](auto& layout, const juce::String& prefix) { addHostParameters(layout, prefix); },
                             [](cmz::Processor& module, auto& tree, const juce::String& prefix) {
                                 // The contract hands the module over as cmz::Processor, and the
                                 // factory above made a TransientShaper, so the downcast matches;
                                 // the ids get the contract's prefix, as addHostParameters gave
                                 // them.
                                 static_cast<TransientShaper&>(module).bindParameters(tree, prefix + "ts_amount",
                                                                                      prefix + "ts_speed");
                             },
                             0}),
                         moduleContractName);
} // namespace WUMP_UNIT_ID
