/*
 * Runs a three-branch fuzz: each chunk is trimmed and copied into a dry buffer and three branch
 * buffers, and branches c0 (vocoder, EQ, utility), c2 (redux, erosion, low-shelf boost, saturator,
 * utility, EQ) and c3 (tube, EQ, envelope-driven parallel erosion, EQ) each process their own
 * copy. Their sum is scaled by a silence gate, optionally band-passed, and blended with the dry
 * signal by a wet ramp that applyMacro steers. Parameters are registered, bound and given defaults
 * in fuzzSlotPrefixes order, so addParameters comes before bindParameters, which comes before
 * applyDefaultSettings. prepare sizes the buffers that process relies on.
 */
#include "chains/FuzzChain.h"

#include "chains/BufferView.h"
#include "chains/FuzzSoundDesign.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/lanes/FollowerLanes.h"
#include "dsp/primitives/FuzzToneCurves.h"
#include "dsp/JuceCompat.h"
#include "dsp/primitives/OversampledChunks.h"
#include "dsp/parameters/ParameterMakers.h"

#include <algorithm>
#include <cmath>

namespace
{
// Slot prefixes in slot order (also the order of registration, binding and default writing).
const char* const fuzzSlotPrefixes[] = {"bz_c0_voc_",  "bz_c0_eq_",  "bz_c0_util_",   "bz_c2_redux_",
                                        "bz_c2_eros_", "bz_c2_sat_", "bz_c2_util_",   "bz_c2_eq_",
                                        "bz_c3_tube_", "bz_c3_eq0_", "bz_c3_ineros_", "bz_c3_eq1_"};

// The chain's own parameters, in registration order: six bypass switches, then two levels in dB.
struct ChainParameterRow
{
    const char* id;
    const char* name;
    bool isSwitch;
    // Used only for a switch; a level always defaults to 0 dB.
    bool switchDefault;
    // The range of a level, stepped by 0.1; ignored for a switch.
    float start, end;
};
// Row i's value lands in chainValues[i], and the ChainParameter names index chainValues, so the
// enum has to follow this row order. Only the vocoder's bypass starts on.
constexpr ChainParameterRow chainParameterTable[] = {
    {"bz_c0_bypass_voc", "Buzz c0 Bypass Voc", true, true, 0.0f, 1.0f},
    {"bz_c2_bypass_redux", "Buzz c2 Bypass Redux", true, false, 0.0f, 1.0f},
    {"bz_c2_bypass_eros", "Buzz c2 Bypass Eros", true, false, 0.0f, 1.0f},
    {"bz_c2_bypass_sat", "Buzz c2 Bypass Sat", true, false, 0.0f, 1.0f},
    {"bz_c3_bypass_dt", "Buzz c3 Bypass DT", true, false, 0.0f, 1.0f},
    {"bz_c3_bypass_innerEros", "Buzz c3 Bypass InnerEros", true, false, 0.0f, 1.0f},
    {"bz_input_trim", "Buzz Input Trim", false, false, -36.0f, 12.0f},
    {"bz_c2_presat_sub", "Buzz c2 PreSat Sub", false, false, 0.0f, 24.0f},
};

// Trim and pre-saturation levels within this many dB of 0 count as 0, which skips their work.
constexpr float levelEpsilonDb = 1.0e-4f;
// The pre-saturation shelf's fixed corner and Q; only its gain changes later.
constexpr float presatShelfHz = 67.0f;
constexpr float presatShelfQ = 0.707f;
// At most two channels are processed; any further channels of the host buffer get only the trim.
constexpr int fuzzMaxChannels = 2;

void prepareToneFilter(cmz::dsp::StateVariableFilter& filter, double rate) noexcept
{
    filter.setMode(cmz::dsp::StateVariableFilter::bandpassNormalised);
    filter.prepare(rate);
}

// The first channel through the first blocker, every other through the second; both sides of a stereo buffer in
// one pass.
void blockDc(std::array<DcBlocker, 2>& blockers, juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
{
    // With no channels nothing runs; with one channel only the first blocker runs.
    if (channels < 2)
    {
        if (channels == 1)
            blockers[0].process(buffer.getWritePointer(0), n);
        return;
    }
    DcBlocker::processPair(blockers[0], blockers[1], buffer.getWritePointer(0), buffer.getWritePointer(1), n);
    for (int ch = 2; ch < channels; ++ch)
        blockers[1].process(buffer.getWritePointer(ch), n);
}
} // namespace

FuzzChain::FuzzChain()
{
    for (auto& f : toneFilters)
        f.setMode(cmz::dsp::StateVariableFilter::bandpassNormalised);
    for (auto& f : presatShelves)
    {
        f.setMode(cmz::dsp::StateVariableFilter::lowShelf);
        // Corner and Q are set once here; runBranchC2 only changes the gain.
        f.setCutoffAndQ(presatShelfHz, presatShelfQ);
    }
}

void FuzzChain::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // The slot modules come first, in prefix order, then the chain's own rows.
    NoiseVocoder::addParameters(layout, fuzzSlotPrefixes[0]);
    cmz::dsp::EQEight::addParameters(layout, fuzzSlotPrefixes[1]);
    cmz::dsp::Utility::addParameters(layout, fuzzSlotPrefixes[2]);
    cmz::dsp::Redux::addParameters(layout, fuzzSlotPrefixes[3]);
    cmz::dsp::Erosion::addParameters(layout, fuzzSlotPrefixes[4]);
    cmz::dsp::Saturator::addParameters(layout, fuzzSlotPrefixes[5]);
    cmz::dsp::Utility::addParameters(layout, fuzzSlotPrefixes[6]);
    cmz::dsp::EQEight::addParameters(layout, fuzzSlotPrefixes[7]);
    cmz::dsp::DynamicTube::addParameters(layout, fuzzSlotPrefixes[8]);
    cmz::dsp::EQEight::addParameters(layout, fuzzSlotPrefixes[9]);
    cmz::dsp::Erosion::addParameters(layout, fuzzSlotPrefixes[10]);
    cmz::dsp::EQEight::addParameters(layout, fuzzSlotPrefixes[11]);

    for (const auto& row : chainParameterTable)
    {
        const auto id = cmz::makeParameterId({}, row.id);
        // Both levels default to 0 dB, so the trim and the pre-saturation boost start inactive.
        if (row.isSwitch)
            layout.add(cmz::makeBool(id, row.name, row.switchDefault));
        else
            layout.add(cmz::makeFloat(id, row.name, juce::NormalisableRange<float>(row.start, row.end, 0.1f), 0.0f));
    }
}

void FuzzChain::bindParameters(juce::AudioProcessorValueTreeState& tree)
{
    // These pointers are what switchOn, the trim and the pre-saturation level read during process.
    params = &tree;
    for (int i = 0; i < numChainParameters; ++i)
        chainValues[(size_t)i] = tree.getRawParameterValue(chainParameterTable[i].id);

    // Each module and its slot bind under the same prefix, so a slot's writes reach the parameters
    // its module reads.
    c0Voc.bindParameters(tree, fuzzSlotPrefixes[0]);
    c0Eq.bindParameters(tree, fuzzSlotPrefixes[1]);
    c0Util.bindParameters(tree, fuzzSlotPrefixes[2]);
    c2Redux.bindParameters(tree, fuzzSlotPrefixes[3]);
    c2Eros.bindParameters(tree, fuzzSlotPrefixes[4]);
    c2Sat.bindParameters(tree, fuzzSlotPrefixes[5]);
    c2Util.bindParameters(tree, fuzzSlotPrefixes[6]);
    c2Eq.bindParameters(tree, fuzzSlotPrefixes[7]);
    c3Tube.bindParameters(tree, fuzzSlotPrefixes[8]);
    c3Eq0.bindParameters(tree, fuzzSlotPrefixes[9]);
    c3InnerEros.bindParameters(tree, fuzzSlotPrefixes[10]);
    c3Eq1.bindParameters(tree, fuzzSlotPrefixes[11]);

    c0VocSlot.bind(tree, fuzzSlotPrefixes[0]);
    c0EqSlot.bind(tree, fuzzSlotPrefixes[1]);
    c0UtilSlot.bind(tree, fuzzSlotPrefixes[2]);
    c2ReduxSlot.bind(tree, fuzzSlotPrefixes[3]);
    c2ErosSlot.bind(tree, fuzzSlotPrefixes[4]);
    c2SatSlot.bind(tree, fuzzSlotPrefixes[5]);
    c2UtilSlot.bind(tree, fuzzSlotPrefixes[6]);
    c2EqSlot.bind(tree, fuzzSlotPrefixes[7]);
    c3TubeSlot.bind(tree, fuzzSlotPrefixes[8]);
    c3Eq0Slot.bind(tree, fuzzSlotPrefixes[9]);
    c3InnerErosSlot.bind(tree, fuzzSlotPrefixes[10]);
    c3Eq1Slot.bind(tree, fuzzSlotPrefixes[11]);
}

void FuzzChain::applyDefaultSettings(juce::AudioProcessorValueTreeState& tree)
{
    juce::ignoreUnused(tree);
    namespace design = fuzzSoundDesign;

    // The vocoder, redux, saturator and tube slots get fixed writers; the other slots get the
    // sound-design records.
    writeNoiseVocoderDefaults(c0VocSlot);
    writeEQEightSettings(c0EqSlot, design::c0EqSettings);
    writeUtilitySettings(c0UtilSlot, design::c0UtilSettings);
    writeReduxDefaults(c2ReduxSlot);
    writeErosionSettings(c2ErosSlot, design::c2ErosionSettings);
    writeFuzzSaturatorDefaults(c2SatSlot);
    writeUtilitySettings(c2UtilSlot, design::c2UtilSettings);
    writeEQEightSettings(c2EqSlot, design::c2EqSettings);
    writeDynamicTubeDefaults(c3TubeSlot);
    writeEQEightSettings(c3Eq0Slot, design::c3Eq0Settings);
    writeErosionSettings(c3InnerErosSlot, design::c3InnerErosionSettings);
    writeEQEightSettings(c3Eq1Slot, design::c3Eq1Settings);

    // Only after the last write, so that a mapping pass running meanwhile on the audio thread either already
    // sees the re-arm (and sends again) or wrote before the table value, which the next pass then replaces.
    lastMacro.store(unarmed);
}

void FuzzChain::applyMacro(juce::AudioProcessorValueTreeState& tree, float buzz)
{
    juce::ignoreUnused(tree);
    // A value that is not finite changes neither the wet target nor the erosion amount.
    if (!std::isfinite(buzz))
        return;

    const float a = buzz / 127.0f;
    // Buzz 64 gives b of about 0.504 and a wet target of about 0.254; negative values give 0, and
    // anything above 127 gives 1.
    const float b = a < 0.0f ? 0.0f : std::min(a, 1.0f);
    // The wet target follows every finite call, even when the change is below the threshold.
    cmz::compat::setTargetValue(wetRamp, b * b);

    // The erosion amount is rewritten only after a move of at least macroThreshold from the last
    // written value, so small wiggles cause no parameter writes.
    if (std::abs(buzz - lastMacro.load()) < macroThreshold)
        return;
    lastMacro.store(buzz);
    // The amount rises with the square of the macro, from restAmount at b = 0 to restAmount +
    // amountSwing at b = 1.
    c2ErosSlot.set(ErosionSlot::amount, fuzzSoundDesign::restAmount + fuzzSoundDesign::amountSwing * (b * b));
}

void FuzzChain::setSaturatorOversamplingOrder(int order) noexcept
{
    // Orders outside 0..4 are held to the nearest end.
    c2Sat.oversamplingOrder = juce::jlimit(0, 4, order);
}

void FuzzChain::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = cmz::dsp::usableSampleRate(spec.sampleRate);
    // blockSize is the largest chunk process hands to processPiece, and the length of every work
    // buffer.
    blockSize = cmz::dsp::preparedBlockSize(spec.maximumBlockSize);

    c0Voc.prepare(spec);
    c0Eq.prepare(spec);
    c0Util.prepare(spec);
    c2Redux.prepare(spec);
    c2Eros.prepare(spec);
    for (auto& f : toneFilters)
        prepareToneFilter(f, sampleRate);
    c2Sat.prepare(spec);
    c2Util.prepare(spec);
    c2Eq.prepare(spec);
    c3Tube.prepare(spec);
    c3Eq0.prepare(spec);
    c3InnerEros.prepare(spec);
    c3Eq1.prepare(spec);

    for (auto& f : c3Followers)
        f.prepare(sampleRate, cmz::dsp::EnvelopeFollower::peak, 0.0f, 0.0f);
    for (auto* blockers : {&c2DcBlockers, &c3DcBlockers})
        for (auto& blocker : *blockers)
            blocker.prepare(sampleRate);
    for (auto& shelf : presatShelves)
        shelf.prepare(sampleRate);

    // A spec with no channels still prepares two.
    preparedChannels = spec.numChannels >= 1 ? std::min((int)spec.numChannels, fuzzMaxChannels) : fuzzMaxChannels;
    for (auto* b : {&dryBuffer, &c0Buffer, &c2Buffer, &c3Buffer, &innerBuffer})
        b->setSize(preparedChannels, blockSize, false, true, false);
    // innerBuffer is cleared only here, because reset leaves it and runBranchC3 overwrites it
    // before each use.
    innerBuffer.clear();
    // Per-sample scratch, one chunk long, for the inner erosion depths and for the gate and wet
    // ramp values.
    erosionAmounts.assign((size_t)blockSize, 0.0f);
    rampValues.assign((size_t)blockSize, 0.0f);

    // The ramps take 20 ms and 50 ms, which is 960 and 2400 samples at 48 kHz. Setting the current
    // value to the target afterwards drops any glide left over.
    wetRamp.reset((int)std::floor(0.02 * sampleRate));
    wetRamp.setCurrentAndTargetValue(wetRamp.getTargetValue());
    gateRamp.reset((int)std::floor(0.05 * sampleRate));
    gateRamp.setCurrentAndTargetValue(gateRamp.getTargetValue());
    silenceLimit = (std::int32_t)(silenceSeconds * sampleRate);

    // reset clears the filter and follower states and the work buffers once the new sizes are in
    // place.
    reset();
}

void FuzzChain::reset()
{
    c0Voc.reset();
    for (cmz::Processor* module : std::initializer_list<cmz::Processor*>{
             &c0Eq, &c0Util, &c2Redux, &c2Eros, &c2Sat, &c2Util, &c2Eq, &c3Tube, &c3Eq0, &c3InnerEros, &c3Eq1})
        module->reset();
    for (auto& f : toneFilters)
        f.reset();
    // An inactive tone makes applyTone reset its filters before their next use.
    tone.active = false;
    for (auto& f : c3Followers)
        f.reset();
    for (auto* blockers : {&c2DcBlockers, &c3DcBlockers})
        for (auto& blocker : *blockers)
            blocker.reset();
    for (auto& shelf : presatShelves)
        shelf.reset();
    for (auto* b : {&dryBuffer, &c0Buffer, &c2Buffer, &c3Buffer})
        b->clear();
}

bool FuzzChain::switchOn(ChainParameter p) const noexcept
{
    // Reads a bypass switch from its raw value, with false as the fallback, so an unbound switch
    // leaves its module running.
    return cmz::readSwitchOr(chainValues[(size_t)p], false);
}

void FuzzChain::process(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0 || preparedChannels < 1)
        return;

    const int channels = std::min(numChannels, preparedChannels);
    // Chunks are at most blockSize long: 1000 samples with a blockSize of 512 run as 512 and then
    // 488.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min(blockSize, numSamples - start);
        // The trim acts on the whole chunk, resting or not, every channel included.
        if (const auto* trim = chainValues[inputTrim])
        {
            const float db = trim->load(std::memory_order_relaxed);
            if (std::abs(db) > levelEpsilonDb)
            {
                // -6 dB gives a gain of about 0.501; -100 dB and below mute.
                const float gain = db <= -100.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
                for (int ch = 0; ch < numChannels; ++ch)
                    juce::FloatVectorOperations::multiply(buffer.getWritePointer(ch, start), gain, n);
            }
        }
        // The piece refers to the host buffer from start on, covering only the processed channels,
        // so processPiece writes in place.
        juce::AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), channels, start, n);
        processPiece(piece);
    }
}

void FuzzChain::processPiece(juce::AudioBuffer<float>& piece)
{
    const int channels = piece.getNumChannels();
    const int n = piece.getNumSamples();

    // Rest: nothing runs and the audio passes as it came.
    if (wetRamp.getTargetValue() <= 0.0f && !wetRamp.isSmoothing())
    {
        // States go stale while the chain rests, so they are cleared on the first chunk that runs
        // again.
        resetPending = true;
        return;
    }
    if (resetPending)
    {
        reset();
        resetPending = false;
    }

    // dryBuffer keeps the trimmed input for the gate and the blend; each branch starts from its
    // own copy.
    for (auto* b : {&dryBuffer, &c0Buffer, &c2Buffer, &c3Buffer})
        for (int ch = 0; ch < channels; ++ch)
            b->copyFrom(ch, 0, piece, ch, 0, n);

    auto c0 = bufferView(c0Buffer, channels, n);
    if (!switchOn(bypassVoc))
        c0Voc.process(c0);
    // EQ and utility run even when the vocoder is bypassed.
    c0Eq.process(c0);
    c0Util.process(c0);

    auto c2 = bufferView(c2Buffer, channels, n);
    runBranchC2(c2, channels, n);

    auto c3 = bufferView(c3Buffer, channels, n);
    runBranchC3(c3, channels, n);

    // Silence gate: the count stops once past the limit, so hours of silence cannot overflow it.
    float peak = 0.0f;
    // The gate measures the dry input, not the branch outputs.
    for (int ch = 0; ch < channels; ++ch)
        peak = std::max(peak, dryBuffer.getMagnitude(ch, 0, n));
    if (peak < silenceLevel)
    {
        if (silentSamples <= silenceLimit)
            silentSamples += n;
    }
    else
        silentSamples = 0;
    // The gate ramps to 0 only after silence has lasted past silenceLimit; any louder chunk resets
    // the count and ramps it back to 1.
    cmz::compat::setTargetValue(gateRamp, silentSamples > silenceLimit ? 0.0f : 1.0f);

    // The gate and wet ramps each step once per sample and are shared by all channels; rampValues
    // holds first one, then the other.
    float* g = rampValues.data();
    for (int i = 0; i < n; ++i)
        g[i] = gateRamp.getNextValue();
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = piece.getWritePointer(ch);
        const float* a = c0Buffer.getReadPointer(ch);
        const float* b = c2Buffer.getReadPointer(ch);
        const float* c = c3Buffer.getReadPointer(ch);
        for (int i = 0; i < n; ++i)
            out[i] = (a[i] + b[i] + c[i]) * g[i];
    }

    applyTone(piece, channels, n);

    // Dry add-back and the wet crossfade: dry + L x the shaped sum.
    float* w = rampValues.data();
    for (int i = 0; i < n; ++i)
        w[i] = wetRamp.getNextValue();
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = piece.getWritePointer(ch);
        const float* dry = dryBuffer.getReadPointer(ch);
        // With w = 0.25, dry 0.4 and a shaped sum of 0.2, the output is 0.4 + 0.25 x 0.2 = 0.45.
        for (int i = 0; i < n; ++i)
            out[i] = (1.0f - w[i]) * dry[i] + w[i] * (out[i] + dry[i]);
        // A value that is not a number leaves filter states poisoned for good: start afresh with the next chunk.
        if (!std::isfinite(out[n - 1]))
            resetPending = true;
    }
}

void FuzzChain::runBranchC2(juce::AudioBuffer<float>& c2, int channels, int n)
{
    // The DC blocker runs only when redux does.
    if (!switchOn(bypassRedux))
    {
        c2Redux.process(c2);
        blockDc(c2DcBlockers, c2, channels, n);
    }
    if (!switchOn(bypassEros))
        c2Eros.process(c2);

    // A missing, zero or negative level leaves the shelves unused and their states as they were.
    const float presatDb = cmz::readOr(chainValues[presatSub], 0.0f);
    if (presatDb > levelEpsilonDb)
    {
        // The shelf gain is recomputed only on a real change, tracked by lastPresatDb.
        if (std::abs(presatDb - lastPresatDb) > levelEpsilonDb)
        {
            for (auto& shelf : presatShelves)
                shelf.setGainDecibels(presatDb);
            lastPresatDb = presatDb;
        }
        // Channel 0 uses the first shelf, and any other channel the second.
        for (int ch = 0; ch < channels; ++ch)
            presatShelves[ch == 0 ? 0 : 1].processBlock(c2.getWritePointer(ch), n);
    }

    if (!switchOn(bypassSat))
        c2Sat.process(c2);
    c2Util.process(c2);
    c2Eq.process(c2);
}

void FuzzChain::runBranchC3(juce::AudioBuffer<float>& c3, int channels, int n)
{
    if (!switchOn(bypassTube))
        c3Tube.process(c3);
    c3Eq0.process(c3);
    // Unlike in c2, this DC blocker always runs.
    blockDc(c3DcBlockers, c3, channels, n);

    // The inner erosion's depth follows the branch level: 100 x |1.2683 x level|, at most 100, the louder of the
    // first two channels.
    float* amounts = erosionAmounts.data();
    auto& followers = c3Followers;
    // prepare sets peak mode, so stereo takes the two-lane path and mono the scalar loop.
    if (channels >= 2 && followers[0].mode == cmz::dsp::EnvelopeFollower::peak &&
        followers[1].mode == cmz::dsp::EnvelopeFollower::peak)
    {
        // Both followers in the lanes of one register.
        cmz::dsp::FollowerLanes lanes;
        lanes.load(followers[0], followers[1]);
        const float* x0 = c3.getReadPointer(0);
        const float* x1 = c3.getReadPointer(1);
        for (int i = 0; i < n; ++i)
        {
            const cmz::dsp::Float4 e =
                lanes.processPeak(cmz::dsp::Float4::lanes(innerErosionScale * x0[i], innerErosionScale * x1[i]));
            // Clamped at 0 here as well, to match the scalar path's zero fill.
            amounts[i] = std::max(std::max(0.0f, e.lane0()), e.lane1());
        }
        lanes.store(followers[0], followers[1]);
    }
    else
    {
        std::fill(amounts, amounts + n, 0.0f);
        for (int ch = 0; ch < std::min(channels, 2); ++ch)
        {
            auto& follower = followers[(size_t)ch];
            const float* x = c3.getReadPointer(ch);
            for (int i = 0; i < n; ++i)
                amounts[i] = std::max(amounts[i], follower.processSample(innerErosionScale * x[i]));
        }
    }
    // A follower level of 0.5 gives 50; 1 and above give 100.
    for (int i = 0; i < n; ++i)
        amounts[i] = juce::jlimit(0.0f, 100.0f, 100.0f * amounts[i]);

    // The followers run even when the inner erosion is bypassed, so their envelopes stay current.
    if (!switchOn(bypassInnerEros))
    {
        auto inner = bufferView(innerBuffer, channels, n);
        for (int ch = 0; ch < channels; ++ch)
            inner.copyFrom(ch, 0, c3, ch, 0, n);
        // The module reads one depth per sample from erosionAmounts, valid for this chunk's n
        // samples.
        c3InnerEros.amountModulation = amounts;
        c3InnerEros.process(inner);
        // The eroded copy is added on top of the branch, in parallel rather than in series.
        for (int ch = 0; ch < channels; ++ch)
            c3.addFrom(ch, 0, inner, ch, 0, n);
    }
    c3Eq1.process(c3);
}

void FuzzChain::applyTone(juce::AudioBuffer<float>& out, int channels, int n) noexcept
{
    const float mix = cmz::dsp::fuzzToneMixForWidth(tone.width);
    // !(mix > 0) also catches a mix that is not a number.
    if (!tone.on || !(mix > 0.0f))
    {
        tone.active = false;
        return;
    }
    // On the first active chunk after a pause, filter states left from before are cleared.
    if (!tone.active)
        for (auto& f : toneFilters)
            f.reset();

    const float q = cmz::dsp::fuzzToneQForWidth(tone.width);
    // Only the first two channels get the tone, each through its own filter.
    for (int ch = 0; ch < std::min(channels, 2); ++ch)
    {
        auto& filter = toneFilters[(size_t)ch];
        // Up to 18 kHz from the pad: held inside the filter's usable range at every rate.
        filter.setCutoffAndQ(cmz::dsp::clampFilterFrequency(tone.freqHz, filter.sampleRate), q);
        float* x = out.getWritePointer(ch);
        // With mix 0.5, x = 1 and a filtered value of 0.2, the sample becomes 0.6.
        if (mix >= 1.0f)
            filter.processBlock(x, n);
        else
            for (int i = 0; i < n; ++i)
                x[i] = x[i] + mix * (filter.processSample(x[i]) - x[i]);
    }
    tone.active = true;
}
