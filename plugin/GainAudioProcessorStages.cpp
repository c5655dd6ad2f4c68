// The effect stages between the input and output sections, with the per-chunk macro mappings.
#include "plugin/GainAudioProcessor.h"

#include "dsp/parameters/ParameterMakers.h"
#include "dsp/parameters/ParameterWrite.h"
#include "plugin/ShiftSync.h"

#include <cmath>

namespace
{
// Runs a guarded stage through its crossfader; `restart` runs first when the stage comes back on.
template <typename Restart, typename Run>
void runGuarded(BypassCrossfader& fader, juce::AudioBuffer<float>& chunk, bool enabled, Restart&& restart, Run&& run)
{
    // When beginBlock returns false the stage is skipped outright, so neither restart nor run
    // executes and the chunk leaves this stage as it came in.
    if (!fader.beginBlock(chunk, enabled))
        return;
    // The restart runs only on the first block after the stage is switched back on, so state the
    // processor kept from before it went off is cleared, while blocks that follow keep their
    // continuity.
    if (fader.justStarted())
        restart();
    run();
    // finishBlock must come after run so the crossfader can blend the processed chunk.
    fader.finishBlock(chunk);
}

// The outer EQ's band gains follow "wump": bands 1 to 4 scaled by 0.787402, bands 5 to 8 by 1.
constexpr float outerEqGainAtFull[8] = {
    4.09f * 0.787402f, -2.85f * 0.787402f, -2.11f * 0.787402f, -0.33f * 0.787402f, 8.0f, -3.0f, 3.0f, 4.0f};
} // namespace

void GainAudioProcessor::runEffectStages(juce::AudioBuffer<float>& chunk)
{
    // A missing parameter reads as its fallback: wide and buzz as 0, wump and disp as full (127),
    // shift as centred (64).
    const float wide = cmz::readOr(params.wide, 0.0f);
    const float buzz = cmz::readOr(params.buzz, 0.0f);
    const float wump = cmz::readOr(params.wump, 127.0f);
    const float disp = cmz::readOr(params.disp, 127.0f);
    const float shift = cmz::readOr(params.shift, 64.0f);

    // The stages run in a fixed order, each on the previous one's output, so moving one changes
    // the sound.
    runGuarded(
        transientFader, chunk, cmz::readSwitchOr(params.tsOn, true), [this] { transientShaper.reset(); },
        [&] { transientShaper.process(chunk); });

    // The outer multiband follows the WUMP macro alone: any value above 0.5 turns it on.
    runGuarded(
        outerMbdFader, chunk, wump > 0.5f, [this] { outerMbd.reset(); }, [&] { outerMbd.process(chunk); });

    // The wide and fuzz chains have no crossfader; their macro is mapped and they run on every
    // chunk.
    wideChain.applyMacro(chainParams, wide);
    wideChain.process(chunk);

    fuzzChain.applyMacro(chainParams, buzz);
    // The tone fields are written after applyMacro and before process, so process uses the host's
    // tone settings for this chunk.
    fuzzChain.tone.on = cmz::readOr(params.fuzzToneOn, 0.0f) > 0.5f;
    fuzzChain.tone.freqHz = cmz::readOr(params.fuzzToneFreq, 4000.0f);
    fuzzChain.tone.width = cmz::readOr(params.fuzzToneWidth, 1.0f);
    fuzzChain.process(chunk);

    runGuarded(
        buzzEqFader, chunk, buzz > 0.5f, [] {}, [&] { buzzEq.process(chunk); });

    // The disperser needs both a DISP amount above 0.5 and its switch on.
    runGuarded(
        dispFader, chunk, disp > 0.5f && cmz::readSwitchOr(params.dispOn, true), [this] { splitDisperser.reset(); },
        [&]
        {
            // Amount and frequency are pushed only while the stage runs, once per chunk.
            splitDisperser.setAmountAndFrequency(disp, cmz::readOr(params.dispFreq, 1500.0f));
            splitDisperser.process(chunk);
        });

    runGuarded(
        shiftFader, chunk, cmz::readSwitchOr(params.shiftOn, true) && !isShiftCentred(shift),
        [this] { freqShift.reset(); },
        [&]
        {
            // prepareShift reads the shift parameters again for every chunk the stage runs.
            prepareShift();
            freqShift.process(chunk);
        });

    wumpChain.applyMacro(chainParams, wump);
    wumpChain.process(chunk);

    runGuarded(
        outerEqFader, chunk, wump > 0.5f, [] {},
        [&]
        {
            // The eight band gains are rewritten only when wump has changed, not on every chunk;
            // at wump 63.5, a is 0.5, so band 1 gets 4.09 × 0.787402 × 0.5 ≈ 1.61 dB and band 5
            // gets 4 dB.
            if (wumpTracker.changed(wump))
            {
                const float a = juce::jlimit(0.0f, 1.0f, wump / 127.0f);
                for (int band = 0; band < 8; ++band)
                    setParameterValue(outerEqGainParams[band], outerEqGainAtFull[band] * a);
            }
            outerEq.process(chunk);
        });
}

void GainAudioProcessor::prepareShift()
{
    const float shift = cmz::readOr(params.shift, 64.0f);
    // The control is pushed off centre: 64.2 becomes 64.5 and 63.8 becomes 63.49.
    freqShift.shiftControl = shift >= 64.0f ? std::max(shift, 64.5f) : std::min(shift, 63.49f);
    freqShift.crossoverHz = cmz::readOr(params.shiftFreq, 250.0f);
    freqShift.useShiftHz = true;
    freqShift.resetPhase = false;

    // With sync off the rate comes straight from the shift value and no phase is forced.
    if (cmz::readOr(params.shiftSync, 0.0f) <= 0.5f)
    {
        freqShift.shiftHz = shiftHzFromValue(shift);
        return;
    }

    // No play head, no position or no usable tempo counts as stopped at 120 bpm.
    double bpm = 120.0;
    std::optional<double> quarterNotes;
    if (auto* playHead = getPlayHead())
    {
        if (auto position = playHead->getPosition())
        {
            if (auto tempo = position->getBpm(); tempo && *tempo > 0.0)
                bpm = *tempo;
            if (auto ppq = position->getPpqPosition(); ppq && position->getIsPlaying())
                quarterNotes = *ppq;
        }
    }

    // The rate follows the tempo even when the transport is stopped.
    freqShift.shiftHz = computeShiftSyncRateHz(shift, bpm);
    if (quarterNotes)
    {
        // Each chunk of a split host block starts at the block's position plus its own offset.
        const double q = *quarterNotes + chunkOffsetSamples * bpm / (60.0 * juce::jmax(1.0, getSampleRate()));
        const double beats = (double)getShiftSyncDivision(shiftSyncIndexFromValue(shift)).beats;
        const double cycles = q / beats;
        // Only the fractional cycle counts: q = 5 with a 2-beat division gives 2.5 cycles and a
        // phase of π.
        double phase = juce::MathConstants<double>::twoPi * (cycles - std::floor(cycles));
        // Shifts below centre get the mirrored phase.
        if (shift < 64.0f)
            phase = -phase;
        freqShift.phaseReset = phase;
        // Phase is forced only while playing with a known position; otherwise resetPhase stays
        // false from above.
        freqShift.resetPhase = true;
    }
}
