/*
 * Builds and runs the WIDE chain. Each piece of audio is copied into an equalised dry path d and
 * four effect branches, which are summed as d plus branchGain times the branch sum. The sum then
 * passes trUtil0, trUtil1 and the side shelf, and a per-sample linear ramp blends it back with an
 * untouched copy of the input. addParameters, bindParameters and applyDefaultSettings all index
 * the same prefix table, and the default writers need the slot views that bindParameters caches.
 * applyMacro only sets the ramp target, two trUtil0 parameters and the member values that
 * processPiece reads afterwards. prepare sizes everything before process can do any work.
 */
#include "chains/WideChain.h"

#include "chains/BufferView.h"
#include "chains/WideSoundDesign.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/JuceCompat.h"
#include "dsp/primitives/OversampledChunks.h"

#include <algorithm>
#include <cmath>

namespace
{
// Slot prefixes in slot order (also the order of registration, binding and default writing).
const char* const wideSlotPrefixes[] = {
    "wd_dry_eq_",    "wd_sh0_",    "wd_sh1_",      "wd_sh2_",       "wd_sh3_",     "wd_sh_eq_",    "wd_sh_util_",
    "wd_ens_cho_",   "wd_ens_eq_", "wd_ens_util_", "wd_del_util0_", "wd_del_dly_", "wd_del_eq_",   "wd_del_util1_",
    "wd_del_util2_", "wd_pf0_",    "wd_pf1_",      "wd_pf_eq_",     "wd_pf_util_", "wd_tr_util0_", "wd_tr_util1_"};

// The chain never works on more channels than this, whatever the spec asks for.
constexpr int wideMaxChannels = 2;

// Copies the first `channels` channels, n samples each, from sample 0. Both buffers must hold at
// least that many channels and samples.
void copyInto(juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int channels, int n)
{
    for (int ch = 0; ch < channels; ++ch)
        destination.copyFrom(ch, 0, source, ch, 0, n);
}

// Works like copyInto but adds, so destination ends up holding its old content plus source.
void addInto(juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int channels, int n)
{
    for (int ch = 0; ch < channels; ++ch)
        destination.addFrom(ch, 0, source, ch, 0, n);
}

float square(float x) noexcept
{
    return x * x;
}
} // namespace

WideChain::WideChain()
{
    // The ensemble never oversamples in the chain's sound; the processor hands the same over before every prepare.
    setEnsembleOversampling(false);
}

// Registration here fixes what each index of wideSlotPrefixes means: 0 is the dry EQ, 1 to 4 are
// the shifters and 20 is the last output Utility. bindParameters and applyDefaultSettings rely on
// the same indices.
void WideChain::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    using namespace cmz::dsp;
    EQEight::addParameters(layout, wideSlotPrefixes[0]);
    for (int i = 1; i <= 4; ++i)
        Shifter::addParameters(layout, wideSlotPrefixes[i]);
    EQEight::addParameters(layout, wideSlotPrefixes[5]);
    Utility::addParameters(layout, wideSlotPrefixes[6]);
    ChorusEnsemble::addParameters(layout, wideSlotPrefixes[7]);
    EQEight::addParameters(layout, wideSlotPrefixes[8]);
    Utility::addParameters(layout, wideSlotPrefixes[9]);
    Utility::addParameters(layout, wideSlotPrefixes[10]);
    Delay::addParameters(layout, wideSlotPrefixes[11]);
    EQEight::addParameters(layout, wideSlotPrefixes[12]);
    Utility::addParameters(layout, wideSlotPrefixes[13]);
    Utility::addParameters(layout, wideSlotPrefixes[14]);
    PhaserFlanger::addParameters(layout, wideSlotPrefixes[15]);
    PhaserFlanger::addParameters(layout, wideSlotPrefixes[16]);
    EQEight::addParameters(layout, wideSlotPrefixes[17]);
    Utility::addParameters(layout, wideSlotPrefixes[18]);
    Utility::addParameters(layout, wideSlotPrefixes[19]);
    Utility::addParameters(layout, wideSlotPrefixes[20]);
}

// The modules bind first, then the writers' slot views bind over the same prefixes. Both need the
// parameters that addParameters registered.
void WideChain::bindParameters(juce::AudioProcessorValueTreeState& tree)
{
    dryEq.bindParameters(tree, wideSlotPrefixes[0]);
    sh0.bindParameters(tree, wideSlotPrefixes[1]);
    sh1.bindParameters(tree, wideSlotPrefixes[2]);
    sh2.bindParameters(tree, wideSlotPrefixes[3]);
    sh3.bindParameters(tree, wideSlotPrefixes[4]);
    shEq.bindParameters(tree, wideSlotPrefixes[5]);
    shUtil.bindParameters(tree, wideSlotPrefixes[6]);
    ensCho.bindParameters(tree, wideSlotPrefixes[7]);
    ensEq.bindParameters(tree, wideSlotPrefixes[8]);
    ensUtil.bindParameters(tree, wideSlotPrefixes[9]);
    delUtil0.bindParameters(tree, wideSlotPrefixes[10]);
    delDly.bindParameters(tree, wideSlotPrefixes[11]);
    delEq.bindParameters(tree, wideSlotPrefixes[12]);
    delUtil1.bindParameters(tree, wideSlotPrefixes[13]);
    delUtil2.bindParameters(tree, wideSlotPrefixes[14]);
    pf0.bindParameters(tree, wideSlotPrefixes[15]);
    pf1.bindParameters(tree, wideSlotPrefixes[16]);
    pfEq.bindParameters(tree, wideSlotPrefixes[17]);
    pfUtil.bindParameters(tree, wideSlotPrefixes[18]);
    trUtil0.bindParameters(tree, wideSlotPrefixes[19]);
    trUtil1.bindParameters(tree, wideSlotPrefixes[20]);

    dryEqSlot.bind(tree, wideSlotPrefixes[0]);
    // shSlots[0] to shSlots[3] take prefixes 1 to 4, matching sh0 to sh3.
    for (int i = 0; i < 4; ++i)
        shSlots[(size_t)i].bind(tree, wideSlotPrefixes[1 + i]);
    shEqSlot.bind(tree, wideSlotPrefixes[5]);
    shUtilSlot.bind(tree, wideSlotPrefixes[6]);
    ensChoSlot.bind(tree, wideSlotPrefixes[7]);
    ensEqSlot.bind(tree, wideSlotPrefixes[8]);
    ensUtilSlot.bind(tree, wideSlotPrefixes[9]);
    delUtil0Slot.bind(tree, wideSlotPrefixes[10]);
    delDlySlot.bind(tree, wideSlotPrefixes[11]);
    delEqSlot.bind(tree, wideSlotPrefixes[12]);
    delUtil1Slot.bind(tree, wideSlotPrefixes[13]);
    delUtil2Slot.bind(tree, wideSlotPrefixes[14]);
    pf0Slot.bind(tree, wideSlotPrefixes[15]);
    pf1Slot.bind(tree, wideSlotPrefixes[16]);
    pfEqSlot.bind(tree, wideSlotPrefixes[17]);
    pfUtilSlot.bind(tree, wideSlotPrefixes[18]);
    trUtil0Slot.bind(tree, wideSlotPrefixes[19]);
    trUtil1Slot.bind(tree, wideSlotPrefixes[20]);
}

// Writes go through the cached slot views, so the tree argument is unused and bindParameters must
// have run first. Five Utilities get neutralUtility, and the ensemble and delay slots take their
// fixed tables.
void WideChain::applyDefaultSettings(juce::AudioProcessorValueTreeState& tree)
{
    juce::ignoreUnused(tree);
    namespace design = wideSoundDesign;

    writeEQEightSettings(dryEqSlot, design::dryEq);
    writeShifterSettings(shSlots[0], design::sh0);
    writeShifterSettings(shSlots[1], design::sh1);
    writeShifterSettings(shSlots[2], design::sh2);
    writeShifterSettings(shSlots[3], design::sh3);
    writeEQEightSettings(shEqSlot, design::shEq);
    writeUtilitySettings(shUtilSlot, design::neutralUtility);
    writeEnsembleDefaults(ensChoSlot);
    writeEQEightSettings(ensEqSlot, design::ensEq);
    writeUtilitySettings(ensUtilSlot, design::neutralUtility);
    writeUtilitySettings(delUtil0Slot, design::neutralUtility);
    writeDelayDefaults(delDlySlot);
    writeEQEightSettings(delEqSlot, design::delEq);
    writeUtilitySettings(delUtil1Slot, design::delUtil1);
    writeUtilitySettings(delUtil2Slot, design::neutralUtility);
    writePhaserFlangerSettings(pf0Slot, design::pf0);
    writePhaserFlangerSettings(pf1Slot, design::pf1);
    writeEQEightSettings(pfEqSlot, design::pfEq);
    writeUtilitySettings(pfUtilSlot, design::neutralUtility);
    writeUtilitySettings(trUtil0Slot, design::trUtil0);
    writeUtilitySettings(trUtil1Slot, design::trUtil1);
}

// Shapes the macro into three values: a is the macro scaled to 0..1, c rises to 1 by a = 0.75 and
// stays there, and e rises from 0 at a = 0.75 to 1 at a = 1.
void WideChain::applyMacro(juce::AudioProcessorValueTreeState& tree, float macroValue)
{
    juce::ignoreUnused(tree);
    if (!std::isfinite(macroValue))
        return;

    const float a = juce::jlimit(0.0f, 1.0f, macroValue / 127.0f);
    // For example, macro 63.5 gives a = 0.5, a / 0.75 = 0.667 and c = 0.667^0.8 ≈ 0.723. Any macro
    // of 95.25 or above gives c = 1.
    const float c = juce::jlimit(0.0f, 1.0f, std::pow(std::min(a / 0.75f, 1.0f), 0.8f));
    // At a = 0.875 (macro 111.125), e = 0.5. Below a = 0.75, e is clamped to 0.
    const float e = juce::jlimit(0.0f, 1.0f, 4.0f * (a - 0.75f));

    // c is the wet target, so the chain only comes to rest when the macro is 0 or below.
    cmz::compat::setTargetValue(wetRamp, c);
    // This runs from 1 at c = 0 to -1 at c = 1, in the dB units that writeUtilitySettings uses for
    // gain.
    trUtil0Slot.set(UtilitySlot::gain, 1.0f - 2.0f * c);
    // Width is in percent: 100 at c = 0, 120 at c = 1 with e = 0, and 150 at full macro.
    trUtil0Slot.set(UtilitySlot::width, 100.0f + 20.0f * c + 30.0f * e);
    // The branch level in dB is 19c - 25 + 3e. That gives -25 dB (about 0.056) at c = 0, about
    // -11.3 dB (0.27) at c = 0.723, and -3 dB (0.708) at full macro.
    branchGain = std::pow(10.0f, (19.0f * c - 25.0f + 3.0f * e) / 20.0f);

    // At full c the shelf is flat with its corner at 60 Hz. These are the same limits the formulas
    // below reach as c approaches 1.
    if (c >= 1.0f)
    {
        shelfHz = 60.0f;
        shelfDb = shelfLowDb = shelfHighDb = 0.0f;
        return;
    }
    // g, h, l and k are piecewise weights. g rises linearly above c = 0.6, h rises quadratically
    // from c = 0.05 and reaches 1 at c = 0.55, and l and k fall quadratically to 0 at c = 1,
    // starting from c = 0.85 and c = 0.6.
    const float g = c <= 0.6f ? 0.0f : (c - 0.6f) / 0.4f;
    const float h = c <= 0.05f ? 0.0f : (c >= 0.55f ? 1.0f : square(2.0f * (c - 0.05f)));
    const float l = c <= 0.85f ? 1.0f : square(1.0f - (c - 0.85f) / 0.15f);
    const float k = c <= 0.6f ? 1.0f : square(1.0f - (c - 0.6f) / 0.4f);
    // Worked at c = 0.723: g ≈ 0.31, shelfHz ≈ 1000 * 0.06^0.31 ≈ 421 Hz, shelfDb ≈ -20
    // log10(1.374) - 1 ≈ -3.76, shelfLowDb = -2.5, k ≈ 0.48 and shelfHighDb ≈ 3.36.
    shelfHz = 1000.0f * std::pow(0.06f, g);
    shelfDb = (-20.0f * std::log10((1.0f + 0.2f * c) * 1.2f) - 1.0f) * l * h;
    shelfLowDb = -2.5f * l * h;
    shelfHighDb = 7.0f * k;
}

// The modules get the spec exactly as given, while the chain's own sizes use the usable rate and
// the prepared block size.
void WideChain::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = cmz::dsp::usableSampleRate(spec.sampleRate);
    blockSize = cmz::dsp::preparedBlockSize(spec.maximumBlockSize);

    for (cmz::Processor* module : std::initializer_list<cmz::Processor*>{
             &dryEq,  &sh0,   &sh1,      &sh2,      &sh3, &shEq, &shUtil, &ensCho, &ensEq,   &ensUtil, &delUtil0,
             &delDly, &delEq, &delUtil1, &delUtil2, &pf0, &pf1,  &pfEq,   &pfUtil, &trUtil0, &trUtil1})
        module->prepare(spec);
    sideShelf.prepare(sampleRate, blockSize);

    // A mono spec gives 1 channel, and a spec claiming zero channels falls back to 2.
    preparedChannels = spec.numChannels >= 1 ? std::min((int)spec.numChannels, wideMaxChannels) : wideMaxChannels;
    for (auto& b : work)
        b.setSize(preparedChannels, blockSize, false, true, false);
    rampValues.assign((size_t)blockSize, 0.0f);

    // A 20 ms ramp counted in whole samples, which is 960 steps at 48 kHz. The next line drops any
    // ramp in progress straight onto its target.
    wetRamp.reset((int)std::floor(0.02 * sampleRate));
    wetRamp.setCurrentAndTargetValue(wetRamp.getTargetValue());

    // Ends with reset, so every module starts fresh and the newly sized work buffers are cleared.
    reset();
}

void WideChain::reset()
{
    for (cmz::Processor* module : std::initializer_list<cmz::Processor*>{
             &dryEq,  &sh0,   &sh1,      &sh2,      &sh3, &shEq, &shUtil, &ensCho, &ensEq,   &ensUtil, &delUtil0,
             &delDly, &delEq, &delUtil1, &delUtil2, &pf0, &pf1,  &pfEq,   &pfUtil, &trUtil0, &trUtil1})
        module->reset();
    sideShelf.reset();
    for (auto& b : work)
        b.clear();
}

// Channels past min(numChannels, preparedChannels) are never part of a piece, so they pass through
// untouched.
void WideChain::process(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    // preparedChannels stays 0 until prepare, so an unprepared chain leaves the buffer exactly as
    // it is.
    if (numChannels <= 0 || numSamples <= 0 || preparedChannels < 1)
        return;

    const int channels = std::min(numChannels, preparedChannels);
    // For example, 2500 samples with blockSize 1024 run as pieces of 1024, 1024 and 452 samples.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The piece borrows the buffer's channel pointers at offset start, so processing it writes
        // straight into buffer.
        juce::AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), channels, start,
                                       std::min(blockSize, numSamples - start));
        processPiece(piece);
    }
}

void WideChain::processPiece(juce::AudioBuffer<float>& piece)
{
    // Idle: before any copy, so a resting chain costs nothing.
    if (wetRamp.getTargetValue() <= 0.0f && !wetRamp.isSmoothing())
    {
        // Skipped modules hold stale state, so the first piece that runs again resets them all.
        needsReset = true;
        return;
    }
    // This reset also clears the work buffers before they are refilled below.
    if (needsReset)
    {
        reset();
        needsReset = false;
    }

    const int channels = piece.getNumChannels();
    const int n = piece.getNumSamples();
    // These are views of the prepared work buffers trimmed to this piece. n never exceeds
    // blockSize, because process splits by it.
    auto input = bufferView(work[inputCopy], channels, n);
    auto d = bufferView(work[branchD], channels, n);
    auto s = bufferView(work[branchS], channels, n);
    auto e = bufferView(work[branchE], channels, n);
    auto l = bufferView(work[branchL], channels, n);
    auto p = bufferView(work[branchP], channels, n);
    auto flanger = bufferView(work[flangerScratch], channels, n);
    // Each branch starts from its own copy of the dry input. input itself stays untouched, as the
    // dry side of the final blend and as the second flanger's source.
    for (auto* b : {&input, &d, &s, &e, &l, &p})
        copyInto(*b, piece, channels, n);

    dryEq.process(d);

    // The four shifters hear the same input from the same reset on: one pass, one ring.
    cmz::dsp::Shifter::processFourSummed(sh0, sh1, sh2, sh3, s);
    // Scales the sum of the four shifters down to their mean.
    s.applyGain(0.25f);
    shEq.process(s);
    shUtil.process(s);

    ensCho.process(e);
    ensEq.process(e);
    ensUtil.process(e);

    // The delay branch runs its five modules in series, in slot order.
    for (cmz::Processor* module :
         std::initializer_list<cmz::Processor*>{&delUtil0, &delDly, &delEq, &delUtil1, &delUtil2})
        module->process(l);

    pf0.process(p);
    // Both flangers hear the dry input: pf0 in place on p, and pf1 on a fresh copy in flanger.
    // Their outputs are summed and halved to a mean before the branch's EQ and Utility.
    copyInto(flanger, input, channels, n);
    pf1.process(flanger);
    addInto(p, flanger, channels, n);
    p.applyGain(0.5f);
    pfEq.process(p);
    pfUtil.process(p);

    // Each output sample is d + branchGain * (s + e + l + p). With branchGain at 0.27, the four
    // branches together enter about 11.3 dB below unity against d.
    const float gain = branchGain;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = piece.getWritePointer(ch);
        const float* dd = d.getReadPointer(ch);
        const float* ss = s.getReadPointer(ch);
        const float* ee = e.getReadPointer(ch);
        const float* ll = l.getReadPointer(ch);
        const float* pp = p.getReadPointer(ch);
        for (int i = 0; i < n; ++i)
            out[i] = dd[i] + gain * (ss[i] + ee[i] + ll[i] + pp[i]);
    }

    // trUtil0, trUtil1 and the side shelf work on the summed signal in the piece itself. Their
    // gain, width and shelf values are the ones applyMacro last wrote.
    trUtil0.process(piece);
    trUtil1.process(piece);
    sideShelf.process(piece, shelfHz, shelfDb, shelfLowDb, shelfHighDb);

    // The ramp advances once per sample and is shared by all channels. At w = 0.25, an output
    // sample is 0.75 dry plus 0.25 processed.
    float* w = rampValues.data();
    for (int i = 0; i < n; ++i)
        w[i] = wetRamp.getNextValue();
    // Only each channel's last sample of the piece is tested. A non-finite value there makes the
    // next running piece start with a full reset.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = piece.getWritePointer(ch);
        const float* dry = input.getReadPointer(ch);
        for (int i = 0; i < n; ++i)
            out[i] = (1.0f - w[i]) * dry[i] + w[i] * out[i];
        // A value that is not a number leaves filter states poisoned for good: start afresh with the next chunk.
        if (!std::isfinite(out[n - 1]))
            needsReset = true;
    }
}
