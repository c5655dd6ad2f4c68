/*
 * Runs three-band dynamics with a lookahead: builds and binds forty parameters from two tables,
 * turns them into per-band gain laws and follower times, then processes audio in chunks.
 * updateParameters runs only when the parameter watch reports a change. Each chunk, optionally
 * upsampled first, is split into bands, each band's level is measured on the undelayed signal, and
 * each band goes through a delay ring and gain kernel that add into wet and dry sum lines; finally
 * amount and output gain mix them. All stages share the sixteen scratch lines, indexed by band and
 * channel, and the per-band, per-channel followers and rings. prepare must run before process,
 * since chunkSize stays 0 until then; until bindParameters runs, every read takes its row's
 * fallback.
 */
#include "dsp/modules/MultibandDynamics/MultibandDynamics.h"
#include "dsp/lanes/WideLanes.h"

#include "dsp/lanes/Float4.h"
#include "dsp/parameters/ParameterMakers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cmz::dsp
{
namespace
{
// Picks the maker addRow uses: toggle becomes a bool, choice a two-item choice, floating a ranged
// float.
enum class BandKind
{
    floating,
    toggle,
    choice
};

// One module-wide parameter: defaultValue is what the layout starts at, while fallback is what
// readRow returns without a binding; start, end, interval and skew feed both the NormalisableRange
// and readRow's clamp.
struct ParameterRow
{
    const char* suffix;
    const char* name;
    BandKind kind;
    float start, end, interval, skew;
    float defaultValue;
    float fallback; // used while the parameter is not bound
};

// Same as ParameterRow, but with one default per band, indexed like bandParts.
struct BandParameterRow
{
    const char* suffix;
    const char* name;
    BandKind kind;
    float start, end, interval, skew;
    float defaults[MultibandDynamics::numBands]; // low, mid, high
    float fallback;
};

// Layout order. Bools and the choice carry their range as 0..1 so that one clamp serves every row.
// The side-chain rows exist for the tree only: nothing feeds a side-chain.
const ParameterRow moduleRows[] = {
    {"output", "Output", BandKind::floating, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, 0.0f},
    {"time", "Time", BandKind::floating, 10.0f, 1000.0f, 0.1f, 0.5f, 100.0f, 100.0f},
    {"amount", "Amount", BandKind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 100.0f},
    {"detection", "RMS", BandKind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
    {"softKnee", "Soft Knee", BandKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {"crossLow", "Low Split Freq", BandKind::floating, 20.0f, 20000.0f, 0.1f, 0.3f, 88.3f, 250.0f},
    {"crossHigh", "High Split Freq", BandKind::floating, 20.0f, 20000.0f, 0.1f, 0.3f, 2500.0f, 2500.0f},
    {"scEnable", "External", BandKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {"scMix", "SC Mix", BandKind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 100.0f},
    {"scGain", "SC Gain", BandKind::floating, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, 0.0f},
};

// Without a binding both ratios fall back to 1.0, which makes each slope 0 in updateParameters, so
// the band is neutral; enable and solo are read through readSwitchOr instead of these fallbacks.
const BandParameterRow bandRows[] = {
    {"enable", "Activator", BandKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f}, 0.0f},
    {"solo", "Solo", BandKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f}, 0.0f},
    {"inputDb", "Input", BandKind::floating, -24.0f, 24.0f, 0.1f, 1.0f, {5.2f, 5.2f, 5.2f}, 0.0f},
    {"belowThr", "Below Threshold", BandKind::floating, -60.0f, 6.0f, 0.1f, 1.0f, {-40.8f, -41.8f, -40.8f}, -36.0f},
    {"belowRatio", "Below Ratio", BandKind::floating, 0.1f, 1000.0f, 0.01f, 0.5f, {4.17f, 4.17f, 4.17f}, 1.0f},
    {"aboveThr", "Above Threshold", BandKind::floating, -60.0f, 6.0f, 0.1f, 1.0f, {-33.8f, -30.2f, -35.5f}, -12.0f},
    {"aboveRatio", "Above Ratio", BandKind::floating, 0.1f, 1000.0f, 0.01f, 0.5f, {66.7f, 66.7f, 1000.0f}, 1.0f},
    {"attack", "Attack", BandKind::floating, 0.1f, 300.0f, 0.01f, 0.3f, {47.8f, 22.4f, 13.5f}, 10.0f},
    {"release", "Release", BandKind::floating, 1.0f, 3000.0f, 0.1f, 0.3f, {282.0f, 282.0f, 132.0f}, 100.0f},
    {"outputDb", "Output", BandKind::floating, -24.0f, 24.0f, 0.1f, 1.0f, {10.3f, 5.7f, 10.3f}, 0.0f},
};

// bindParameters and updateParameters index the rows with the enum slots, so each table needs
// exactly as many rows as its enum has slots: 10 module rows plus 3 × 10 band rows.
static_assert(std::size(moduleRows) == 10 && std::size(bandRows) == 10, "forty parameters in all");

// Index b here matches bands, followers and rings, and the order of each row's defaults.
const char* const bandParts[MultibandDynamics::numBands] = {"low_", "mid_", "high_"};
// Put before each row name, so the low band's attack is shown as "Low Attack".
const char* const bandWords[MultibandDynamics::numBands] = {"Low", "Mid", "High"};

// A claimed block size only bounds the scratch memory: processing walks any block in pieces.
constexpr std::uint32_t largestBandBlock = 1u << 18;

// Likewise a claimed rate only sizes the lookahead rings; nothing real runs above 64 x 48 kHz.
constexpr double highestSampleRate = 3072000.0;

constexpr float dbPerLog2OfPower = 3.0103f;     // 10 log10(2)
constexpr float dbPerLog2OfAmplitude = 6.0206f; // 20 log10(2)
constexpr float timeToFollowerMs = 0.4343f;

// defaultValue is passed separately so one function serves both module rows (row.defaultValue) and
// band rows (row.defaults[b]).
template <typename Row>
void addRow(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::ParameterID& id,
            const juce::String& name, const Row& row, float defaultValue)
{
    switch (row.kind)
    {
    case BandKind::toggle:
        // A stored default of 1.0 turns the switch on; 0.0 leaves it off.
        layout.add(makeBool(id, name, defaultValue > 0.5f));
        break;
    case BandKind::choice:
        // The default becomes the choice index: detection's 1.0 selects "RMS", whereas an unbound
        // detection falls back to 0, which updateParameters reads as peak.
        layout.add(makeChoice(id, name, juce::StringArray{"Peak", "RMS"}, static_cast<int>(defaultValue)));
        break;
    case BandKind::floating:
        layout.add(makeFloat(id, name, juce::NormalisableRange<float>(row.start, row.end, row.interval, row.skew),
                             defaultValue));
        break;
    }
}

// The bound value clamped to its range, or the fallback while unbound (or if a host ever hands us a NaN).
template <typename Row> float readRow(const std::atomic<float>* parameter, const Row& row) noexcept
{
    const float value = readOr(parameter, row.fallback);
    // NaN is the only value unequal to itself; infinities pass through and jlimit clamps them to
    // an end of the range.
    if (!(value == value))
        return row.fallback;
    return juce::jlimit(row.start, row.end, value);
}

} // namespace

// Caches the last dB value; the cache starts as NaN, which never compares equal, so the first call
// always computes. At -100 dB or below the gain is exactly 0; 6 dB gives 10^0.3 ≈ 1.995.
float MultibandDynamics::Decibels::toGain(float newDb) noexcept
{
    if (!(newDb == db))
    {
        db = newDb;
        gain = newDb <= -100.0f ? 0.0f : std::pow(10.0f, newDb / 20.0f);
    }
    return gain;
}

MultibandDynamics::MultibandDynamics() = default;
MultibandDynamics::~MultibandDynamics() = default;

// Adds all module rows first, then every band row for low, mid and high in turn, so the layout
// order follows the tables.
void MultibandDynamics::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                      const juce::String& prefix)
{
    for (const auto& row : moduleRows)
        addRow(layout, makeParameterId(prefix, row.suffix), row.name, row, row.defaultValue);

    for (int b = 0; b < numBands; ++b)
        for (const auto& row : bandRows)
            addRow(layout, makeParameterId(prefix + bandParts[b], row.suffix),
                   juce::String(bandWords[b]) + " " + row.name, row, row.defaults[b]);
}

// Binding through the watch makes each pointer part of the change check in processWithSidechain.
// Slot p in each array pairs with row p of its table.
void MultibandDynamics::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    const auto bindRaw = [this](auto&&... args) { return watch.bindRaw(args...); };
    for (int p = 0; p < numModuleParameters; ++p)
        moduleParameters[static_cast<size_t>(p)] = bindRaw(tree, prefix, moduleRows[p].suffix);

    for (int b = 0; b < numBands; ++b)
        for (int p = 0; p < numBandParameters; ++p)
            bandParameters[static_cast<size_t>(b)][static_cast<size_t>(p)] =
                bindRaw(tree, prefix + bandParts[b], bandRows[p].suffix);
}

// Turns every bound value into the cached gains, laws, splits and follower coefficients that the
// processing methods read.
void MultibandDynamics::updateParameters() noexcept
{
    const auto module = [this](ModuleParameter p)
    { return readRow(moduleParameters[static_cast<size_t>(p)], moduleRows[p]); };

    outputGain = outputGainDb.toGain(module(moduleOutput));
    // Time is a percentage: 100 leaves attack and release as set, 50 halves them, and the 10..1000
    // range maps to 0.1..10.
    timeScale = juce::jlimit(0.05f, 10.0f, module(moduleTime) / 100.0f);
    amountValue = juce::jlimit(0.0f, 1.0f, module(moduleAmount) / 100.0f);
    // Detection is the choice index, and 1 ("RMS") selects mean-square following.
    rmsDetection = static_cast<int>(module(moduleDetection)) == 1;
    const float kneeWidth = module(moduleSoftKnee) > 0.5f ? 6.0f : 0.0f;
    const float lowSplit = module(moduleCrossLow);
    // Keeps the high split at least 5 % above the low one: low 1000 Hz with high 800 Hz gives high
    // 1050 Hz.
    const float highSplit = std::max(module(moduleCrossHigh), 1.05f * lowSplit);

    // The crossover keeps both splits inside 10 Hz .. 0.49 x its rate.
    for (auto& crossover : crossovers)
        crossover.setSplits(lowSplit, highSplit);

    // Once any band is soloed, enable switches stop counting and only soloed bands carry weight.
    bool anySolo = false;
    for (int b = 0; b < numBands; ++b)
        anySolo = anySolo || readSwitchOr(bandParameters[static_cast<size_t>(b)][bandSolo], false);

    for (int b = 0; b < numBands; ++b)
    {
        const auto& pointers = bandParameters[static_cast<size_t>(b)];
        const auto band = [&pointers](BandParameter p)
        { return readRow(pointers[static_cast<size_t>(p)], bandRows[p]); };
        auto& state = bands[static_cast<size_t>(b)];

        // With the low band soloed, mid and high get weight 0 even if they are enabled.
        const bool on = readSwitchOr(pointers[anySolo ? bandSolo : bandEnable], false);
        state.weight = on ? 1.0f : 0.0f;
        state.inputGain = state.inputDb.toGain(band(bandInputDb));
        state.bandOutputGain = state.outputDb.toGain(band(bandOutputDb));

        const float above = band(bandAboveRatio);
        // A ratio below 1 is inverted and the sign flipped: 0.5 becomes ratio 2 with sign +1,
        // while 66.7 stays 66.7 with sign -1. The lower law below uses the opposite sign
        // convention.
        state.aboveLaw.ratio = std::max(1.0f, above < 1.0f ? 1.0f / above : above);
        state.aboveLaw.sign = above < 1.0f ? 1.0f : -1.0f;
        state.aboveLaw.threshold = band(bandAboveThr);

        const float below = band(bandBelowRatio);
        state.belowLaw.ratio = std::max(1.0f, below < 1.0f ? 1.0f / below : below);
        state.belowLaw.sign = below < 1.0f ? -1.0f : 1.0f;
        state.belowLaw.threshold = band(bandBelowThr);

        for (auto* law : {&state.aboveLaw, &state.belowLaw})
        {
            // A ratio of 4 gives slope 0.75, and a ratio of 1 gives slope 0. With the 6 dB knee,
            // kneeFactor is 1/12; a hard knee sets it to 0 rather than dividing by zero.
            law->slope = 1.0f - 1.0f / law->ratio;
            law->kneeWidth = kneeWidth;
            law->halfKnee = kneeWidth / 2.0f;
            law->kneeFactor = kneeWidth > 0.0f ? 1.0f / (2.0f * kneeWidth) : 0.0f;
        }
        // True only when both ratios are exactly 1 after inversion; bandKernel then skips the
        // laws.
        state.neutral = state.aboveLaw.slope == 0.0f && state.belowLaw.slope == 0.0f;

        // Example: attack 22.4 ms at Time 50 % gives 22.4 × 0.5 × 0.4343 ≈ 4.86 ms.
        const float attackMs = std::max(0.0f, band(bandAttack) * timeScale * timeToFollowerMs);
        const float releaseMs = std::max(0.0f, band(bandRelease) * timeScale * timeToFollowerMs);
        for (auto& follower : followers[static_cast<size_t>(b)])
        {
            // The coefficients cost two exponentials; only a changed time needs them.
            if (follower.attackMs != attackMs || follower.releaseMs != releaseMs)
            {
                follower.attackMs = attackMs;
                follower.releaseMs = releaseMs;
                follower.updateCoefficients();
            }
        }
    }
}

void MultibandDynamics::prepare(const juce::dsp::ProcessSpec& spec)
{
    // A rate of 0 or less becomes 44100 Hz, and a block size of 0 becomes 1024.
    sampleRate = spec.sampleRate > 0.0 ? std::min(spec.sampleRate, highestSampleRate) : 44100.0;
    maxBlockSize = static_cast<std::int32_t>(
        spec.maximumBlockSize >= 1 ? std::min(spec.maximumBlockSize, largestBandBlock) : 1024u);
    preparedChannels = spec.numChannels >= 1 ? static_cast<int>(spec.numChannels) : 2;

    if (oversample2x)
    {
        // Factor 1 means one stage, that is 2x, using half-band polyphase IIR filters at maximum
        // quality without integer latency; it is sized for preparedChannels.
        oversampler = std::make_unique<juce::dsp::Oversampling<float>>(
            static_cast<size_t>(preparedChannels), 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
            false);
        // Sized in base-rate samples; processWithSidechain therefore feeds it at most maxBlockSize
        // samples at a time.
        oversampler->initProcessing(static_cast<size_t>(maxBlockSize));
    }
    else
    {
        oversampler.reset();
    }

    // The crossovers, followers and latency all count at this rate.
    internalRate = oversample2x ? sampleRate * 2.0 : sampleRate;
    wideLanes = allowWideLanes && wideLanesAvailable();

    for (auto& crossover : crossovers)
        crossover.prepare(internalRate);

    // Rounds to the nearest sample: 1.5 ms at 48 kHz gives 72 samples, and 144 while oversampling.
    latencySamples = static_cast<std::int32_t>(static_cast<float>(lookaheadMs * internalRate * 0.001) + 0.5f);
    // At least 1024; oversampled blocks are twice as long, so a 512-sample block at 2x gives a
    // chunk of 1024.
    chunkSize = std::max<std::int32_t>(1024, oversample2x ? maxBlockSize * 2 : maxBlockSize);

    for (auto& bandRings : rings)
        for (auto& ring : bandRings)
        {
            // The history starts as zeros, so the first `delay` outputs after prepare or reset
            // come from silence.
            ring.delay = std::max(0, latencySamples);
            ring.history.assign(static_cast<size_t>(ring.delay), 0.0f);
        }

    for (auto& bandFollowers : followers)
        for (auto& follower : bandFollowers)
        {
            follower.sampleRate = internalRate;
            follower.updateCoefficients();
        }

    // Sixteen lines, laid out as scratch(index) expects.
    scratchStorage.assign(static_cast<size_t>(chunkSize) * 16, 0.0f);

    reset();
}

// Clears the filters, rings, followers and oversampler, and touches the watch so the next process
// re-reads every parameter. Both follower modes are zeroed.
void MultibandDynamics::reset()
{
    watch.touch();
    for (auto& crossover : crossovers)
        crossover.reset();

    for (auto& bandRings : rings)
        for (auto& ring : bandRings)
            std::fill(ring.history.begin(), ring.history.end(), 0.0f);

    for (auto& bandFollowers : followers)
        for (auto& follower : bandFollowers)
        {
            follower.peakState = 0.0f;
            follower.meanSquareState = 0.0f;
        }

    if (oversampler != nullptr)
        oversampler->reset();
}

void MultibandDynamics::process(juce::AudioBuffer<float>& buffer)
{
    processWithSidechain(buffer, nullptr);
}

void MultibandDynamics::processWithSidechain(juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>*)
{
    // Active for the whole call, covering the recursive filters and followers in every chunk.
    juce::ScopedNoDenormals noDenormals;

    if (watch.changed())
        updateParameters();

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    // chunkSize stays 0 until prepare has sized the scratch lines: nothing to work with before that.
    if (numChannels < 1 || numSamples < 1 || chunkSize < 1)
        return;

    // Without oversampling the whole buffer goes in at once; processBlock cuts it into chunks.
    if (oversampler == nullptr)
    {
        processBlock(juce::dsp::AudioBlock<float>(buffer));
        return;
    }

    // The oversampler holds exactly the prepared block size and channel count; feed it no more than that.
    const auto channels = static_cast<size_t>(std::min(numChannels, preparedChannels));
    // A 1500-sample buffer with maxBlockSize 1024 goes through as 1024 samples and then 476.
    // Channels beyond preparedChannels are left as they are.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int length = std::min(maxBlockSize, numSamples - start);
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), channels, static_cast<size_t>(start),
                                           static_cast<size_t>(length));
        // Up returns a block twice as long that processBlock changes in place; down then writes
        // the result back over the same region of the buffer.
        processBlock(oversampler->processSamplesUp(block));
        oversampler->processSamplesDown(block);
    }
}

// Only channels 0 and 1 are processed; a one-channel block takes the mono path.
void MultibandDynamics::processBlock(juce::dsp::AudioBlock<float> block) noexcept
{
    if (block.getNumChannels() < 1)
        return;

    float* left = block.getChannelPointer(0);
    float* right = block.getNumChannels() >= 2 ? block.getChannelPointer(1) : nullptr;
    const auto total = static_cast<int>(block.getNumSamples());

    // A 2048-sample block with chunkSize 1024 makes two calls, each using the scratch lines from
    // the start.
    for (int offset = 0; offset < total; offset += chunkSize)
    {
        const int n = std::min(chunkSize, total - offset);
        processBands(left + offset, right != nullptr ? right + offset : nullptr, n);
    }
}

void MultibandDynamics::processBands(float* left, float* right, int n) noexcept
{
    const int numChannels = right != nullptr ? 2 : 1;
    float* io[2] = {left, right};

    // Split, then measure every band on the undelayed signal.
    if (numChannels == 2 && wideLanes)
    {
        splitAndDetectEight(left, right, n);
    }
    else if (numChannels == 2)
    {
        // Left-channel bands go in even lines and right-channel bands in odd lines, as
        // detectLevelsPair reads them.
        float* const bandsLeft[] = {scratch(0), scratch(2), scratch(4)};
        float* const bandsRight[] = {scratch(1), scratch(3), scratch(5)};
        ThreeBandCrossover::processPairFour(crossovers[0], crossovers[1], left, right, bandsLeft, bandsRight, n);
        detectLevelsPair(n);
    }
    else
    {
        // Mono uses only crossovers[0] and the channel-0 lines.
        crossovers[0].process(left, scratch(0), scratch(2), scratch(4), n);
        detectLevels(0, n);
    }

    // Dry lines are cleared and filled only when amount is below 100 %.
    const bool mixDry = amountValue < 1.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        // The rings add every band into these sums, so they must start at zero on each chunk.
        std::fill_n(scratch(12 + c), n, 0.0f);
        if (mixDry)
            std::fill_n(scratch(14 + c), n, 0.0f);
    }

    // The level belongs to the undelayed signal: the gain acts a lookahead before the delayed band gets here.
    for (int b = 0; b < numBands; ++b)
    {
        // Built once per band per chunk, and shared by both channels.
        const MultibandGainKernel kernel = bandKernel(b);
        for (int c = 0; c < numChannels; ++c)
        {
            rings[static_cast<size_t>(b)][static_cast<size_t>(c)].run(
                kernel, scratch(b * 2 + c), scratch(6 + b * 2 + c), scratch(12 + c), scratch(14 + c), n, mixDry);
        }
    }

    // Broken input must not leave the filters or followers stuck on NaN once it has passed.
    for (int c = 0; c < numChannels; ++c)
    {
        // Runs after the rings have consumed the chunk, so a non-finite sample can affect at most
        // the chunk it arrived in.
        crossovers[static_cast<size_t>(c)].clearIfNotFinite();
        for (auto& bandFollowers : followers)
        {
            auto& follower = bandFollowers[static_cast<size_t>(c)];
            if (!std::isfinite(follower.peakState) || !std::isfinite(follower.meanSquareState))
                follower.reset();
        }
    }

    // The kernel already scales wet by amount; at 70 %, wet carries 0.7 and the dry sum gets 0.3.
    const float dryShare = 1.0f - amountValue;
    for (int c = 0; c < numChannels; ++c)
    {
        float* out = io[c];
        const float* wet = scratch(12 + c);
        const float* dry = scratch(14 + c);
        if (mixDry)
            for (int i = 0; i < n; ++i)
                out[i] = (wet[i] + dryShare * dry[i]) * outputGain;
        else
            for (int i = 0; i < n; ++i)
                out[i] = wet[i] * outputGain;
    }
}

// The shown caller uses this only for mono, with channel 0. Each band's state rises with the
// attack coefficient while the input exceeds it, and falls with the release coefficient otherwise.
void MultibandDynamics::detectLevels(int channel, int n) noexcept
{
    // One follower per band; the three recursions run side by side in one loop so that they overlap, and leave the
    // follower state of every sample in the level lines. Each mode keeps its own state, so switching modes resumes
    // the other where it stopped.
    struct Lane
    {
        const float* signal;
        float* level;
        // attackRest and releaseRest hold 1 - coefficient, so every step is a one-pole blend.
        float state, gain, attack, release, attackRest, releaseRest;
    };
    Lane lanes[numBands];
    for (int b = 0; b < numBands; ++b)
    {
        const auto& follower = followers[static_cast<size_t>(b)][static_cast<size_t>(channel)];
        lanes[b] = {scratch(b * 2 + channel),
                    scratch(6 + b * 2 + channel),
                    rmsDetection ? follower.meanSquareState : follower.peakState,
                    bands[static_cast<size_t>(b)].inputGain,
                    follower.attackCoefficient,
                    follower.releaseCoefficient,
                    1.0f - follower.attackCoefficient,
                    1.0f - follower.releaseCoefficient};
    }

    if (rmsDetection)
    {
        for (int i = 0; i < n; ++i)
            for (auto& lane : lanes)
            {
                const float v = lane.gain * lane.signal[i];
                const float square = v * v;
                const float e = lane.state;
                // Example: with attack 0.9, state 0 and square 1, the new state is 0.1.
                lane.state = square > e ? e * lane.attack + square * lane.attackRest
                                        : e * lane.release + square * lane.releaseRest;
                lane.level[i] = lane.state;
            }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            for (auto& lane : lanes)
            {
                const float magnitude = std::abs(lane.gain * lane.signal[i]);
                const float e = lane.state;
                lane.state = magnitude > e ? e * lane.attack + magnitude * lane.attackRest
                                           : e * lane.release + magnitude * lane.releaseRest;
                lane.level[i] = lane.state;
            }
    }

    // Only the active mode's state is written back, so the other mode keeps what it had.
    for (int b = 0; b < numBands; ++b)
    {
        auto& follower = followers[static_cast<size_t>(b)][static_cast<size_t>(channel)];
        (rmsDetection ? follower.meanSquareState : follower.peakState) = lanes[b].state;
    }
}

// The follower recursions of both channels, the three bands of a channel in the lanes of one register (the
// numbers of detectLevels). Four samples at a time are turned from band lines into per-sample registers
// and back.
void MultibandDynamics::detectLevelsPair(int n) noexcept
{
    // Lanes 0..2 hold bands low, mid and high; results from the fourth lane are never stored.
    Float4 state[2], gain, attack[2], release[2], attackRest[2], releaseRest[2];
    float gains[numBands];
    for (int b = 0; b < numBands; ++b)
        gains[b] = bands[static_cast<size_t>(b)].inputGain;
    gain = Float4::lanes(gains[0], gains[1], gains[2]);
    for (int c = 0; c < 2; ++c)
    {
        float s[numBands], a[numBands], r[numBands];
        for (int b = 0; b < numBands; ++b)
        {
            const auto& f = followers[static_cast<size_t>(b)][static_cast<size_t>(c)];
            s[b] = rmsDetection ? f.meanSquareState : f.peakState;
            a[b] = f.attackCoefficient;
            r[b] = f.releaseCoefficient;
        }
        state[c] = Float4::lanes(s[0], s[1], s[2]);
        attack[c] = Float4::lanes(a[0], a[1], a[2]);
        release[c] = Float4::lanes(r[0], r[1], r[2]);
        attackRest[c] = Float4::lanes(1.0f - a[0], 1.0f - a[1], 1.0f - a[2]);
        releaseRest[c] = Float4::lanes(1.0f - r[0], 1.0f - r[1], 1.0f - r[2]);
    }

    const bool rms = rmsDetection;
    // Applies one sample of all three bands of channel c; select takes the attack blend in each
    // lane where the input exceeds the state.
    const auto step = [&](int c, Float4 x) noexcept
    {
        const Float4 v = gain * x;
        const Float4 input = rms ? v * v : Float4::abs(v);
        const Float4 e = state[c];
        state[c] =
            Float4::select(input > e, e * attack[c] + input * attackRest[c], e * release[c] + input * releaseRest[c]);
        return state[c];
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int c = 0; c < 2; ++c)
        {
            Float4 r0 = Float4::load(scratch(c) + i), r1 = Float4::load(scratch(2 + c) + i),
                   r2 = Float4::load(scratch(4 + c) + i), r3;
            Float4::transpose(r0, r1, r2, r3);
            // These four steps must run r0 to r3 in that order, since each carries the state to
            // the next sample.
            r0 = step(c, r0);
            r1 = step(c, r1);
            r2 = step(c, r2);
            r3 = step(c, r3);
            Float4::transpose(r0, r1, r2, r3);
            r0.store(scratch(6 + c) + i);
            r1.store(scratch(8 + c) + i);
            r2.store(scratch(10 + c) + i);
        }
    // Leftover samples go one at a time: n = 1026 gives 256 groups of four plus 2.
    for (; i < n; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const Float4 e = step(c, Float4::lanes(scratch(c)[i], scratch(2 + c)[i], scratch(4 + c)[i]));
            scratch(6 + c)[i] = e.lane(0);
            scratch(8 + c)[i] = e.lane(1);
            scratch(10 + c)[i] = e.lane(2);
        }

    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < numBands; ++b)
        {
            auto& f = followers[static_cast<size_t>(b)][static_cast<size_t>(c)];
            (rms ? f.meanSquareState : f.peakState) = state[c].lane(b);
        }
}

// With d = 72 and n = 1024, outputs 0..71 come from the history and 72..1023 from x[0..951], and
// x[952..1023] is kept. level[i] belongs to x position i, so each gain is applied d samples after
// its level was measured.
void MultibandDynamics::LookaheadRing::run(const MultibandGainKernel& kernel, const float* x, float* level, float* wet,
                                           float* dry, int n, bool withDry) noexcept
{
    const int d = static_cast<int>(history.size());
    // A zero delay applies the kernel straight to x.
    if (d <= 0)
    {
        kernel.run(x, level, wet, dry, n, withDry);
        return;
    }
    float* const old = history.data();
    if (n >= d)
    {
        // The delayed chunk is the history, then x without its last d samples, which become the history.
        kernel.run(old, level, wet, dry, d, withDry);
        kernel.run(x, level + d, wet + d, dry + d, n - d, withDry);
        std::memcpy(old, x + (n - d), sizeof(float) * static_cast<size_t>(d));
    }
    else
    {
        // When n < d, e.g. d = 144 and n = 100, the oldest 100 are output, the remaining 44 move
        // to the front, and x is appended.
        kernel.run(old, level, wet, dry, n, withDry);
        std::memmove(old, old + n, sizeof(float) * static_cast<size_t>(d - n));
        std::memcpy(old + (d - n), x, sizeof(float) * static_cast<size_t>(n));
    }
}

// Copies one band's cached laws and gains into a kernel for the chunk; the sign is folded into
// each law's slope.
MultibandGainKernel MultibandDynamics::bandKernel(int band) const noexcept
{
    const auto& state = bands[static_cast<size_t>(band)];
    MultibandGainKernel kernel;
    const auto lawOf = [](const GainLaw& law) {
        return MultibandGainKernel::Law{law.threshold, law.halfKnee, law.kneeFactor, law.sign * law.slope};
    };
    kernel.above = lawOf(state.aboveLaw);
    kernel.below = lawOf(state.belowLaw);
    // The RMS floor is the square of the peak floor because the level is a power; dbPerLog2
    // likewise follows power or amplitude.
    kernel.floor = rmsDetection ? 1.0e-18f : 1.0e-9f;
    kernel.dbPerLog2 = rmsDetection ? dbPerLog2OfPower : dbPerLog2OfAmplitude;
    kernel.inputGain = state.inputGain;
    kernel.wide = wideLanes;
    kernel.drive = clipDrive;
    // A disabled or unsoloed band, or amount 0, gives 0 here.
    const float wetGain = state.bandOutputGain * state.weight * amountValue;
    kernel.wetGain = wetGain;

    using Laws = MultibandGainKernel::Laws;
    // With above ratio 1 and below 4.17, only the lower law is active, so the kernel gets
    // Laws::below.
    const bool aboveActive = state.aboveLaw.sign * state.aboveLaw.slope != 0.0f;
    const bool belowActive = state.belowLaw.sign * state.belowLaw.slope != 0.0f;
    // A band that does not reach the wet sum only keeps its delay line (and the dry sum) running.
    if (wetGain == 0.0f)
        kernel.laws = Laws::off;
    else if (state.neutral)
        kernel.laws = Laws::none;
    else if (aboveActive && belowActive)
        kernel.laws = Laws::both;
    else if (aboveActive)
        kernel.laws = Laws::above;
    else if (belowActive)
        kernel.laws = Laws::below;
    else
        kernel.laws = Laws::none;
    return kernel;
}

} // namespace cmz::dsp
