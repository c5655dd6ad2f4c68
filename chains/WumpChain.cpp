/*
 * Runs fifteen modules in series on the buffer in place, then blends their output with a copy of
 * the input delayed by the chain's own latency, through a linear ramp. The ramp target is only
 * ever 0 or 1, so the blend acts as a 20 ms switch. applyMacro also writes a set of parameters
 * scaled by the macro, but only once the macro has moved by at least macroChangeThreshold;
 * applyDefaultSettings resets that comparison. Oversampling setters must come before prepare,
 * because prepare computes the latency from the saturators' orders and the multiband modules and
 * sizes the dry delay lines from that total.
 */
#include "chains/WumpChain.h"

#include "chains/MultibandLatency.h"
#include "chains/WumpSoundDesign.h"
#include "dsp/JuceCompat.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/primitives/OversampledChunks.h"
#include "dsp/parameters/ParameterMakers.h"
#include "dsp/parameters/ParameterWrite.h"

#include <algorithm>
#include <cmath>

namespace
{
// Slot prefixes in processing order (also the order of registration and binding).
const char* const slotPrefixes[] = {"util_",     "r1_eq0_",  "r1_mbd1_",  "r1_sat0_",  "r1_od0_",
                                    "r1_drum0_", "r1_mbd2_", "r1_sat1_",  "r1_drum1_", "r2_eq0_",
                                    "r2_chr0_",  "r2_sat0_", "r2_drum0_", "r2_mbd0_",  "r2_sat1_"};
} // namespace

WumpChain::WumpChain()
{
    // These never oversample in the chain's sound (and their oversamplers would add delay that the
    // chain does not count); the processor hands the same over before every prepare.
    setDrumBussOversampling(false);
    setChorusOversampling(false);
    setOverdriveOversampling(false);
}

WumpChain::~WumpChain() = default;

// Registration follows slotPrefixes, so index i names the same slot here, in bindParameters and in
// slotModules. The MultibandDynamics slots sit at indices 2, 6 and 13.
void WumpChain::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    cmz::dsp::Utility::addParameters(layout, slotPrefixes[0]);
    cmz::dsp::EQEight::addParameters(layout, slotPrefixes[1]);
    cmz::dsp::MultibandDynamics::addParameters(layout, slotPrefixes[2]);
    cmz::dsp::Saturator::addParameters(layout, slotPrefixes[3]);
    cmz::dsp::Overdrive::addParameters(layout, slotPrefixes[4]);
    cmz::dsp::DrumBuss::addParameters(layout, slotPrefixes[5]);
    cmz::dsp::MultibandDynamics::addParameters(layout, slotPrefixes[6]);
    cmz::dsp::Saturator::addParameters(layout, slotPrefixes[7]);
    cmz::dsp::DrumBuss::addParameters(layout, slotPrefixes[8]);
    cmz::dsp::EQEight::addParameters(layout, slotPrefixes[9]);
    cmz::dsp::ChorusEnsemble::addParameters(layout, slotPrefixes[10]);
    cmz::dsp::Saturator::addParameters(layout, slotPrefixes[11]);
    cmz::dsp::DrumBuss::addParameters(layout, slotPrefixes[12]);
    cmz::dsp::MultibandDynamics::addParameters(layout, slotPrefixes[13]);
    cmz::dsp::Saturator::addParameters(layout, slotPrefixes[14]);
}

void WumpChain::bindParameters(juce::AudioProcessorValueTreeState& tree)
{
    util.bindParameters(tree, slotPrefixes[0]);
    r1Eq0.bindParameters(tree, slotPrefixes[1]);
    r1Mbd1.bindParameters(tree, slotPrefixes[2]);
    r1Sat0.bindParameters(tree, slotPrefixes[3]);
    r1Od0.bindParameters(tree, slotPrefixes[4]);
    r1Drum0.bindParameters(tree, slotPrefixes[5]);
    r1Mbd2.bindParameters(tree, slotPrefixes[6]);
    r1Sat1.bindParameters(tree, slotPrefixes[7]);
    r1Drum1.bindParameters(tree, slotPrefixes[8]);
    r2Eq0.bindParameters(tree, slotPrefixes[9]);
    r2Chr0.bindParameters(tree, slotPrefixes[10]);
    r2Sat0.bindParameters(tree, slotPrefixes[11]);
    r2Drum0.bindParameters(tree, slotPrefixes[12]);
    r2Mbd0.bindParameters(tree, slotPrefixes[13]);
    r2Sat1.bindParameters(tree, slotPrefixes[14]);

    utilSlot.bind(tree, slotPrefixes[0]);
    r1Eq0Slot.bind(tree, slotPrefixes[1]);
    r1Mbd1Slot.bind(tree, slotPrefixes[2]);
    r1Sat0Slot.bind(tree, slotPrefixes[3]);
    r1Od0Slot.bind(tree, slotPrefixes[4]);
    r1Drum0Slot.bind(tree, slotPrefixes[5]);
    r1Mbd2Slot.bind(tree, slotPrefixes[6]);
    r1Sat1Slot.bind(tree, slotPrefixes[7]);
    r1Drum1Slot.bind(tree, slotPrefixes[8]);
    r2Eq0Slot.bind(tree, slotPrefixes[9]);
    r2Chr0Slot.bind(tree, slotPrefixes[10]);
    r2Sat0Slot.bind(tree, slotPrefixes[11]);
    r2Drum0Slot.bind(tree, slotPrefixes[12]);
    r2Mbd0Slot.bind(tree, slotPrefixes[13]);
    r2Sat1Slot.bind(tree, slotPrefixes[14]);

    // macroTargets[i] holds the parameter named by macroWrites[i], its prefix followed by its
    // name. applyMacro reads both arrays with the same index.
    for (std::size_t i = 0; i < macroTargets.size(); ++i)
    {
        const MacroWrite& row = wumpSoundDesign::macroWrites[i];
        macroTargets[i] = ParameterWriteTarget::find(tree, juce::String(row.prefix) + row.name);
    }

    // crossoverValues holds the low then high crossover for r1Mbd1, r1Mbd2 and r2Mbd0 in turn, as
    // entries 0 and 1, 2 and 3, and 4 and 5.
    const char* const multibandPrefixes[] = {slotPrefixes[2], slotPrefixes[6], slotPrefixes[13]};
    for (std::size_t i = 0; i < 3; ++i)
    {
        crossoverValues[2 * i] = cmz::bindRaw(tree, multibandPrefixes[i], "crossLow");
        crossoverValues[2 * i + 1] = cmz::bindRaw(tree, multibandPrefixes[i], "crossHigh");
    }
}

// Writes go through the slot views cached by bindParameters and do not follow slot order. r1Mbd1
// takes wumpR1Mbd1Settings instead of a record from the design namespace.
void WumpChain::applyDefaultSettings(juce::AudioProcessorValueTreeState& tree)
{
    juce::ignoreUnused(tree);
    namespace design = wumpSoundDesign;

    for (const auto& [parameter, value] : design::utilityValues)
        utilSlot.set(parameter, value);
    writeEQEightSettings(r1Eq0Slot, design::r1Eq0);
    for (const auto& [parameter, value] : design::overdriveValues)
        r1Od0Slot.set(parameter, value);
    writeDrumBussSettings(r1Drum0Slot, design::r1Drum0, design::drumBussOutputOffsetDb);
    writeDrumBussSettings(r1Drum1Slot, design::r1Drum1, design::drumBussOutputOffsetDb);
    writeMultibandDynamicsSettings(r1Mbd1Slot, wumpR1Mbd1Settings);
    writeMultibandDynamicsSettings(r1Mbd2Slot, design::r1Mbd2);
    writeSaturatorSettings(r1Sat0Slot, design::r1Sat0);
    writeSaturatorSettings(r1Sat1Slot, design::r1Sat1);
    writeEQEightSettings(r2Eq0Slot, design::r2Eq0);
    writeChorusEnsembleSettings(r2Chr0Slot, design::r2Chr0);
    writeSaturatorSettings(r2Sat0Slot, design::r2Sat0);
    writeDrumBussSettings(r2Drum0Slot, design::r2Drum0, design::drumBussOutputOffsetDb);
    writeMultibandDynamicsSettings(r2Mbd0Slot, design::r2Mbd0);
    writeSaturatorSettings(r2Sat1Slot, design::r2Sat1);

    // The next applyMacro writes its targets unless its value lies within macroChangeThreshold of
    // unarmed.
    lastMacro.store(unarmed);
}

void WumpChain::applyMacro(juce::AudioProcessorValueTreeState& tree, float macroValue)
{
    juce::ignoreUnused(tree);
    if (!std::isfinite(macroValue))
        return;

    const float a = macroValue / 127.0f;
    // The target becomes 1 once a exceeds 0.001, which means a macro above 0.127. A macro of 0 or
    // any negative value gives 0, and values above 127 still give 1.
    cmz::compat::setTargetValue(wetRamp, a >= 0.0f && std::min(a, 1.0f) > 0.001f ? 1.0f : 0.0f);

    // The wet target above is set on every call, even when this check returns early. With a last
    // write at 64 and a threshold above 0.5, a macro of 64.5 changes only the wet target.
    if (std::abs(macroValue - lastMacro.load()) < macroChangeThreshold)
        return;
    lastMacro.store(macroValue);

    // b is a clamped to 0..1. A macro of 63.5 gives b = 0.5, so each target receives half its
    // valueAtFull, and a macro of 200 gives b = 1.
    const float b = juce::jlimit(0.0f, 1.0f, a);
    for (std::size_t i = 0; i < macroTargets.size(); ++i)
        setParameterValue(macroTargets[i], wumpSoundDesign::macroWrites[i].valueAtFull * b);
    writeEQEightBandGains(r1Eq0Slot, wumpSoundDesign::r1Eq0, b);
    writeEQEightBandGains(r2Eq0Slot, wumpSoundDesign::r2Eq0, b);
}

// Lists the modules in processing order; prepare, reset and processPiece all walk this list.
std::array<cmz::Processor*, WumpChain::numSlots> WumpChain::slotModules() noexcept
{
    return {&util,    &r1Eq0, &r1Mbd1, &r1Sat0, &r1Od0,   &r1Drum0, &r1Mbd2, &r1Sat1,
            &r1Drum1, &r2Eq0, &r2Chr0, &r2Sat0, &r2Drum0, &r2Mbd0,  &r2Sat1};
}

// The latency below is computed from the saturators' oversamplingOrder as it stands when prepare
// is called.
void WumpChain::prepare(const juce::dsp::ProcessSpec& spec)
{
    for (auto* module : slotModules())
        module->prepare(spec);

    const double sampleRate = cmz::dsp::usableSampleRate(spec.sampleRate);
    // The modules work on two channels at most; so does the dry path.
    preparedChannels = spec.numChannels >= 1 ? std::min(static_cast<int>(spec.numChannels), 2) : 2;
    // Longer blocks run in pieces of this size, so an absurd block size cannot make prepare allocate without bound.
    preparedBlockSize = cmz::dsp::preparedBlockSize(spec.maximumBlockSize);

    // Sized for one piece and cleared. wetAmounts holds one ramp value per sample of a piece.
    dryBuffer.setSize(preparedChannels, preparedBlockSize, false, true, true);
    dryBuffer.clear();
    wetAmounts.assign(static_cast<std::size_t>(preparedBlockSize), 0.0f);

    // A 20 ms ramp at the usable rate, which is 960 samples at 48 kHz.
    wetRamp.reset(sampleRate, 0.02);

    computeLatency();

    // One line per channel, long enough for the whole latency at any rate and oversampling order.
    dryDelayLines.resize(static_cast<std::size_t>(preparedChannels));
    // Each line's length comes from latencySamples, which computeLatency has just set.
    for (auto& line : dryDelayLines)
        line.prepare(sampleRate, static_cast<float>(latencySamples));

    updateLatency();
}

// Jumps the ramp to its target, so the next piece blends at a resting level.
void WumpChain::reset()
{
    for (auto* module : slotModules())
        module->reset();
    dryBuffer.clear();
    for (auto& line : dryDelayLines)
        line.clear();
    wetRamp.setCurrentAndTargetValue(wetRamp.getTargetValue());
}

// Adds up the base-rate latency of the three multiband modules, each given one oversampling
// stage's latency, and the oversampler latency of each saturator at its order, then rounds. A
// total of 5.6 samples becomes 6.
void WumpChain::computeLatency()
{
    const float oneStage = getOversamplerLatency(1);
    float multiband = 0.0f;
    for (const auto* module : {&r1Mbd1, &r1Mbd2, &r2Mbd0})
        multiband += multibandBaseRateLatency(*module, oneStage);

    saturatorOversamplingLatency = 0.0f;
    for (const auto* saturator : {&r1Sat0, &r1Sat1, &r2Sat0, &r2Sat1})
        saturatorOversamplingLatency += getOversamplerLatency(saturator->oversamplingOrder);

    latencySamples = static_cast<int>(std::lround(multiband + saturatorOversamplingLatency));
}

int WumpChain::updateLatency() noexcept
{
    dryDelaySamples = latencySamples;
    return latencySamples;
}

// Returns low and high crossover pairs in multiband order, passing 250 and 2500 as the fallbacks
// to readOr.
std::array<std::pair<float, float>, 3> WumpChain::getMultibandCrossovers() const noexcept
{
    std::array<std::pair<float, float>, 3> crossovers;
    for (std::size_t i = 0; i < crossovers.size(); ++i)
        crossovers[i] = {cmz::readOr(crossoverValues[2 * i], 250.0f), cmz::readOr(crossoverValues[2 * i + 1], 2500.0f)};
    return crossovers;
}

// Orders outside 0..4 are clamped, so 7 becomes 4 and -1 becomes 0. The new order only reaches the
// latency and the dry delay at the next prepare.
void WumpChain::setSaturatorOversamplingOrder(int order) noexcept
{
    const int clamped = juce::jlimit(0, 4, order);
    for (auto* saturator : {&r1Sat0, &r1Sat1, &r2Sat0, &r2Sat1})
        saturator->oversamplingOrder = clamped;
}

void WumpChain::setMultibandOversampling(bool enabled) noexcept
{
    for (auto* module : {&r1Mbd1, &r1Mbd2, &r2Mbd0})
        module->oversample2x = enabled;
}

void WumpChain::setDrumBussOversampling(bool enabled) noexcept
{
    for (auto* module : {&r1Drum0, &r1Drum1, &r2Drum0})
        module->oversample2x = enabled;
}

void WumpChain::setChorusOversampling(bool enabled) noexcept
{
    r2Chr0.oversample2x = enabled;
}

void WumpChain::setOverdriveOversampling(bool enabled) noexcept
{
    r1Od0.oversample2x = enabled;
}

void WumpChain::process(juce::AudioBuffer<float>& buffer)
{
    if (preparedBlockSize < 1)
        return;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int channels = std::min(numChannels, preparedChannels);

    // Channels beyond the prepared count are cleared rather than passed through. While
    // preparedChannels is 0, every channel is cleared.
    for (int ch = channels; ch < numChannels; ++ch)
        buffer.clear(ch, 0, numSamples);
    if (channels < 1)
        return;

    // Long buffers run in prepared-size pieces; for example, 3000 samples at 1024 run as 1024,
    // 1024 and 952.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        // A view of the piece: up to 32 channel pointers live inside the buffer object, no allocation.
        juce::AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), channels, start,
                                       std::min(preparedBlockSize, numSamples - start));
        processPiece(piece);
    }
}

void WumpChain::processPiece(juce::AudioBuffer<float>& piece)
{
    const int channels = piece.getNumChannels();
    const int n = piece.getNumSamples();

    // The dry copy is taken before the modules overwrite the piece in place.
    for (int ch = 0; ch < channels; ++ch)
        dryBuffer.copyFrom(ch, 0, piece, ch, 0, n);

    // Every module runs on every piece, whatever the wet level.
    for (auto* module : slotModules())
        module->process(piece);

    // The dry copy, delayed by the chain latency so that it lines up with the modules' output.
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& line = dryDelayLines[static_cast<std::size_t>(ch)];
        float* dry = dryBuffer.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
        {
            // The line is fed on every piece, even when the chain rests fully wet, so its contents
            // are current when the ramp leaves 1.
            line.write(dry[i]);
            dry[i] = line.at(dryDelaySamples);
        }
    }

    // At a resting level the per-sample blend is skipped; while the ramp is moving, the general
    // blend below runs.
    if (!wetRamp.isSmoothing())
    {
        // Resting fully wet leaves the modules' output; resting dry takes the delayed copy alone.
        const float w = wetRamp.getCurrentValue();
        if (w >= 1.0f)
            return;
        if (w <= 0.0f)
        {
            for (int ch = 0; ch < channels; ++ch)
                piece.copyFrom(ch, 0, dryBuffer, ch, 0, n);
            return;
        }
    }

    // One ramp value per sample, shared by all channels. At w = 0.25, an output is 0.75 of the
    // delayed dry plus 0.25 of the module output.
    float* w = wetAmounts.data();
    for (int i = 0; i < n; ++i)
        w[i] = wetRamp.getNextValue();
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = piece.getWritePointer(ch);
        const float* dry = dryBuffer.getReadPointer(ch);
        for (int i = 0; i < n; ++i)
            out[i] = (1.0f - w[i]) * dry[i] + w[i] * out[i];
    }
}
