/*
 * Pitch-shifts each channel with a delay line: every input sample is written into a guarded ring,
 * and two sine-windowed taps, half a window apart, read it back at a delay that sweeps across the
 * window. A Run holds one shifter's per-block state (step, phases, increments) and weighs all four
 * taps of a sample in one Float4. The taps' weighted sum is crossfaded with the dry input using
 * equal-power gains, and parameter changes glide over 20 ms ramps. processFourSummed runs four
 * shifters on the first one's rings and sums their outputs. When no ramp is moving, it hands the
 * block to the eight-lane form.
 */
#include "dsp/modules/Shifter/Shifter.h"
#include "dsp/lanes/WideLanes.h"

#include "dsp/filters/FilterFrequency.h"
#include "dsp/lanes/Float4.h"
#include "dsp/lanes/GuardedRingReads.h"
#include "dsp/JuceCompat.h"
#include "dsp/parameters/ParameterMakers.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace cmz::dsp
{
namespace
{
// Values used by readOr when a parameter was never bound, matching the layout defaults.
constexpr float fallbackSpread = 12.0f;
constexpr float fallbackWindowMs = 10.0f;
constexpr float fallbackDryWet = 100.0f;
// Sizes the rings for 0.25 s of delay, above the 200 ms top of the window range.
constexpr double longestWindowSeconds = 0.25;
constexpr double rampSeconds = 0.02;
// Floor on windowSamples, so the magnitude of the increment stays below 1. At the extremes (coarse
// ±24, spread 100, so ±24.5 semitones), (1 - 1/r)/8 lies between about -0.39 and 0.12, and one
// wrap per step is enough.
constexpr float minimumWindowSamples = 8.0f;
constexpr float pi = juce::MathConstants<float>::pi;

// sin(pi x) for 0 <= x < 1, the window of a tap: (1 - 4 z^2) P(z^2) with z = x - 1/2, within 1e-9 of
// the sine, exactly 0 where a tap jumps (x = 0) and exactly 1 half way. Four taps at once.
inline Float4 windowSine(Float4 x) noexcept
{
    const Float4 z = x - 0.5f;
    const Float4 w = z * z;
    return (1.0f - 4.0f * w) *
           (1.0f + w * (-0.934802025f + w * (0.319497707f + w * (-0.0571863226f + w * 0.00604187864f))));
}

// The four taps of a sample in the lanes of one register: left at its phase, left half a window on, right at its
// phase, right half a window on. A delay is at least one sample back: a read any closer would reach past the newest
// sample into the oldest part of the ring.
inline Float4 readTaps(const float* left, int writeLeft, const float* right, int writeRight, int mask, float maxDelay,
                       Float4 delay) noexcept
{
    // Clamps the delay to [1, maxDelay] in every lane before it is located.
    const Float4 d = Float4::min(maxDelay, Float4::max(1.0f, delay));
    const auto reads = guardedRing::locate(d, writeLeft, writeLeft, writeRight, writeRight, mask);
    // At a whole-sample delay, f is forced to 0, so the cubic below returns y1 unchanged.
    const Float4 f = Float4::select(reads.between, 1.0f - reads.fraction, 0.0f);
    Float4 y0, y1, y2, y3;
    guardedRing::gatherFour(left + reads.start[0], left + reads.start[1], right + reads.start[2],
                            right + reads.start[3], y0, y1, y2, y3);
    // Catmull-Rom cubic between y1 (f = 0) and y2 (f = 1), in Horner form.
    return (((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) + (1.5f * (y1 - y2) + 0.5f * (y3 - y0)) * f) * f +
            0.5f * (y2 - y0)) *
               f +
           y1;
}
} // namespace

Shifter::Shifter()
{
    coarseRamp.setCurrentAndTargetValue(0.0f);
    spreadRamp.setCurrentAndTargetValue(0.0f);
    // The window ramp starts at 100 ms, not at the 10 ms default, so the first targets set by
    // followParameters may start a ramp.
    windowRamp.setCurrentAndTargetValue(100.0f);
    mixRamp.setCurrentAndTargetValue(1.0f);
    // Guarded rings (see the header) from the start, for a shifter that runs unprepared.
    guardedRing::addGuard(ringL);
    guardedRing::addGuard(ringR);
}

void Shifter::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    // The window range has a skew of 0.4, which gives short windows more of the control's travel.
    layout.add(makeFloat(makeParameterId(prefix, "coarse"), "Coarse", {-24.0f, 24.0f, 0.01f, 1.0f}, 0.0f));
    layout.add(makeFloat(makeParameterId(prefix, "spread"), "Spread", {0.0f, 100.0f, 0.1f, 1.0f}, 12.0f));
    layout.add(makeFloat(makeParameterId(prefix, "window"), "Window", {1.0f, 200.0f, 0.1f, 0.4f}, 10.0f));
    layout.add(makeFloat(makeParameterId(prefix, "dryWet"), "Dry/Wet", {0.0f, 100.0f, 0.1f, 1.0f}, 100.0f));
}

void Shifter::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    coarseParam = bindRaw(tree, prefix, "coarse");
    spreadParam = bindRaw(tree, prefix, "spread");
    windowParam = bindRaw(tree, prefix, "window");
    dryWetParam = bindRaw(tree, prefix, "dryWet");
}

void Shifter::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = usableSampleRate(spec.sampleRate);
    wideLanes = wideLanesAvailable();
    // For example, 48000 Hz gives 12000 samples.
    const auto longest = static_cast<float>(longestWindowSeconds * sampleRate);
    for (auto* ring : {&ringL, &ringR})
    {
        ring->prepareCubic(sampleRate, longest);
        guardedRing::addGuard(*ring);
    }

    // For example, 0.02 × 48000 = 960 samples for a ramp to reach its target.
    const auto steps = static_cast<int>(std::floor(rampSeconds * sampleRate));
    coarseRamp.reset(steps);
    spreadRamp.reset(steps);
    windowRamp.reset(steps);
    mixRamp.reset(steps);

    reset();
}

void Shifter::reset()
{
    ringL.clear();
    ringR.clear();
    phiL = 0.0f;
    // The right channel starts half a window from the left.
    phiR = 0.5f;
}

Shifter::Step Shifter::computeStep(float coarse, float spread, float windowMs, float mix) const noexcept
{
    // Spread is split evenly and turned from hundredths into semitones: spread 12 gives s = 0.06,
    // so left uses coarse - 0.06 and right uses coarse + 0.06.
    const float s = spread * 0.5f * 0.01f;
    const float ratioL = std::exp2((coarse - s) / 12.0f);
    const float ratioR = std::exp2((coarse + s) / 12.0f);
    Step step;
    step.windowSamples = std::max(minimumWindowSamples, windowMs * 0.001f * static_cast<float>(sampleRate));
    // Phase step per sample. For r = 2 and W = 441 (10 ms at 44.1 kHz), (1 - 0.5)/441 ≈ 0.00113,
    // and the phase wraps every 882 samples. For r < 1 the step is negative, and r = 1 holds the
    // taps still.
    step.incrementL = (1.0f - 1.0f / ratioL) / step.windowSamples;
    step.incrementR = (1.0f - 1.0f / ratioR) / step.windowSamples;
    // Equal-power crossfade: mix 0.5 gives about 0.707 to both, and mix 1 gives a wet gain of 1
    // with a dry gain near 0.
    step.wetGain = std::sin(mix * pi * 0.5f);
    step.dryGain = std::cos(mix * pi * 0.5f);
    return step;
}

void Shifter::followParameters() noexcept
{
    // Clamps each target to its parameter's range, and turns dry/wet from percent into a 0..1 mix.
    compat::setTargetValue(coarseRamp, juce::jlimit(-24.0f, 24.0f, readOr(coarseParam, 0.0f)));
    compat::setTargetValue(spreadRamp, juce::jlimit(0.0f, 100.0f, readOr(spreadParam, fallbackSpread)));
    compat::setTargetValue(windowRamp, juce::jlimit(1.0f, 200.0f, readOr(windowParam, fallbackWindowMs)));
    compat::setTargetValue(mixRamp, juce::jlimit(0.0f, 100.0f, readOr(dryWetParam, fallbackDryWet)) / 100.0f);
}

// Lanes: left tap 1, left tap 2, right tap 1, right tap 2 (see readTaps). A mono buffer runs the right lanes on the
// untouched right ring and drops them.
struct Shifter::Run
{
    // The ramping flag is taken once per block. The first step comes from the targets, which is
    // exact for a resting block.
    explicit Run(Shifter& s) noexcept
        : shifter(s), ramping(s.coarseRamp.isSmoothing() || s.spreadRamp.isSmoothing() || s.windowRamp.isSmoothing() ||
                              s.mixRamp.isSmoothing()),
          step(s.computeStep(s.coarseRamp.getTargetValue(), s.spreadRamp.getTargetValue(),
                             s.windowRamp.getTargetValue(), s.mixRamp.getTargetValue())),
          phases(Float4::lanes(s.phiL, s.phiL, s.phiR, s.phiR)),
          increments(Float4::lanes(step.incrementL, step.incrementL, step.incrementR, step.incrementR))
    {
    }

    // One sample's four weighted taps, the phases moved on: the newest samples are already in the rings at writeL
    // and writeR. Instantiated without mayRamp for blocks whose ramps rest, so that loop holds no call.
    template <bool mayRamp>
    Float4 weigh(const float* storageL, int writeL, const float* storageR, int writeR, int mask,
                 float maxDelay) noexcept
    {
        // Without mayRamp this branch compiles away. A Run whose own ramps rest keeps its step
        // even in a ramping block.
        if (mayRamp && ramping)
        {
            step = shifter.computeStep(shifter.coarseRamp.getNextValue(), shifter.spreadRamp.getNextValue(),
                                       shifter.windowRamp.getNextValue(), shifter.mixRamp.getNextValue());
            increments = Float4::lanes(step.incrementL, step.incrementL, step.incrementR, step.incrementR);
        }

        const Float4 halfWindowOn = Float4::lanes(0.0f, 0.5f, 0.0f, 0.5f);
        // Only lanes 1 and 3 need wrapping, because the phases themselves are already in [0, 1).
        const Float4 secondTaps = halfWindowOn > 0.0f;
        Float4 tapPhases = phases + halfWindowOn;
        // For example, phase 0.7 puts the second tap at 1.2, which wraps to 0.2.
        tapPhases = Float4::select(secondTaps & (tapPhases >= 1.0f), tapPhases - 1.0f, tapPhases);
        // The delay grows from 0 to a full window as the phase goes from 0 to 1. The window is 0
        // at phase 0, which hides the jump when the tap wraps back.
        const Float4 weighted =
            readTaps(storageL, writeL, storageR, writeR, mask, maxDelay, tapPhases * step.windowSamples) *
            windowSine(tapPhases);

        phases = phases + increments;
        // Wraps into [0, 1) in either direction. A single wrap is enough, as worked out for
        // minimumWindowSamples.
        phases = Float4::select(phases >= 1.0f, phases - 1.0f, Float4::select(phases < 0.0f, phases + 1.0f, phases));
        return weighted;
    }

    void finish(bool stereo) noexcept
    {
        // Lanes 0 and 1 share the left phase, and lanes 2 and 3 share the right. In mono, phiR is
        // kept, so the unused right lanes' stepping is dropped.
        shifter.phiL = phases.lane0();
        if (stereo)
            shifter.phiR = phases.lane(2);
    }

    Shifter& shifter;
    bool ramping;
    Step step;
    Float4 phases;
    Float4 increments;
};

void Shifter::process(juce::AudioBuffer<float>& buffer)
{
    // Runs before the empty check, so the targets follow the parameters even on empty buffers.
    followParameters();

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || numSamples < 1)
        return;

    float* left = buffer.getWritePointer(0);
    // Mono leaves right null: the right lanes then read the unwritten right ring with a dry input
    // of 0, and their results are dropped.
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr;

    Run run(*this);
    // Ring fields are copied to locals for the loop, and the write positions are stored back at
    // the end.
    float* const storageL = ringL.storage.data();
    float* const storageR = ringR.storage.data();
    const int mask = ringL.mask;
    const float maxDelay = ringL.maxDelay;
    int writeL = ringL.writeIndex;
    int writeR = ringR.writeIndex;

    auto samples = [&](auto mayRamp)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float xL = left[i];
            // The sample is written before its taps are read, so a one-sample delay reads this
            // newest sample.
            guardedRing::write(storageL, writeL, mask, xL);
            const float xR = right != nullptr ? right[i] : 0.0f;
            if (right != nullptr)
                guardedRing::write(storageR, writeR, mask, xR);

            alignas(16) float w[4];
            // decltype(mayRamp)::value turns the true_type or false_type argument into a
            // compile-time bool.
            run.template weigh<decltype(mayRamp)::value>(storageL, writeL, storageR, writeR, mask, maxDelay).store(w);
            const float wetL = w[0] + w[1];
            // run.step is refreshed inside weigh while ramping, so the gains follow the mix ramp
            // sample by sample.
            left[i] = wetL * run.step.wetGain + xL * run.step.dryGain;
            if (right != nullptr)
            {
                const float wetR = w[2] + w[3];
                right[i] = wetR * run.step.wetGain + xR * run.step.dryGain;
            }
        }
    };
    // The loop is instantiated once per case, and the case is picked once per block.
    if (run.ramping)
        samples(std::true_type{});
    else
        samples(std::false_type{});

    run.finish(right != nullptr);
    // In mono the right ring's write position stays where it was.
    ringL.writeIndex = writeL;
    if (right != nullptr)
        ringR.writeIndex = writeR;
}

namespace
{
// The four shifters' wet and dry gains, one shifter a lane.
template <typename Run> void gainsOf(const Run (&runs)[4], Float4& wetGains, Float4& dryGains) noexcept
{
    wetGains = Float4::lanes(runs[0].step.wetGain, runs[1].step.wetGain, runs[2].step.wetGain, runs[3].step.wetGain);
    dryGains = Float4::lanes(runs[0].step.dryGain, runs[1].step.dryGain, runs[2].step.dryGain, runs[3].step.dryGain);
}
} // namespace

// Each shifter follows its own parameters, but all four read the first shifter's rings.
void Shifter::processFourSummed(Shifter& first, Shifter& second, Shifter& third, Shifter& fourth,
                                juce::AudioBuffer<float>& buffer, Lanes lanes)
{
    for (Shifter* shifter : {&first, &second, &third, &fourth})
        shifter->followParameters();

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || numSamples < 1)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr;

    // Each Run keeps its own shifter's step, phases and ramp state. Only the rings are shared.
    Run runs[4] = {Run(first), Run(second), Run(third), Run(fourth)};
    CircularBuffer& ringL = first.ringL;
    CircularBuffer& ringR = first.ringR;
    float* const storageL = ringL.storage.data();
    float* const storageR = ringR.storage.data();
    const int mask = ringL.mask;
    // The first left ring's mask and maxDelay also serve the right ring, since prepare sizes both
    // rings alike.
    const float maxDelay = ringL.maxDelay;
    int writeL = ringL.writeIndex;
    int writeR = ringR.writeIndex;
    // If any shifter ramps, all four take the ramping loop. Each Run still recomputes only when
    // its own ramps move.
    const bool anyRamping = runs[0].ramping || runs[1].ramping || runs[2].ramping || runs[3].ramping;
    // The eight-lane form needs every shifter at rest, Lanes::widest, and the first shifter's
    // wideLanes flag set in prepare.
    if (!anyRamping && lanes == Lanes::widest && first.wideLanes)
    {
        FourAtRest block;
        for (int k = 0; k < 4; ++k)
        {
            const Run& run = runs[k];
            block.phaseL[k] = run.shifter.phiL;
            block.phaseR[k] = run.shifter.phiR;
            // Taken from the targets' step, which is exact because nothing ramps.
            block.windowSamples[k] = run.step.windowSamples;
            block.incrementL[k] = run.step.incrementL;
            block.incrementR[k] = run.step.incrementR;
            block.wetGain[k] = run.step.wetGain;
            block.dryGain[k] = run.step.dryGain;
        }
        block.storageL = storageL;
        block.storageR = storageR;
        block.writeL = writeL;
        block.writeR = writeR;
        block.mask = mask;
        block.maxDelay = maxDelay;
        block.left = left;
        block.right = right;
        block.numSamples = numSamples;
        runFourAtRestWide(block);
        for (int k = 0; k < 4; ++k)
        {
            // The wide form returns moved-on phases and write positions. In mono, the right side
            // is left as it was, as in the four-lane loop.
            runs[k].shifter.phiL = block.phaseL[k];
            if (right != nullptr)
                runs[k].shifter.phiR = block.phaseR[k];
        }
        ringL.writeIndex = block.writeL;
        if (right != nullptr)
            ringR.writeIndex = block.writeR;
        return;
    }

    Float4 wetGains, dryGains;
    // Gains as of block start. In a ramping block they are read again after each sample's weigh,
    // which may have changed them.
    gainsOf(runs, wetGains, dryGains);

    auto samples = [&](auto mayRamp)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float xL = left[i];
            guardedRing::write(storageL, writeL, mask, xL);
            const float xR = right != nullptr ? right[i] : 0.0f;
            if (right != nullptr)
                guardedRing::write(storageR, writeR, mask, xR);

            // A row per shifter, its four taps in the lanes (see readTaps); transposed, a row per tap, a shifter a
            // lane.
            Float4 leftFirst =
                runs[0].template weigh<decltype(mayRamp)::value>(storageL, writeL, storageR, writeR, mask, maxDelay);
            Float4 leftSecond =
                runs[1].template weigh<decltype(mayRamp)::value>(storageL, writeL, storageR, writeR, mask, maxDelay);
            Float4 rightFirst =
                runs[2].template weigh<decltype(mayRamp)::value>(storageL, writeL, storageR, writeR, mask, maxDelay);
            Float4 rightSecond =
                runs[3].template weigh<decltype(mayRamp)::value>(storageL, writeL, storageR, writeR, mask, maxDelay);
            // Before this, row k holds shifter k's four taps. After it, each row holds one tap,
            // with shifter k in lane k.
            Float4::transpose(leftFirst, leftSecond, rightFirst, rightSecond);
            if (decltype(mayRamp)::value)
                gainsOf(runs, wetGains, dryGains);

            alignas(16) float yL[4];
            alignas(16) float yR[4];
            ((leftFirst + leftSecond) * wetGains + dryGains * xL).store(yL);
            ((rightFirst + rightSecond) * wetGains + dryGains * xR).store(yR);
            // The lanes are summed in shifter order, first + second + third + fourth.
            left[i] = ((yL[0] + yL[1]) + yL[2]) + yL[3];
            if (right != nullptr)
                right[i] = ((yR[0] + yR[1]) + yR[2]) + yR[3];
        }
    };
    if (anyRamping)
        samples(std::true_type{});
    else
        samples(std::false_type{});

    // Each shifter keeps the phases of its own Run.
    for (auto& run : runs)
        run.finish(right != nullptr);
    ringL.writeIndex = writeL;
    if (right != nullptr)
        ringR.writeIndex = writeR;
}
} // namespace cmz::dsp
