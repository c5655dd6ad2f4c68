/*
 * Runs a shared set of contract tests over any module described by a ModuleContractCase, which
 * supplies a factory, optional hooks to add and bind parameters, the expected latency and optional
 * channels-apart settings. Helpers build a host tree under one prefix, bind modules to it and
 * drive them with a deterministic noise, sine and silence signal in blocks. Most tests run two
 * instances side by side and require bit-identical output, so any hidden per-instance difference
 * in state shows up. The remaining tests only require finite output under empty buffers,
 * mismatched channel counts, unusable specs and a sweep of rates, block sizes and random settings.
 */
#include "dsp/ModuleContract.h"

#include "support/HiddenTreeHost.h"
#include "support/ParameterTreeHost.h"
#include "support/PassThroughModule.h"
#include "support/ReferenceOutput.h"
#include "support/SignalMeasure.h"
#include "support/StereoVersusMono.h"

#include <cmath>
#include <limits>

using cmz::test::allFinite;
using cmz::test::bitIdentical;

// Gives each instantiated case its own name as the test-name suffix, so a failure points at the
// module that broke the contract.
std::string moduleContractName(const ::testing::TestParamInfo<ModuleContractCase>& info)
{
    return info.param.name;
}

namespace
{
// The same prefix goes to both addParameters and bindParameters, and to setPlainValue in the
// stereo test, so the IDs that are added are the IDs that get looked up.
const juce::String contractPrefix = "contract_";

// ProcessSpec's members are rate, maximum block size and channel count, in that order; zero values
// pass through unchanged, which the unusable-spec test relies on.
juce::dsp::ProcessSpec specOf(double rate, int blockSize, int channels)
{
    return {rate, static_cast<juce::uint32>(blockSize), static_cast<juce::uint32>(channels)};
}

// A module with its own tree: parameters added and bound under the contract prefix when the
// module has them.
struct BoundModule
{
    // Declared before module, so the module is destroyed first (members go in reverse order) while
    // the tree it is bound to still exists.
    std::unique_ptr<ParameterTreeHost> host;
    std::unique_ptr<cmz::Processor> module;
};

// The Host parameter lets the same helper build a HiddenTreeHost; a case without addParameters
// gets a host with an empty layout.
template <typename Host = ParameterTreeHost> std::unique_ptr<Host> makeHost(const ModuleContractCase& c)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    if (c.addParameters)
        c.addParameters(layout, contractPrefix);
    return std::make_unique<Host>(std::move(layout));
}

// A case without bindParameters is left unbound, so its module runs on its fallback settings.
void bind(const ModuleContractCase& c, cmz::Processor& module, ParameterTreeHost& host)
{
    if (c.bindParameters)
        c.bindParameters(module, host.tree(), contractPrefix);
}

// Noise, then a loud low sine, then silence: enough to wake followers, gates and resonances.
void fillTestSignal(juce::AudioBuffer<float>& buffer, int startSample, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const int n = startSample + i;
            // The section comes from the absolute sample index, so the pattern continues across
            // blocks whatever the block size: n = 1500 gives 1 (sine), n = 2100 gives 2 (silence,
            // s stays 0), n = 3100 gives 0 again.
            const int section = (n / 1024) % 3;
            float s = 0.0f;
            if (section == 0)
                s = 2.0f * random.nextFloat() - 1.0f;
            else if (section == 1)
                s = 0.9f * std::sin(0.0142f * static_cast<float>(n) + static_cast<float>(ch));
            // Random values are drawn only in noise sections and in channel-major order, so two
            // runs match only when they start from equal Random states and use the same buffer
            // shape.
            buffer.setSample(ch, i, s);
        }
}

// Runs `total` samples through the module in blocks of `blockSize`; false at the first block that
// leaves a non-finite sample.
bool runFinite(cmz::Processor& module, int total, int blockSize, int channels, juce::Random& random,
               const std::function<void(int)>& beforeBlock = {})
{
    juce::AudioBuffer<float> buffer(channels, blockSize);
    for (int pos = 0; pos < total; pos += blockSize)
    {
        // Called with the block's start position before the block is filled, so settings changed
        // here apply to that block.
        if (beforeBlock)
            beforeBlock(pos);
        // Keeps the allocation and shortens only the last block; for total 2048 and block 7 the
        // final block holds 2048 - 2044 = 4 samples.
        buffer.setSize(channels, std::min(blockSize, total - pos), false, false, true);
        fillTestSignal(buffer, pos, random);
        module.process(buffer);
        if (!allFinite(buffer))
            return false;
    }
    return true;
}
} // namespace

// Checks the base interface through the pass-through module: not bypassed, no latency, and
// processWithSidechain reaches process both with and without a sidechain buffer, giving two calls.
TEST(ModuleInterface, DefaultsForwardAndReportNoLatency)
{
    PassThroughModule module;
    EXPECT_FALSE(module.bypassed);
    EXPECT_EQ(module.getLatencySamples(), 0);

    juce::AudioBuffer<float> buffer(2, 16);
    juce::AudioBuffer<float> sidechain(2, 16);
    module.processWithSidechain(buffer, &sidechain);
    module.processWithSidechain(buffer, nullptr);
    EXPECT_EQ(module.processCalls, 2);
}

TEST_P(ModuleContract, ReportsItsLatencyAfterPrepare)
{
    auto module = GetParam().make();
    module->prepare(specOf(44100.0, 512, 2));
    EXPECT_EQ(module->getLatencySamples(), GetParam().latencyAt44k);
}

// Both instances are bound to one host with the same random settings, so only the entry point
// differs. Comparing twelve blocks in a row also covers state carried between blocks.
TEST_P(ModuleContract, ProcessWithoutSidechainEqualsProcess)
{
    const ModuleContractCase& c = GetParam();
    auto host = makeHost(c);
    juce::Random settings(31);
    host->randomiseParameters(settings);

    auto plain = c.make();
    auto viaSidechain = c.make();
    bind(c, *plain, *host);
    bind(c, *viaSidechain, *host);
    plain->prepare(specOf(48000.0, 256, 2));
    viaSidechain->prepare(specOf(48000.0, 256, 2));

    juce::Random random(17);
    juce::AudioBuffer<float> a(2, 256), b(2, 256);
    for (int block = 0; block < 12; ++block)
    {
        fillTestSignal(a, block * 256, random);
        b.makeCopyOf(a);
        plain->process(a);
        viaSidechain->processWithSidechain(b, nullptr);
        ASSERT_TRUE(bitIdentical(a, b)) << "block " << block;
    }
}

TEST_P(ModuleContract, UnboundModuleProcessesOnItsFallbacks)
{
    auto module = GetParam().make();
    module->prepare(specOf(44100.0, 512, 2));
    juce::Random random(3);
    // 8192 samples is eight 1024-sample sections, so the unbound module sees noise, sine and
    // silence several times.
    EXPECT_TRUE(runFinite(*module, 8192, 512, 2, random));
}

// A tree that lacks every one of the module's IDs must leave the module exactly as if bind had
// never been called, block after block.
TEST_P(ModuleContract, BindingToATreeWithoutItsParametersActsUnbound)
{
    const ModuleContractCase& c = GetParam();
    if (!c.bindParameters)
        GTEST_SKIP() << "no parameters to bind";

    ParameterTreeHost emptyHost{juce::AudioProcessorValueTreeState::ParameterLayout{}};
    auto unbound = c.make();
    auto boundToNothing = c.make();
    c.bindParameters(*boundToNothing, emptyHost.tree(), contractPrefix);
    unbound->prepare(specOf(44100.0, 512, 2));
    boundToNothing->prepare(specOf(44100.0, 512, 2));

    juce::Random random(23);
    juce::AudioBuffer<float> a(2, 512), b(2, 512);
    for (int block = 0; block < 6; ++block)
    {
        fillTestSignal(a, block * 512, random);
        b.makeCopyOf(a);
        unbound->process(a);
        boundToNothing->process(b);
        ASSERT_TRUE(bitIdentical(a, b)) << "block " << block;
    }
}

namespace
{
// Runs a module that hears of each move by itself beside one bound again after every move (binding again makes a
// module read everything afresh); `move` sets random values on a host. Both must give the same numbers.
template <typename Host, typename Move>
void expectMovesHeardAsRebinding(const ModuleContractCase& c, Move move, int settingsSeed, int signalSeed)
{
    // Two separate hosts fed from Random objects with the same seed end up with equal values, yet
    // only one module is bound again after each move.
    auto listeningHost = makeHost<Host>(c), rebindingHost = makeHost<Host>(c);
    auto listening = c.make(), rebinding = c.make();
    bind(c, *listening, *listeningHost);
    bind(c, *rebinding, *rebindingHost);
    juce::Random settingsA(settingsSeed), settingsB(settingsSeed);
    // The first move happens before prepare, so both modules start from the same non-default
    // settings.
    move(*listeningHost, settingsA);
    move(*rebindingHost, settingsB);
    listening->prepare(specOf(48000.0, 64, 2));
    rebinding->prepare(specOf(48000.0, 64, 2));

    juce::Random random(signalSeed);
    juce::AudioBuffer<float> a(2, 64), b(2, 64);
    for (int block = 0; block < 48; ++block)
    {
        // Moves fall on blocks 4, 12, 20, 28, 36 and 44 of the 48, six in all. The rebinding
        // module is bound again before it processes, so the listening one must pick up the same
        // values at the same block.
        if (block % 8 == 4)
        {
            move(*listeningHost, settingsA);
            move(*rebindingHost, settingsB);
            bind(c, *rebinding, *rebindingHost);
        }
        fillTestSignal(a, block * 64, random);
        b.makeCopyOf(a);
        listening->process(a);
        rebinding->process(b);
        ASSERT_TRUE(bitIdentical(a, b)) << "block " << block;
    }
}
} // namespace

// Modules work their settings out only after a parameter moved; a notified move takes effect at the next block.
TEST_P(ModuleContract, SettingsMovedBetweenBlocksTakeEffectAtTheNextBlock)
{
    const ModuleContractCase& c = GetParam();
    if (!c.bindParameters)
        GTEST_SKIP() << "no parameters to bind";
    // Notified moves go through the host's normal parameter path.
    expectMovesHeardAsRebinding<ParameterTreeHost>(
        c, [](ParameterTreeHost& host, juce::Random& r) { host.randomiseParameters(r); }, 61, 19);
}

// The plug-in writes its hidden tree on the audio thread without the tree's listener lock: the value is stored and
// the module's watch touched directly. A module must hear of every such move as it hears of a notified one.
TEST_P(ModuleContract, SettingsWrittenWithoutLocksTakeEffectAtTheNextBlock)
{
    const ModuleContractCase& c = GetParam();
    if (!c.bindParameters)
        GTEST_SKIP() << "no parameters to bind";
    // Same comparison with values written through HiddenTreeHost's lock-free path, using different
    // seeds from the notified test.
    expectMovesHeardAsRebinding<HiddenTreeHost>(
        c, [](HiddenTreeHost& host, juce::Random& r) { host.randomiseLockFree(r); }, 83, 23);
}

TEST_P(ModuleContract, EmptyBuffersAreHarmless)
{
    auto module = GetParam().make();
    module->prepare(specOf(44100.0, 512, 2));

    // Covers zero samples in stereo and mono and zero channels with samples. Afterwards the module
    // must still produce finite output for four ordinary blocks.
    juce::AudioBuffer<float> noSamples(2, 0), monoNoSamples(1, 0), noChannels(0, 512);
    module->process(noSamples);
    module->process(monoNoSamples);
    module->process(noChannels);

    juce::Random random(5);
    EXPECT_TRUE(runFinite(*module, 2048, 512, 2, random));
}

TEST_P(ModuleContract, MonoAndStereoBuffersProcessFinite)
{
    // All four pairings of prepared and fed channel count; each pairing gets a fresh module and
    // the same signal seed.
    for (const int preparedChannels : {1, 2})
        for (const int bufferChannels : {1, 2})
        {
            auto module = GetParam().make();
            module->prepare(specOf(48000.0, 256, preparedChannels));
            juce::Random random(41);
            EXPECT_TRUE(runFinite(*module, 4096, 256, bufferChannels, random))
                << "prepared for " << preparedChannels << ", fed " << bufferChannels << " channel(s)";
        }
}

TEST_P(ModuleContract, UnusableSpecFallsBackWithoutFailing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative and NaN rates, zero block size, zero channels, and all three zero. Each
    // module is then fed 2-channel, 256-sample blocks regardless of what it was prepared for.
    const juce::dsp::ProcessSpec specs[] = {specOf(0.0, 512, 2),   specOf(-44100.0, 512, 2), specOf(nan, 512, 2),
                                            specOf(44100.0, 0, 2), specOf(44100.0, 512, 0),  specOf(0.0, 0, 0)};
    for (const auto& spec : specs)
    {
        auto module = GetParam().make();
        module->prepare(spec);
        juce::Random random(13);
        EXPECT_TRUE(runFinite(*module, 2048, 256, 2, random))
            << "rate " << spec.sampleRate << ", block " << spec.maximumBlockSize << ", channels " << spec.numChannels;
    }
}

TEST_P(ModuleContract, SeededRobustnessSweepStaysFinite)
{
    const ModuleContractCase& c = GetParam();
    auto host = makeHost(c);
    auto module = c.make();
    bind(c, *module, *host);

    // The settings and signal generators keep running across the twenty rate and block-size pairs,
    // so each pair gets new settings and new input.
    juce::Random settings(0x5eed);
    juce::Random signal(0xa0d10);
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
        for (const int blockSize : {1, 7, 64, 512})
        {
            host->randomiseParameters(settings);
            // The same module is prepared again for every pair without being rebuilt, so prepare
            // must also work as a re-prepare.
            module->prepare(specOf(rate, blockSize, 2));
            // New random settings every 512 samples, so changes land in the middle of the run.
            const bool finite = runFinite(*module, 2048, blockSize, 2, signal,
                                          [&](int pos)
                                          {
                                              // Fires only when a block starts exactly on a
                                              // multiple of 512; with block size 64 that is at
                                              // positions 512, 1024 and 1536.
                                              if (pos > 0 && pos % 512 == 0)
                                                  host->randomiseParameters(settings);
                                          });
            ASSERT_TRUE(finite) << "rate " << rate << ", block size " << blockSize;
        }
}

// Both channels of a stereo buffer run side by side; under settings that keep them apart each gets bit for bit what
// a mono instance gives it, in blocks of one length and in blocks of every kind of length (single frames, odd,
// shorter and longer than the stereo paths' internal pieces), with a setting moved half way.
TEST_P(ModuleContract, StereoGivesEachChannelItsMonoNumbers)
{
    const ModuleContractCase& c = GetParam();
    if (c.channelsApart.empty())
        GTEST_SKIP() << "no settings listed under which it keeps its channels apart";

    // The second blocking mixes single frames, odd lengths, and lengths below and above 64, 128
    // and 512.
    const std::vector<int> blockings[] = {
        {512}, {1, 37, 64, 300, 5, 33, 512, 31, 2, 71, 72, 73, 128, 3, 9, 14, 100, 1024, 7, 50, 17}};
    const auto input = cmz::test::ReferenceOutput::programme(0.7f);
    const int half = input.getNumSamples() / 2;
    for (size_t k = 0; k < c.channelsApart.size(); ++k)
        for (size_t b = 0; b < std::size(blockings); ++b)
        {
            const ChannelsApartCase& apart = c.channelsApart[k];
            // Each rig has its own host and module, so moving a setting on one cannot reach
            // another.
            BoundModule rigs[3]; // stereo, left alone, right alone
            for (auto& rig : rigs)
            {
                rig.host = makeHost(c);
                rig.module = c.make();
                bind(c, *rig.module, *rig.host);
                for (const auto& [name, value] : apart.settings)
                    ASSERT_TRUE(rig.host->setPlainValue(contractPrefix + name, value)) << name;
                rig.module->prepare(specOf(48000.0, 512, 2));
            }
            int block = 0;
            // Lets the case steer every rig identically before each block, with the block index
            // counted from 0.
            const auto steer = [&]
            {
                if (apart.beforeBlock)
                    for (auto& rig : rigs)
                        apart.beforeBlock(*rig.module, block);
            };
            steer();
            EXPECT_TRUE(cmz::test::stereoMatchesMono(
                input, [&](auto& buffer) { rigs[0].module->process(buffer); },
                [&](auto& buffer) { rigs[1].module->process(buffer); },
                [&](auto& buffer) { rigs[2].module->process(buffer); }, blockings[b],
                [&](int reached, int length)
                {
                    // Taking reached as the end of a piece of length samples, this holds for the
                    // one piece whose span covers half. For example, with half = 1000 and pieces
                    // of 512, reached = 1024 passes (1024 - 512 < 1000) and 1536 fails. The
                    // halfway settings therefore land once, before the next piece.
                    if (reached >= half && reached - length < half)
                        for (auto& rig : rigs)
                            for (const auto& [name, value] : apart.halfway)
                                rig.host->setPlainValue(contractPrefix + name, value);
                    ++block;
                    steer();
                }))
                << "case " << k << ", blocking " << b;
        }
}

// Runs every contract test on the pass-through module with the interface's defaults; each module's
// own test file instantiates the same suite for its case, as the Shifter test does.
INSTANTIATE_TEST_SUITE_P(InterfaceDefaults, ModuleContract,
                         ::testing::Values(ModuleContractCase{
                             "PassThrough", [] { return std::make_unique<PassThroughModule>(); }, {}, {}, 0}),
                         moduleContractName);
