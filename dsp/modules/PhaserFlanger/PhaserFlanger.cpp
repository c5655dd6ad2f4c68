/*
 * Processes a mono or stereo buffer in place through one of three effects chosen per block: a
 * cascade of swept all-pass stages (first-order coefficient banks or second-order state-variable
 * stages), or a modulated delay read from two guarded rings for the flanger and doubler. process
 * recomputes the working values through updateParameters only when the parameter watch reports a
 * change. It can split off a one-pole low band before the effect and add it back afterwards. Two
 * oscillators, one per channel, drive the sweep, and the right one carries the phase offset.
 * prepare sizes the rings and low-band buffers and ends in reset, which clears every filter, ring
 * and feedback memory.
 */
#include "dsp/modules/PhaserFlanger/PhaserFlanger.h"

#include "dsp/filters/FilterFrequency.h"
#include "dsp/lanes/GuardedRingReads.h"
#include "dsp/parameters/ParameterMakers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace cmz::dsp
{
namespace
{
// Both oscillators are reset with this same seed, so after reset they start from identical state.
constexpr std::uint32_t phaserLfoSeed = 0xcafebabe;

// A non-finite sample must not settle in a feedback or filter memory; it passes the dry path only.
inline float finiteOrZero(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

// finiteOrZero lane by lane.
inline Float4 finiteOrZero(Float4 x) noexcept
{
    // NaN fails the comparison and infinity exceeds the largest finite float, so both become zero.
    return Float4::select(Float4::abs(x) <= std::numeric_limits<float>::max(), x, 0.0f);
}

// The oscillators run on whether or not anything listens; reading the value is skipped when nothing does.
inline float nextLfoValue(Lfo& lfo, bool used) noexcept
{
    if (used)
        return lfo.next();
    // Advancing without reading keeps the oscillator on the path it would have taken, so the sweep
    // resumes without a jump when it is needed again.
    lfo.advance();
    return 0.0f;
}

// tan(x) for 0 <= x <= 0.245 pi (half the angle of a stage at 0.49 x the rate): a [5/4] Pade
// approximant, within 1.1e-8 of the true value relative, below single-precision rounding.
inline float halfAngleTan(float x) noexcept
{
    const float x2 = x * x;
    // For small x this tends to x; at x = 0.245 pi (about 0.770) it gives about 0.969.
    return x * (945.0f - 105.0f * x2 + x2 * x2) / (945.0f - 420.0f * x2 + 15.0f * x2 * x2);
}
} // namespace

PhaserFlanger::PhaserFlanger()
{
    lfoL.shape = Lfo::triangle;
    lfoR.shape = Lfo::triangle;
    // Guarded rings (see the header) from the start, for a module that runs unprepared.
    guardedRing::addGuard(ringL);
    guardedRing::addGuard(ringR);
}

void PhaserFlanger::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                  const juce::String& prefix)
{
    layout.add(
        makeChoice(makeParameterId(prefix, "mode"), "Mode", juce::StringArray{"Phaser", "Flanger", "Doubler"}, 1));
    layout.add(makeFloat(makeParameterId(prefix, "amount"), "Amount", {0.0f, 100.0f, 0.1f, 1.0f}, 75.0f));
    layout.add(makeFloat(makeParameterId(prefix, "modFreq"), "Mod Freq", {0.01f, 20.0f, 0.001f, 0.3f}, 0.15f));
    layout.add(makeFloat(makeParameterId(prefix, "modPhaseDeg"), "Mod Phase", {0.0f, 360.0f, 0.1f, 1.0f}, 0.0f));
    layout.add(makeFloat(makeParameterId(prefix, "centerFreq"), "Center Freq", {50.0f, 15000.0f, 0.1f, 0.3f}, 400.0f));
    layout.add(makeFloat(makeParameterId(prefix, "spread"), "Spread", {0.0f, 100.0f, 0.1f, 1.0f}, 35.0f));
    // The phaser runs two stages per notch, so the top value of 42 gives 84 stages, exactly
    // maxStages.
    layout.add(makeInt(makeParameterId(prefix, "notches"), "Notches", 1, 42, 4));
    layout.add(makeFloat(makeParameterId(prefix, "flangerTime"), "Flanger Time", {0.1f, 20.0f, 0.01f, 0.5f}, 2.5f));
    layout.add(makeFloat(makeParameterId(prefix, "doublerTime"), "Doubler Time", {5.0f, 150.0f, 0.1f, 0.5f}, 80.0f));
    layout.add(makeFloat(makeParameterId(prefix, "feedback"), "Feedback", {0.0f, 100.0f, 0.1f, 1.0f}, 0.0f));
    layout.add(makeFloat(makeParameterId(prefix, "warmth"), "Warmth", {0.0f, 100.0f, 0.1f, 1.0f}, 0.0f));
    layout.add(makeFloat(makeParameterId(prefix, "dryWet"), "Dry/Wet", {0.0f, 100.0f, 0.1f, 1.0f}, 100.0f));
    layout.add(makeBool(makeParameterId(prefix, "invertWet"), "Invert Wet", false));
    layout.add(makeFloat(makeParameterId(prefix, "safeBassFreq"), "Safe Bass", {0.0f, 3000.0f, 0.1f, 0.5f}, 0.0f));
    layout.add(makeChoice(makeParameterId(prefix, "stageOrder"), "Stage Order",
                          juce::StringArray{"1st (legacy)", "2nd (resonant)"}, 0));
    layout.add(makeFloat(makeParameterId(prefix, "stageQ"), "Stage Q", {0.5f, 15.0f, 0.01f, 0.5f}, 0.7071f));
}

// Each binding goes through watch, so a move of any of these parameters makes watch.changed() true
// in the next process call.
void PhaserFlanger::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    modeParam = watch.bindRaw(tree, prefix, "mode");
    amountParam = watch.bindRaw(tree, prefix, "amount");
    modFreqParam = watch.bindRaw(tree, prefix, "modFreq");
    modPhaseDegParam = watch.bindRaw(tree, prefix, "modPhaseDeg");
    centerFreqParam = watch.bindRaw(tree, prefix, "centerFreq");
    spreadParam = watch.bindRaw(tree, prefix, "spread");
    notchesParam = watch.bindRaw(tree, prefix, "notches");
    flangerTimeParam = watch.bindRaw(tree, prefix, "flangerTime");
    doublerTimeParam = watch.bindRaw(tree, prefix, "doublerTime");
    feedbackParam = watch.bindRaw(tree, prefix, "feedback");
    warmthParam = watch.bindRaw(tree, prefix, "warmth");
    dryWetParam = watch.bindRaw(tree, prefix, "dryWet");
    invertWetParam = watch.bindRaw(tree, prefix, "invertWet");
    safeBassFreqParam = watch.bindRaw(tree, prefix, "safeBassFreq");
    stageOrderParam = watch.bindRaw(tree, prefix, "stageOrder");
    stageQParam = watch.bindRaw(tree, prefix, "stageQ");
}

void PhaserFlanger::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = usableSampleRate(spec.sampleRate);

    // 0.34 s is twice the doubler's widest reach of a 150 ms base plus 20 ms depth;
    // processDelayModes also clamps every delay to the ring's maxDelay.
    const auto longest = static_cast<float>(sampleRate * 0.34);
    for (auto* ring : {&ringL, &ringR})
    {
        ring->prepareCubic(sampleRate, longest);
        // prepareCubic sets the ring up anew, so the guard is added again after it, as in the
        // constructor.
        guardedRing::addGuard(*ring);
    }

    lfoL.prepare(sampleRate);
    lfoR.prepare(sampleRate);

    // A spec with maximumBlockSize 0 still gets 1024 samples; process skips the low-band split for
    // any block longer than this.
    const size_t blockSize = spec.maximumBlockSize >= 1 ? spec.maximumBlockSize : 1024;
    lowBandL.assign(blockSize, 0.0f);
    lowBandR.assign(blockSize, 0.0f);

    for (auto* bank : {&secondOrderL, &secondOrderR})
        for (auto& stage : *bank)
        {
            stage.setMode(StateVariableFilter::allpass);
            // No smoothing: these stages are set directly with snapToTargets, or bypassed by the
            // swept coefficient arrays.
            stage.smoothingSeconds = 0.0;
            stage.prepare(sampleRate);
        }
    // The rate may have changed, so the next unmodulated second-order block must retune rather
    // than trust the recorded tuning.
    secondOrderTuningValid = false;

    reset();
}

void PhaserFlanger::reset()
{
    // Coefficients such as safeBassCoefficient depend on sampleRate, which prepare may have just
    // changed, so the working values must be recomputed before the next block.
    watch.touch();
    ringL.clear();
    ringR.clear();
    lfoL.reset(0.0, phaserLfoSeed);
    lfoR.reset(0.0, phaserLfoSeed);
    for (auto* bank : {&firstOrderL, &firstOrderR})
    {
        bank->previousInput.fill(0.0f);
        bank->previousOutput.fill(0.0f);
    }
    for (auto* bank : {&secondOrderL, &secondOrderR})
        for (auto& stage : *bank)
            stage.reset();
    // Feedback memory of the last wet output, shared by the delay modes and both phaser cascades.
    yL = yR = 0.0f;
    safeBassMemoryL = safeBassMemoryR = 0.0f;
}

float PhaserFlanger::tuneFirstOrderStage(float frequencyHz, double rate) noexcept
{
    const float t = prewarpFilterFrequency(frequencyHz, rate);
    // As t grows from 0, a falls from 1 toward -1; t = 1 gives a = 0.
    return (1.0f - t) / (1.0f + t);
}

void PhaserFlanger::updateParameters()
{
    // The choice arrives as a float index; truncation and clamping keep it a valid Mode.
    mode = juce::jlimit(0, 2, static_cast<int>(readOr(modeParam, 1.0f)));
    amount = juce::jlimit(0.0f, 100.0f, readOr(amountParam, 75.0f)) / 100.0f;
    modFreq = juce::jlimit(0.0f, 20.0f, readOr(modFreqParam, 0.15f));
    modPhaseDeg = juce::jlimit(0.0f, 360.0f, readOr(modPhaseDegParam, 0.0f));
    centerFreq = juce::jlimit(50.0f, 15000.0f, readOr(centerFreqParam, 400.0f));
    spread = juce::jlimit(0.0f, 100.0f, readOr(spreadParam, 35.0f)) / 100.0f;
    // Clamped only to maxStages here; every phaser routine further limits its stage count to
    // min(maxStages, 2 * notches).
    notches = juce::jlimit(1, maxStages, static_cast<int>(readOr(notchesParam, 4.0f)));
    flangerTime = juce::jlimit(0.1f, 20.0f, readOr(flangerTimeParam, 2.5f));
    doublerTime = juce::jlimit(5.0f, 150.0f, readOr(doublerTimeParam, 80.0f));
    // Scaled so that 100 % gives 0.95, keeping the feedback gain below one.
    feedback = juce::jlimit(0.0f, 100.0f, readOr(feedbackParam, 0.0f)) / 100.0f * 0.95f;
    warmth = juce::jlimit(0.0f, 100.0f, readOr(warmthParam, 0.0f)) / 100.0f;
    dryWet = juce::jlimit(0.0f, 100.0f, readOr(dryWetParam, 100.0f)) / 100.0f;
    invertWet = readSwitchOr(invertWetParam, false);
    safeBassFreq = juce::jlimit(0.0f, 3000.0f, readOr(safeBassFreqParam, 0.0f));
    // Choice index 1 selects the second-order cascade; any other index, or no bound parameter,
    // gives first order.
    stageOrder =
        stageOrderParam != nullptr && std::lround(stageOrderParam->load(std::memory_order_relaxed)) == 1 ? 2 : 1;
    stageQ = juce::jlimit(0.5f, 15.0f, readOr(stageQParam, 0.7071f));

    // Below 5 Hz the split is off, and process checks the same threshold.
    if (safeBassFreq >= 5.0f)
    {
        const double hz =
            std::min(0.45 * sampleRate, static_cast<double>(clampFilterFrequency(safeBassFreq, sampleRate)));
        // One-pole low-pass pole: 100 Hz at 48 kHz gives exp(-0.01309), about 0.987.
        safeBassCoefficient = static_cast<float>(std::exp(-juce::MathConstants<double>::twoPi * hz / sampleRate));
    }
    else
    {
        safeBassCoefficient = 0.0f;
    }

    lfoL.setRate(modFreq);
    lfoR.setRate(modFreq);

    // The 0.5 degree tolerance keeps small parameter jitter from jumping the right oscillator's
    // phase; a mode change reapplies the offset too.
    if (std::abs(modPhaseDeg - appliedModPhaseDeg) > 0.5f || mode != appliedMode)
    {
        // 360 degrees maps to a phase of 1.0 and 90 degrees to 0.25.
        lfoR.setPhase(juce::jlimit(0.0f, 1.0f, modPhaseDeg / 360.0f));
        appliedModPhaseDeg = modPhaseDeg;
        appliedMode = mode;
    }

    // Dry/wet at 30 % gives wetGain 0.3 (or -0.3 when inverted) and dryGain 0.7.
    wetGain = invertWet ? -dryWet : dryWet;
    dryGain = 1.0f - dryWet;
}

void PhaserFlanger::process(juce::AudioBuffer<float>& buffer)
{
    // Runs before the channel check, so parameter changes are absorbed even on an empty block.
    if (watch.changed())
        updateParameters();

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || numSamples < 1)
        return;

    float* left = buffer.getWritePointer(0);
    // With one channel, right is null; the routines then feed the left input into the right
    // channel's processing as well but write only the left output.
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr;

    // A block longer than prepared has nowhere to keep its low band and goes through the effect whole.
    const bool split = safeBassFreq >= 5.0f && static_cast<size_t>(numSamples) <= lowBandL.size();
    if (split)
        splitSafeBass(left, right, numSamples);

    if (mode == phaser)
    {
        if (stageOrder == 2)
            processSecondOrderPhaser(left, right, numSamples);
        else
            processFirstOrderPhaser(left, right, numSamples);
    }
    else
    {
        processDelayModes(left, right, numSamples);
    }

    if (split)
        restoreSafeBass(left, right, numSamples);
}

// One-pole low-pass per channel, low = (1 - c) x + c low; the effect sees only the residue x -
// low, and restoreSafeBass adds the stored low band back after it. The memory carries across
// blocks.
void PhaserFlanger::splitSafeBass(float* left, float* right, int numSamples)
{
    const float c = safeBassCoefficient;
    const float oneMinusC = 1.0f - c;
    float low = safeBassMemoryL;
    for (int i = 0; i < numSamples; ++i)
    {
        // With c = 0.987 and a constant input of 1, low goes from 0 to 0.013 on the first sample.
        low = finiteOrZero(left[i] * oneMinusC + c * low);
        lowBandL[static_cast<size_t>(i)] = low;
        left[i] -= low;
    }
    safeBassMemoryL = low;

    if (right == nullptr)
        return;
    low = safeBassMemoryR;
    for (int i = 0; i < numSamples; ++i)
    {
        low = finiteOrZero(right[i] * oneMinusC + c * low);
        lowBandR[static_cast<size_t>(i)] = low;
        right[i] -= low;
    }
    safeBassMemoryR = low;
}

// Relies on splitSafeBass having filled lowBandL and lowBandR in the same process call with the
// same numSamples.
void PhaserFlanger::restoreSafeBass(float* left, float* right, int numSamples) const
{
    for (int i = 0; i < numSamples; ++i)
        left[i] += lowBandL[static_cast<size_t>(i)];
    if (right != nullptr)
        for (int i = 0; i < numSamples; ++i)
            right[i] += lowBandR[static_cast<size_t>(i)];
}

float PhaserFlanger::shapeWet(float wet, float x) const noexcept
{
    // The wet signal is the average of the effect output and its input, so even at full wet half
    // the input stays. With warmth 1 the average then passes through tanh(2 w).
    float w = (wet + x) * 0.5f;
    if (warmth > 0.0f)
        w = std::tanh((1.0f + warmth) * w);
    return w;
}

void PhaserFlanger::processDelayModes(float* left, float* right, int numSamples)
{
    const bool isDoubler = mode == doubler;
    const double timeMs = isDoubler ? doublerTime : flangerTime;
    const double depthMs = isDoubler ? 20.0 : 4.0;
    // In samples: the 2.5 ms flanger default at 48 kHz is 120 samples.
    const auto base = static_cast<float>(timeMs * sampleRate * 0.001);
    // The flanger's 4 ms at 48 kHz is 192 samples, and at amount 0.75 it is 144.
    const float depth = static_cast<float>(depthMs * sampleRate * 0.001) * amount;
    const bool swept = depth != 0.0f;
    // Oscillators in step (same rate and phase) give the same values: one runs, the other follows at the end.
    const bool oneOscillator = lfoL.inStepWith(lfoR);
    const float fb = feedback;
    const float wetLevel = wetGain;
    const float dryLevel = dryGain;

    // Both rings have the same size; their fields stay in registers for the loop.
    float* const storageL = ringL.storage.data();
    float* const storageR = ringR.storage.data();
    const int mask = ringL.mask;
    const float maxDelay = ringL.maxDelay;
    int writeL = ringL.writeIndex;
    int writeR = ringR.writeIndex;

    // In pieces: the rings sample by sample (the feedback needs the previous read; the oscillators step along, so
    // their chain of additions overlaps the reads), then the mix.
    constexpr int piece = 64;
    // The wet samples keep the one before the stretch in front of it, for the feedback.
    alignas(16) float wetBufferL[piece + 4], wetBufferR[piece + 4], feedL[piece], feedR[piece];
    // The four-sample head leaves room for wet[a - 1] when a = 0 and keeps wetL 16-byte aligned.
    float* const wetL = wetBufferL + 4;
    float* const wetR = wetBufferR + 4;
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min(piece, numSamples - start);
        float* const outL = left + start;
        float* const outR = right != nullptr ? right + start : nullptr;
        // With no right channel, the right ring takes the left input.
        const float* const inR = right != nullptr ? outR : outL;

        // The oscillators first, and the shortest delay of the piece.
        alignas(16) float delayL[piece], delayR[piece];
        float shortest = maxDelay;
        float valueL[piece], valueR[piece];
        lfoL.nextBlock(valueL, n, swept);
        if (!oneOscillator)
            lfoR.nextBlock(valueR, n, swept);
        // The delays four at a time; each is held within 1 .. maxDelay, so the shortest does not hang on the order
        // of the minima.
        const float* const modulationR = oneOscillator ? valueL : valueR;
        // Doubler: base plus depth times the oscillator value. Flanger: base down to base - depth
        // as m runs from -1 to 1. At the defaults above, 120 - 144 = -24, which the clamp below
        // holds at 1 sample.
        const auto delayOf = [&](auto m) { return isDoubler ? base + m * depth : base - (m + 1.0f) * depth * 0.5f; };
        Float4 shortestFour(maxDelay);
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const Float4 dL = Float4::min(maxDelay, Float4::max(1.0f, delayOf(Float4::load(valueL + i))));
            const Float4 dR = Float4::min(maxDelay, Float4::max(1.0f, delayOf(Float4::load(modulationR + i))));
            dL.store(delayL + i);
            dR.store(delayR + i);
            shortestFour = Float4::min(shortestFour, Float4::min(dL, dR));
        }
        for (; i < n; ++i)
        {
            delayL[i] = std::min(maxDelay, std::max(1.0f, delayOf(valueL[i])));
            delayR[i] = std::min(maxDelay, std::max(1.0f, delayOf(modulationR[i])));
            shortest = std::min(shortest, std::min(delayL[i], delayR[i]));
        }
        alignas(16) float lowest[4];
        shortestFour.store(lowest);
        // Folds the four vector-lane minima into the scalar tail's minimum.
        for (float x : lowest)
            shortest = std::min(shortest, x);

        // A read reaches at most two samples past position writeIndex - 1 - floor(delay): over a stretch shorter
        // than the shortest delay less four, no read touches a sample written within the stretch, so the reads of
        // the stretch go first (without a chain through the feedback) and the writes after them.
        const int stretch = static_cast<int>(shortest) - 4;
        float lastL = yL;
        float lastR = yR;
        if (stretch >= 1)
        {
            for (int a = 0; a < n; a += stretch)
            {
                const int b = std::min(n, a + stretch);
                // Each stretch starts reading from the write index as the previous stretch's
                // writes left it.
                int readL = writeL;
                int readR = writeR;
                i = a;
                for (; i + 4 <= b; i += 4)
                {
                    guardedRing::readFour(storageL, readL, mask, Float4::load(delayL + i)).store(wetL + i);
                    guardedRing::readFour(storageR, readR, mask, Float4::load(delayR + i)).store(wetR + i);
                    readL = (readL + 4) & mask;
                    readR = (readR + 4) & mask;
                }
                for (; i < b; ++i)
                {
                    readL = (readL + 1) & mask;
                    readR = (readR + 1) & mask;
                    const Float4 y = guardedRing::readPair(storageL, readL, storageR, readR, mask,
                                                           Float4::lanes(delayL[i], delayR[i]));
                    wetL[i] = y.lane0();
                    wetR[i] = y.lane1();
                }
                // The samples the rings take (the input and the feedback of the previous read), four at a time.
                wetL[a - 1] = lastL;
                wetR[a - 1] = lastR;
                for (auto [in, wet, feed] :
                     {std::tuple<const float*, const float*, float*>{outL, wetL, feedL}, {inR, wetR, feedR}})
                {
                    for (i = a; i + 4 <= b; i += 4)
                        finiteOrZero(Float4::load(in + i) + fb * Float4::load(wet + i - 1)).store(feed + i);
                    for (; i < b; ++i)
                        feed[i] = finiteOrZero(in[i] + fb * wet[i - 1]);
                }
                guardedRing::writeRun(storageL, writeL, mask, feedL + a, b - a);
                guardedRing::writeRun(storageR, writeR, mask, feedR + a, b - a);
                lastL = wetL[b - 1];
                lastR = wetR[b - 1];
            }
        }
        else
        {
            // Write first, then read, so each sample's feedback term is the read of the sample
            // before it.
            for (int i = 0; i < n; ++i)
            {
                guardedRing::write(storageL, writeL, mask, finiteOrZero(outL[i] + fb * lastL));
                guardedRing::write(storageR, writeR, mask, finiteOrZero(inR[i] + fb * lastR));
                const Float4 y = guardedRing::readPair(storageL, writeL, storageR, writeR, mask,
                                                       Float4::lanes(delayL[i], delayR[i]));
                lastL = y.lane0();
                lastR = y.lane1();
                wetL[i] = lastL;
                wetR[i] = lastR;
            }
        }
        // Keeps the last wet sample as feedback memory for the next piece and the next block.
        yL = lastL;
        yR = lastR;

        if (warmth > 0.0f)
        {
            for (int i = 0; i < n; ++i)
                outL[i] = shapeWet(wetL[i], outL[i]) * wetLevel + outL[i] * dryLevel;
            if (outR != nullptr)
                for (int i = 0; i < n; ++i)
                    outR[i] = shapeWet(wetR[i], outR[i]) * wetLevel + outR[i] * dryLevel;
        }
        else
        {
            // shapeWet without warmth, written out so the loops vectorise.
            for (int i = 0; i < n; ++i)
                outL[i] = (wetL[i] + outL[i]) * 0.5f * wetLevel + outL[i] * dryLevel;
            if (outR != nullptr)
                for (int i = 0; i < n; ++i)
                    outR[i] = (wetR[i] + outR[i]) * 0.5f * wetLevel + outR[i] * dryLevel;
        }
    }
    // Copying the whole state leaves the right oscillator exactly where it would be had it run,
    // still in step with the left.
    if (oneOscillator)
        lfoR = lfoL;

    // Local write indices go back to the rings only once, after all pieces.
    ringL.writeIndex = writeL;
    ringR.writeIndex = writeR;
}

void PhaserFlanger::updateStageRatios(int numStages)
{
    // The ratios are 2^((k / (N - 1) - 0.5) * span). With N = 8 and spread 0.35, stage 0 sits at
    // 2^-0.35, about 0.785 times the centre, and stage 7 at about 1.274. N is at least 2 here, so
    // N - 1 is never zero.
    const float span = 2.0f * spread;
    for (int k = 0; k < numStages; ++k)
        stageRatio[static_cast<size_t>(k)] =
            std::exp2((static_cast<float>(k) / static_cast<float>(numStages - 1) - 0.5f) * span);
}

// The sweep retunes every stage on every sample. With u = tan(theta / 2) the all-pass coefficients
// come out of a few products and one division, without the pole of tan(theta) near half the rate,
// in a loop the compiler can vectorise.
void PhaserFlanger::sweepFirstOrder(float centreHz, FirstOrderBank& bank, int numStages) const noexcept
{
    const float lowest = clampFilterFrequency(0.0f, sampleRate);
    // The clamp limits keep f * halfAngle inside the range that halfAngleTan covers.
    const float highest = clampFilterFrequency(std::numeric_limits<float>::max(), sampleRate);
    const auto halfAngle = static_cast<float>(juce::MathConstants<double>::halfPi / sampleRate);
    for (int k = 0; k < numStages; ++k)
    {
        const float f = std::min(std::max(centreHz * stageRatio[static_cast<size_t>(k)], lowest), highest);
        const float u = halfAngleTan(f * halfAngle);
        const float u2 = u * u;
        // With t = 2u / (1 - u^2) this equals (1 - t) / (1 + t), the form of tuneFirstOrderStage.
        // At f = rate / 4, u = tan(pi / 8) = 0.4142, 1 - u^2 = 2u = 0.828, and a = 0.
        bank.a[static_cast<size_t>(k)] = (1.0f - u2 - 2.0f * u) / (1.0f - u2 + 2.0f * u);
    }
}

void PhaserFlanger::sweepSecondOrder(float centreHz, SweptCoefficients& c, int numStages) const noexcept
{
    const float lowest = clampFilterFrequency(0.0f, sampleRate);
    const float highest = clampFilterFrequency(std::numeric_limits<float>::max(), sampleRate);
    const auto halfAngle = static_cast<float>(juce::MathConstants<double>::halfPi / sampleRate);
    const float k = svf::dampingForQ(stageQ);
    for (int s = 0; s < numStages; ++s)
    {
        const float f = std::min(std::max(centreHz * stageRatio[static_cast<size_t>(s)], lowest), highest);
        const float u = halfAngleTan(f * halfAngle);
        const float u2 = u * u;
        const float oneMinusU2 = 1.0f - u2;
        const float onePlusU2 = 1.0f + u2;
        // g = 2u / (1 - u^2); a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2, all over (1 - u^2)^2.
        const float inverse = 1.0f / (onePlusU2 * onePlusU2 + 2.0f * k * u * oneMinusU2);
        c.a1[static_cast<size_t>(s)] = oneMinusU2 * oneMinusU2 * inverse;
        c.a2[static_cast<size_t>(s)] = 2.0f * u * oneMinusU2 * inverse;
        c.a3[static_cast<size_t>(s)] = 4.0f * u2 * inverse;
    }
}

void PhaserFlanger::processFirstOrderPhaser(float* left, float* right, int numSamples)
{
    // Two stages per notch: 4 notches give 8 stages.
    const int n = std::min(maxStages, 2 * notches);
    updateStageRatios(n);

    const bool modulated = amount >= 0.0001f;
    if (!modulated)
        for (int k = 0; k < n; ++k)
        {
            // Without a sweep, every stage is tuned once per block at its fixed position around
            // the centre.
            const float a = tuneFirstOrderStage(centerFreq * stageRatio[static_cast<size_t>(k)], sampleRate);
            firstOrderL.a[static_cast<size_t>(k)] = a;
            firstOrderR.a[static_cast<size_t>(k)] = a;
        }

    // The sweep spans sweep octaves each way: amount 0.75 moves the centre by 2^(2.25 m).
    const float sweep = amount * 3.0f;
    float* aL = firstOrderL.a.data();
    float* xpL = firstOrderL.previousInput.data();
    float* ypL = firstOrderL.previousOutput.data();
    float* aR = firstOrderR.a.data();
    float* xpR = firstOrderR.previousInput.data();
    float* ypR = firstOrderR.previousOutput.data();

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i];
        const float xR = right != nullptr ? right[i] : xL;
        const float mL = nextLfoValue(lfoL, modulated);
        const float mR = nextLfoValue(lfoR, modulated);

        if (modulated)
        {
            sweepFirstOrder(centerFreq * std::exp2(sweep * mL), firstOrderL, n);
            sweepFirstOrder(centerFreq * std::exp2(sweep * mR), firstOrderR, n);
        }

        // Feedback adds the previous cascade output to the input before the first stage.
        float u = finiteOrZero(xL + feedback * yL);
        float v = finiteOrZero(xR + feedback * yR);
        for (int k = 0; k < n; ++k)
        {
            // y = x[n-1] - a x + a y[n-1]; both channels step stage by stage in one loop.
            const float outL = xpL[k] - aL[k] * u + aL[k] * ypL[k];
            xpL[k] = u;
            ypL[k] = outL;
            u = outL;

            const float outR = xpR[k] - aR[k] * v + aR[k] * ypR[k];
            xpR[k] = v;
            ypR[k] = outR;
            v = outR;
        }
        yL = u;
        yR = v;

        left[i] = shapeWet(yL, xL) * wetGain + xL * dryGain;
        if (right != nullptr)
            right[i] = shapeWet(yR, xR) * wetGain + xR * dryGain;
    }
}

// Reads stageRatio, so updateStageRatios must already have run for the same stage count; the
// recorded values let unchanged blocks skip retuning.
void PhaserFlanger::tuneSecondOrderStages()
{
    const int n = std::min(maxStages, 2 * notches);
    for (auto* bank : {&secondOrderL, &secondOrderR})
        for (int k = 0; k < n; ++k)
        {
            auto& stage = (*bank)[static_cast<size_t>(k)];
            stage.setCutoffAndQ(centerFreq * stageRatio[static_cast<size_t>(k)], stageQ);
            // No ramps on these stages: the step coefficients follow the new targets at once.
            stage.snapToTargets();
        }
    secondOrderTuningValid = true;
    tunedCenter = centerFreq;
    tunedSpread = spread;
    tunedQ = stageQ;
    tunedStages = n;
}

void PhaserFlanger::processSecondOrderPhaser(float* left, float* right, int numSamples)
{
    const int n = std::min(maxStages, 2 * notches);
    updateStageRatios(n);

    const bool modulated = amount >= 0.0001f;
    // Exact comparisons are enough: the tuned values are copies of the same working values, so any
    // parameter move forces a retune.
    if (!modulated && !(secondOrderTuningValid && tunedCenter == centerFreq && tunedSpread == spread &&
                        tunedQ == stageQ && tunedStages == n))
        tuneSecondOrderStages();
    if (modulated)
        secondOrderTuningValid = false;

    // The stage coefficients and states in flat arrays for the loop, the states written back at the end.
    std::array<float, maxStages> s1L, s2L, s1R, s2R;
    for (int k = 0; k < n; ++k)
    {
        const auto& l = secondOrderL[static_cast<size_t>(k)];
        const auto& r = secondOrderR[static_cast<size_t>(k)];
        s1L[static_cast<size_t>(k)] = l.ic1eq;
        s2L[static_cast<size_t>(k)] = l.ic2eq;
        s1R[static_cast<size_t>(k)] = r.ic1eq;
        s2R[static_cast<size_t>(k)] = r.ic2eq;
        if (!modulated)
        {
            // Unmodulated blocks copy the stages' coefficients into the swept arrays, so the loop
            // always reads one source.
            sweptL.a1[static_cast<size_t>(k)] = l.a1;
            sweptL.a2[static_cast<size_t>(k)] = l.a2;
            sweptL.a3[static_cast<size_t>(k)] = l.a3;
            sweptR.a1[static_cast<size_t>(k)] = r.a1;
            sweptR.a2[static_cast<size_t>(k)] = r.a2;
            sweptR.a3[static_cast<size_t>(k)] = r.a3;
        }
    }
    // The all-pass output is input minus 2k times the band-pass. Unmodulated stages share one Q,
    // so stage 0's damping serves all of them.
    const float twoK = 2.0f * (modulated ? svf::dampingForQ(stageQ) : secondOrderL[0].kNow);
    const float sweep = amount * 3.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i];
        const float xR = right != nullptr ? right[i] : xL;
        const float mL = nextLfoValue(lfoL, modulated);
        const float mR = nextLfoValue(lfoR, modulated);

        if (modulated)
        {
            sweepSecondOrder(centerFreq * std::exp2(sweep * mL), sweptL, n);
            sweepSecondOrder(centerFreq * std::exp2(sweep * mR), sweptR, n);
        }

        float u = finiteOrZero(xL + feedback * yL);
        float v = finiteOrZero(xR + feedback * yR);
        for (int k = 0; k < n; ++k)
        {
            const auto ks = static_cast<size_t>(k);
            const svf::Taps tl = svf::tick(u, s1L[ks], s2L[ks], sweptL.a1[ks], sweptL.a2[ks], sweptL.a3[ks]);
            u = u - twoK * tl.bp;
            const svf::Taps tr = svf::tick(v, s1R[ks], s2R[ks], sweptR.a1[ks], sweptR.a2[ks], sweptR.a3[ks]);
            v = v - twoK * tr.bp;
        }
        yL = u;
        yR = v;

        // Only the mixed wet signal is bounded by tanh; yL keeps the raw cascade output for the
        // feedback.
        left[i] = shapeWet(std::tanh(yL), xL) * wetGain + xL * dryGain;
        if (right != nullptr)
            right[i] = shapeWet(std::tanh(yR), xR) * wetGain + xR * dryGain;
    }

    // The state-variable states go back to the stages so the next block, either tuned or swept,
    // continues from them.
    for (int k = 0; k < n; ++k)
    {
        auto& l = secondOrderL[static_cast<size_t>(k)];
        auto& r = secondOrderR[static_cast<size_t>(k)];
        l.ic1eq = s1L[static_cast<size_t>(k)];
        l.ic2eq = s2L[static_cast<size_t>(k)];
        r.ic1eq = s1R[static_cast<size_t>(k)];
        r.ic2eq = s2R[static_cast<size_t>(k)];
    }
}
} // namespace cmz::dsp
