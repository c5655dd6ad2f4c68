/*
 * Implements a waveshaping saturator whose controls come from one parameter table, which both
 * registers the parameters and binds them, in the order of the Param enum. process re-reads the
 * parameters only when the watch reports a change, then picks a path. Stereo blocks without an
 * oversampler and with every gain ramp at rest go through a fused pass that shapes and mixes in
 * SIMD lanes. Everything else is cut into chunks, shaped per sample or per channel pair at the
 * working rate by shapeBlock, and then mixed with a delayed dry copy by mixDry. DC blocker states,
 * colour filter states, smoothed gains and dry rings persist between blocks, and prepare must run
 * before process does anything.
 */
#include "dsp/modules/Saturator/Saturator.h"

#include "dsp/primitives/FastMath.h"
#include "dsp/JuceCompat.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/primitives/OversampledChunks.h"
#include "dsp/parameters/ParameterTableRow.h"
#include "dsp/modules/Saturator/SaturationLanes.h"
#include "dsp/lanes/SvfLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace cmz::dsp
{
namespace
{
using Row = ParameterTableRow;
using Kind = ParameterTableRow::Kind;

// Layout order, which is also the binding order.
const Row saturatorRows[Saturator::numParams] = {
    {"drive", "Drive", Kind::floating, 0.0f, 36.0f, 0.01f, 1.0f, 0.0f, 0.0f, nullptr},
    {"curve", "Curve", Kind::choice, 0.0f, 7.0f, 1.0f, 1.0f, 1.0f, 1.0f,
     "Analog Clip|Soft Sine|Medium|Hard|Sinoid Fold|Digital Clip|Waveshaper|Bass Shaper"},
    {"output", "Output", Kind::floating, -36.0f, 24.0f, 0.01f, 1.0f, 0.0f, 0.0f, nullptr},
    {"dryWet", "Dry/Wet", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 100.0f, nullptr},
    {"postClip", "Post Clip", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f, "No Clip|Soft Clip|Hard Clip"},
    {"colorOn", "Color", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, nullptr},
    {"amtLo", "Amt Lo", Kind::floating, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"amtHi", "Amt Hi", Kind::floating, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"colorFreq", "Frequency", Kind::floating, 30.0f, 16000.0f, 0.1f, 0.4f, 1000.0f, 1000.0f, nullptr},
    {"colorWidth", "Width", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 30.0f, 30.0f, nullptr},
    {"bassThresh", "Bass Threshold", Kind::floating, -50.0f, 0.0f, 0.01f, 1.0f, -6.0f, -6.0f, nullptr},
    {"wsDrive", "WS Drive", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 100.0f, nullptr},
    {"wsCurve", "WS Curve", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 5.0f, 5.0f, nullptr},
    {"wsDepth", "WS Depth", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"wsLinear", "WS Linear", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 50.0f, nullptr},
    {"wsDamp", "WS Damp", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"wsPeriod", "WS Period", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
};

// Levels at or below -100 dB give exact silence; above that the result is 10^(dB/20). For example,
// 6 dB gives about 1.995 and -6 dB gives about 0.501, which is the default bass threshold.
float decibelsToGain(float dB) noexcept
{
    return dB <= -100.0f ? 0.0f : std::pow(10.0f, dB * 0.05f);
}

// Lanes 0 and 1 of `low` followed by lanes 0 and 1 of `high`; lanes 2 and 3 brought down; two floats in and out
// of lanes 0 and 1.
#if CMZ_FLOAT4_SSE2
Float4 pairOf(Float4 low, Float4 high) noexcept
{
    return Float4(_mm_movelh_ps(low.v, high.v));
}
Float4 upperPair(Float4 x) noexcept
{
    // movehl with the same register twice copies lanes 2 and 3 down into lanes 0 and 1, so the
    // de-emphasised pair can be stored with storePair.
    return Float4(_mm_movehl_ps(x.v, x.v));
}
Float4 loadPair(const float* p) noexcept
{
    // loadl_pi fills lanes 0 and 1 from memory and takes lanes 2 and 3 from the zeroed register.
    return Float4(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)));
}
void storePair(Float4 x, float* p) noexcept
{
    _mm_storel_pi(reinterpret_cast<__m64*>(p), x.v);
}
#else
Float4 pairOf(Float4 low, Float4 high) noexcept
{
    return Float4::lanes(low.lane(0), low.lane(1), high.lane(0), high.lane(1));
}
Float4 upperPair(Float4 x) noexcept
{
    return Float4::lanes(x.lane(2), x.lane(3), x.lane(2), x.lane(3));
}
Float4 loadPair(const float* p) noexcept
{
    return Float4::lanes(p[0], p[1]);
}
void storePair(Float4 x, float* p) noexcept
{
    p[0] = x.lane(0);
    p[1] = x.lane(1);
}
#endif

// A pre-emphasis filter in lanes 0 and 1 (left, right) and its de-emphasis partner in lanes 2 and 3, each lane
// with its own filter's coefficients and states.
SvfLanes pairedLanes(const StereoStateVariableFilter& pre, const StereoStateVariableFilter& post) noexcept
{
    // Each filter has one coefficient set for both channels, so its scalar is repeated in both of
    // its lanes.
    const auto both = [](float a, float b) { return Float4::lanes(a, a, b, b); };
    SvfLanes f;
    f.a1 = both(pre.a1, post.a1);
    f.a2 = both(pre.a2, post.a2);
    f.a3 = both(pre.a3, post.a3);
    f.k = both(pre.kNow, post.kNow);
    // The integrator states are per channel: index 0 is left and goes to the even lane of each
    // pair, index 1 is right.
    f.s1 = Float4::lanes(pre.ic1eq[0], pre.ic1eq[1], post.ic1eq[0], post.ic1eq[1]);
    f.s2 = Float4::lanes(pre.ic2eq[0], pre.ic2eq[1], post.ic2eq[0], post.ic2eq[1]);
    for (int i = 0; i < 3; ++i)
    {
        f.weights.lowShelf[i] = both(pre.mix.lowShelf[i], post.mix.lowShelf[i]);
        f.weights.highShelf[i] = both(pre.mix.highShelf[i], post.mix.highShelf[i]);
    }
    f.weights.bell = both(pre.mix.bell, post.mix.bell);
    return f;
}

// Only the integrator states are written back. Coefficients and weights were copied into the lanes
// and are not written to the filters.
void storePairedLanes(const SvfLanes& f, StereoStateVariableFilter& pre, StereoStateVariableFilter& post) noexcept
{
    pre.ic1eq[0] = f.s1.lane(0);
    pre.ic1eq[1] = f.s1.lane(1);
    post.ic1eq[0] = f.s1.lane(2);
    post.ic1eq[1] = f.s1.lane(3);
    pre.ic2eq[0] = f.s2.lane(0);
    pre.ic2eq[1] = f.s2.lane(1);
    post.ic2eq[0] = f.s2.lane(2);
    post.ic2eq[1] = f.s2.lane(3);
}

// Smallest power of two not below n; for example, 14 gives 16, and any n up to 1 gives 1.
int nextPowerOfTwo(int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// One step of the DC blocker in both channels' lanes.
forcedinline Float4 blockDc(Float4 x, Float4& dcIn, Float4& dcOut, Float4 coefficient) noexcept
{
    // One-pole high-pass, y[n] = x[n] - x[n-1] + c·y[n-1], the same recurrence as
    // DcBlocker::process but for both channels at once.
    const Float4 y = x - dcIn + coefficient * dcOut;
    dcIn = x;
    dcOut = y;
    return y;
}
} // namespace

// Rows are added in table order, so the layout follows the order of the Param enum.
void Saturator::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    for (const auto& row : saturatorRows)
        addParameterRow(layout, prefix, row);
}

// params is indexed by Param, so row i of the table must describe enum value i; binding through
// the watch lets a change in any of them trigger updateParameters.
void Saturator::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    for (int i = 0; i < numParams; ++i)
        params[(size_t)i] = watch.bindRaw(tree, prefix, saturatorRows[i].suffix);
}

// Inside ±π/2 this is sin(x), which reaches ±1 with zero slope at the edges, so the flat clip
// beyond joins it without a step.
float Saturator::sineClip(float x) noexcept
{
    if (x > 1.5707963f)
        return 1.0f;
    if (x < -1.5707963f)
        return -1.0f;
    return std::sin(x);
}

// The coefficient is 1 - 2π·5/rate, clamped to [0, 0.999999]. At 48 kHz it is about 0.999346; at a
// rate below about 31.4 Hz it clamps to 0.
void Saturator::DcBlocker::prepare(double rate)
{
    sampleRate = rate;
    cutoff = 5.0f;
    coefficient = (float)juce::jlimit(0.0, 0.999999, 1.0 - juce::MathConstants<double>::twoPi * 5.0 / rate);
}

void Saturator::updateParameters()
{
    const auto value = [this](Param p) { return readRow(params[(size_t)p], saturatorRows[p]); };

    // The filters run inside the oversampled block, so they are designed for the base rate times
    // the oversampling factor.
    const double workingRate = sampleRate * (double)(oversampler != nullptr ? oversampler->getOversamplingFactor() : 1);
    const float driveDb = value(drive);
    const float outputDb = value(output);
    const float bassDb = value(bassThresh);
    const float colourFrequency = value(colorFreq);
    const float colourWidth = value(colorWidth);
    const float amountLow = value(amtLo);
    const float amountHigh = value(amtHi);
    // NaN never equals itself, so such a setting is always worked out again.
    const bool gainsSeen = seen.valid && driveDb == seen.driveDb && outputDb == seen.outputDb && bassDb == seen.bassDb;
    // The working rate is part of the key, so re-preparing at another rate or order redesigns the
    // colour filters even if the knobs did not move.
    const bool colourSeen = seen.valid && workingRate == seen.workingRate && colourFrequency == seen.colourFrequency &&
                            colourWidth == seen.colourWidth && amountLow == seen.amountLow &&
                            amountHigh == seen.amountHigh;

    // The smoothed targets are set only on change; bassThreshold is used directly by the curve and
    // is not smoothed.
    if (!gainsSeen)
    {
        compat::setTargetValue(driveGain, decibelsToGain(driveDb));
        compat::setTargetValue(outputGain, decibelsToGain(outputDb));
        bassThreshold = decibelsToGain(bassDb);
    }
    // Dry/Wet arrives as a percentage; 100 becomes a wet weight of 1.
    compat::setTargetValue(mix, juce::jlimit(0.0f, 1.0f, value(dryWet) * 0.01f));

    // The choice value is truncated to the curve index, and applyCurve passes samples through
    // unchanged for an index outside the eight cases.
    curveIndex = (int)value(curve);
    postClipMode = (int)value(postClip);
    colourOn = value(colorOn) > 0.5f;

    // The waveshaper controls arrive as percentages and are used as 0..1 weights.
    waveDrive = value(wsDrive) * 0.01f;
    waveCurve = value(wsCurve) * 0.01f;
    waveDepth = value(wsDepth) * 0.01f;
    waveLinear = value(wsLinear) * 0.01f;
    waveDamp = value(wsDamp) * 0.01f;
    wavePeriod = value(wsPeriod) * 0.01f;

    // "Soft Sine" keeps its loudness roughly level across the drive range with these fitted scales.
    const float c = juce::jlimit(0.0f, 36.0f, driveDb);
    // "Soft Sine" skips the drive multiply, so drive reaches it through these scales instead,
    // unsmoothed. At 0 dB they give an input scale of about 1.284 and an output scale of about
    // 1.430; at 36 dB, about 58.08 and 1.004.
    tanhOutputScale = juce::jlimit(0.1f, 4.0f, 1.4299f - 0.02779f * c + 0.0004432f * c * c);
    tanhInputScale = juce::jlimit(0.1f, 128.0f, 1.2837f - 0.1537f * c + 0.04809f * c * c);

    if (!colourSeen)
    {
        const float frequency = clampFilterFrequency(colourFrequency, workingRate);
        // Width maps to Q = 0.3·20^(1 - width/100): 0% gives 6, 100% gives 0.3, and the default
        // 30% gives about 2.44.
        const float q = 0.3f * std::pow(20.0f, 1.0f - juce::jlimit(0.0f, 1.0f, colourWidth * 0.01f));
        // ±100% becomes ±24 dB. The post filters get the negated gain so that, for a signal the
        // curve leaves linear, the de-emphasis undoes the pre-emphasis.
        const float lo = amountLow * 0.24f;
        const float hi = amountHigh * 0.24f;
        const std::pair<StereoStateVariableFilter*, float> settings[] = {
            {&preLowShelf, lo}, {&preBell, hi}, {&postLowShelf, -lo}, {&postBell, -hi}};
        for (const auto& [filter, dB] : settings)
        {
            filter->cutoffHz = frequency;
            filter->q = q;
            filter->updateCoefficients();
            // The gain factor is 10^(dB/40), the square root of the linear gain; +24 dB gives
            // about 3.98. Coefficients are worked out again so the final ones include it.
            filter->gainFactor = std::pow(10.0f, dB * 0.025f);
            filter->updateCoefficients();
        }
    }
    // This record is written last, so the next call compares against what was just applied.
    seen = {true, workingRate, colourFrequency, colourWidth, amountLow, amountHigh, driveDb, outputDb, bassDb};
}

float Saturator::applyCurve(float x) const noexcept
{
    switch (curveIndex)
    {
    case analogClip:
        return sineClip(x);
    case softSine:
        // Drive is not applied before this curve; the input scale carries it.
        return tanhOutputScale * FastMath::tanh(tanhInputScale * x);
    case medium:
        // Past |x| = 1 the output is ±1; inside, the cubic x - x³/3 applies, so x = 0.5 gives
        // about 0.458.
        if (std::abs(x) > 1.0f)
            return x > 0.0f ? 1.0f : -1.0f;
        return x - 0.33333334f * x * x * x;
    case hard:
        // 2/π scales the arctangent to ±1, so at large |x| the two weighted terms add up to ±1.
        return 0.6f * 0.63661975f * std::atan(8.0f * x) + 0.4f * FastMath::tanh(8.0f * x);
    case sinoidFold:
        // Unbounded input keeps folding through the sine, so the output stays within ±1.
        return std::sin(x);
    case digitalClip:
        return juce::jlimit(-1.0f, 1.0f, x);
    case waveshaper:
    {
        // d ranges from 0 to 0.2, and inputs below it in magnitude are scaled by d. With d = 0.1,
        // x = 0.05 becomes u = 0.005. When d is 0 the branch is never taken.
        const float d = waveDamp * 0.2f;
        const float u = std::abs(x) < d ? x / std::max(d, 0.000001f) * d * d : x;
        // WS Period sets the sine's rate from π·u (period 0) to 9π·u (period 100%).
        const float s = std::sin((wavePeriod * 8.0f + 1.0f) * u * 3.1415925f);
        // waveDrive cross-fades from the raw input (0) to the shaped sum (1).
        return (waveDepth * s + waveCurve * u * u * u + waveLinear * u) * waveDrive + (1.0f - waveDrive) * x;
    }
    case bassShaper:
    {
        // Samples at or below the threshold pass unchanged; above it, a quarter sine bends them
        // toward 1. With t = 0.5, x = 0.75 maps to sin(π/4)·0.5 + 0.5 ≈ 0.854.
        const float t = juce::jlimit(0.001f, 0.999f, bassThreshold);
        const float magnitude = std::abs(x);
        if (magnitude <= t)
            return x;
        const float y = std::sin((magnitude - t) / (1.0f - t) * 1.5707963f) * (1.0f - t) + t;
        return x < 0.0f ? -y : y;
    }
    default:
        return x;
    }
}

void Saturator::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = usableSampleRate(spec.sampleRate);
    maxBlockSize = preparedBlockSize(spec.maximumBlockSize);
    // Up to four 2x stages, so the working rate is at most 16 times the base rate.
    const int order = juce::jlimit(0, 4, oversamplingOrder);
    oversamplerChannels = rebuildOversampler(oversampler, order, spec.numChannels, maxBlockSize);

    // The latency is rounded up to whole base-rate samples, and the dry path is delayed by that
    // amount.
    oversamplerLatency = oversampler != nullptr ? (int)std::ceil(oversampler->getLatencyInSamples()) : 0;
    // The ring is a power of two so the mask can wrap indices. Latency 0 gives max(4, 8) + 6 = 14,
    // so 16; latency 10 gives 20, so 32.
    const int ringLength = nextPowerOfTwo(std::max(oversamplerLatency + 4, 8) + 6);
    for (auto& ring : dryRings)
    {
        ring.storage.assign((size_t)ringLength, 0.0f);
        ring.writePosition = 0;
        ring.mask = ringLength - 1;
        ring.longestDelay = (float)(ringLength - 1);
        ring.sampleRate = sampleRate;
    }
    dryDelay = std::max(oversamplerLatency, 0);
    // The last argument of setSize avoids reallocating when the buffer is already large enough.
    dryCopy.setSize(2, maxBlockSize, false, false, true);

    const double workingRate = sampleRate * (double)(1 << order);
    for (auto& blocker : dcBlockers)
        blocker.prepare(workingRate);

    // The filters run on the oversampled signal, so they are prepared at the working rate.
    for (auto* filter : {&preLowShelf, &preBell, &postLowShelf, &postBell})
        filter->prepare(workingRate);
    preLowShelf.setMode(svf::lowShelf);
    preBell.setMode(svf::bell);
    postLowShelf.setMode(svf::lowShelf);
    postBell.setMode(svf::bell);

    // Ramps last 20 ms counted in working-rate samples, because shapeBlock advances them once per
    // oversampled sample. For example, 48 kHz at order 1 gives 1920 steps.
    const int rampSteps = (int)std::floor(workingRate * 0.02);
    driveGain.reset(rampSteps);
    outputGain.reset(rampSteps);
    mix.reset(rampSteps);

    // Clearing the record forces every gain and filter setting to be worked out again on the next
    // update.
    seen.valid = false;
    prepared = true;
    reset();
}

void Saturator::reset()
{
    // Touching the watch makes the next process call run updateParameters.
    watch.touch();
    for (auto& blocker : dcBlockers)
    {
        blocker.previousInput = 0.0f;
        blocker.previousOutput = 0.0f;
    }
    for (auto* filter : {&preLowShelf, &preBell, &postLowShelf, &postBell})
        filter->reset();
    for (auto& ring : dryRings)
    {
        std::fill(ring.storage.begin(), ring.storage.end(), 0.0f);
        ring.writePosition = 0;
    }
    if (oversampler != nullptr)
        oversampler->reset();
}

float Saturator::getOversamplerLatencySamples() const noexcept
{
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

void Saturator::process(juce::AudioBuffer<float>& buffer)
{
    // Parameters are taken in before the prepared check, so a block that returns early still
    // updates the settings.
    if (watch.changed())
        updateParameters();
    if (!prepared || buffer.getNumChannels() <= 0 || buffer.getNumSamples() <= 0)
        return;

    // Channels beyond the second are left as they are; an oversampler built for one channel
    // limits the work to channel 0.
    const int channels = workingChannelCount(buffer, oversamplerChannels, oversampler != nullptr);
    // The fused path runs only without an oversampler and with all ramps at rest; see
    // canShapeAndMixPair.
    if (canShapeAndMixPair(channels))
    {
        shapeAndMixPair(buffer.getWritePointer(0), buffer.getWritePointer(1), buffer.getNumSamples());
        return;
    }
    // The first callback keeps a copy of the chunk's input and shapes the working block; the
    // second mixes that copy back in with a delay through mixDry.
    forEachWorkingChunk(
        buffer, channels, maxBlockSize, oversampler.get(),
        [&](juce::dsp::AudioBlock<float>& block, int start, int length)
        {
            // The buffer still holds this chunk's input here, also when oversampling.
            for (int ch = 0; ch < channels; ++ch)
                dryCopy.copyFrom(ch, 0, buffer, ch, start, length);
            shapeBlock(block);
        },
        [&](int start, int length) { mixDry(buffer, channels, start, length); });
}

Float4 Saturator::applyCurve(Float4 x) const noexcept
{
    switch (curveIndex)
    {
    case softSine:
        // Only lanes 0 and 1 carry samples in the pair paths; the cases with whole-register math
        // also process lanes 2 and 3, which shapeAndMixColoured uses for a second frame.
        return Float4(tanhOutputScale) * FastMath::tanh(Float4(tanhInputScale) * x);
    case medium:
    {
        const Float4 edge = Float4::select(x > 0.0f, Float4(1.0f), Float4(-1.0f));
        return Float4::select(Float4::abs(x) > 1.0f, edge, x - Float4(0.33333334f) * x * x * x);
    }
    case hard:
    {
        const Float4 t = Float4(8.0f) * x;
        // The arctangent is taken per lane for lanes 0 and 1 only.
        const Float4 a = Float4::lanes(std::atan(t.lane0()), std::atan(t.lane1()));
        return Float4(0.6f * 0.63661975f) * a + Float4(0.4f) * FastMath::tanh(t);
    }
    case digitalClip:
        return Float4::select(x < -1.0f, Float4(-1.0f), Float4::select(Float4(1.0f) < x, Float4(1.0f), x));
    default:
        // Curves without a vector form fall back to the scalar curve, one lane at a time.
        return Float4::lanes(applyCurve(x.lane0()), applyCurve(x.lane1()));
    }
}

// The lane filters are run with a fixed mode per template argument, and their coefficients are
// loaded once per block. So the pair paths need settled coefficients and the expected modes; with
// colour off, the filters are not used at all.
bool Saturator::canShapePair() const noexcept
{
    if (!colourOn)
        return true;
    return !preLowShelf.isRamping() && !preBell.isRamping() && !postLowShelf.isRamping() && !postBell.isRamping() &&
           preLowShelf.mode == svf::lowShelf && postLowShelf.mode == svf::lowShelf && preBell.mode == svf::bell &&
           postBell.mode == svf::bell;
}

// Both channels in the lanes of one register: the per-sample loop of shapeBlock, step for step.
// The two DC blockers in lanes 0 and 1, and back.
forcedinline void Saturator::loadDcLanes(Float4& in, Float4& out, Float4& coefficient) const noexcept
{
    in = Float4::lanes(dcBlockers[0].previousInput, dcBlockers[1].previousInput);
    out = Float4::lanes(dcBlockers[0].previousOutput, dcBlockers[1].previousOutput);
    coefficient = Float4::lanes(dcBlockers[0].coefficient, dcBlockers[1].coefficient);
}

// Lanes 0 and 1 go back to blockers 0 and 1, so the scalar path continues from the same state.
forcedinline void Saturator::storeDcLanes(Float4 in, Float4 out) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        dcBlockers[(size_t)ch].previousInput = in.lane(ch);
        dcBlockers[(size_t)ch].previousOutput = out.lane(ch);
    }
}

forcedinline void Saturator::loadColourLanes(SvfLanes& preLow, SvfLanes& preMid, SvfLanes& postLow,
                                             SvfLanes& postMid) const noexcept
{
    preLow.load(preLowShelf);
    preMid.load(preBell);
    postLow.load(postLowShelf);
    postMid.load(postBell);
}

forcedinline void Saturator::storeColourLanes(const SvfLanes& preLow, const SvfLanes& preMid, const SvfLanes& postLow,
                                              const SvfLanes& postMid) noexcept
{
    preLow.store(preLowShelf);
    preMid.store(preBell);
    postLow.store(postLowShelf);
    postMid.store(postBell);
}

// The post clipper on both channels: the sine clip lane by lane, or the hard limit at +-1.
// A curved sample through the de-emphasis (while the colour is on), the output gain and the clipper.
forcedinline Float4 Saturator::deEmphasise(Float4 y, Float4 gain, SvfLanes& postLow, SvfLanes& postMid) const noexcept
{
    // The post filters run in the same order as the pre filters: low shelf, then bell.
    if (colourOn)
        y = postMid.process<svf::bell>(postLow.process<svf::lowShelf>(y));
    return clipAfterCurve(y * gain);
}

forcedinline Float4 Saturator::clipAfterCurve(Float4 y) const noexcept
{
    // Mode 1 is the sine clip per lane, mode 2 a hard limit at ±1, and any other value leaves the
    // sample alone.
    if (postClipMode == 1)
        return Float4::lanes(sineClip(y.lane0()), sineClip(y.lane1()));
    if (postClipMode == 2)
        return Float4::select(y < -1.0f, Float4(-1.0f), Float4::select(Float4(1.0f) < y, Float4(1.0f), y));
    return y;
}

template <typename Shape> void Saturator::shapePairWith(float* left, float* right, int n, Shape&& shape) noexcept
{
    // "Soft Sine" takes its drive through tanhInputScale, so the drive multiply is skipped for it.
    const bool driveBeforeCurve = curveIndex != softSine;
    SvfLanes preLow, preMid, postLow, postMid;
    if (colourOn)
        loadColourLanes(preLow, preMid, postLow, postMid);
    Float4 dcIn, dcOut, dcCoefficient;
    loadDcLanes(dcIn, dcOut, dcCoefficient);

    // Three steps, each a sample behind the one before, so that the chain of one sample overlaps with its
    // neighbours': blocker and pre-emphasis on sample t, the curve on t - 1, de-emphasis, gain and clipper on
    // t - 2. Every stage still sees its samples in order.
    Float4 emphasised, curved;
    // driveNow and outputNow belong to the sample last read; outputNext is the output gain handed
    // one stage on, so that the de-emphasis stage gets the gain of its own sample.
    float driveNow = 1.0f, outputNow = 1.0f, outputNext = 1.0f;
    // The stages run in reverse order within one iteration, so each one reads values from the
    // previous iteration before they are overwritten. For n = 3, t runs 0..4: t = 3 finishes
    // sample 1 and curves sample 2, and t = 4 finishes sample 2.
    for (int t = 0; t < n + 2; ++t)
    {
        if (t >= 2)
        {
            const Float4 y = deEmphasise(curved, outputNext, postLow, postMid);
            left[t - 2] = y.lane0();
            right[t - 2] = y.lane1();
        }

        if (t >= 1 && t <= n)
        {
            curved = shape(driveBeforeCurve ? Float4(driveNow) * emphasised : emphasised);
            outputNext = outputNow;
        }

        if (t < n)
        {
            driveNow = driveGain.getNextValue();
            outputNow = outputGain.getNextValue();
            // mix is advanced with the others so its ramp keeps pace; mixDry reads the value it
            // has reached at the end of the chunk.
            mix.getNextValue();

            // Output goes to index t - 2, which was already read, so working in place never
            // overwrites a sample still to be read.
            const Float4 x = Float4::lanes(left[t], right[t]);
            emphasised = blockDc(x, dcIn, dcOut, dcCoefficient);
            if (colourOn)
                emphasised = preMid.process<svf::bell>(preLow.process<svf::lowShelf>(emphasised));
        }
    }

    // The lane states are written back so the next block, on either path, continues from them.
    if (colourOn)
        storeColourLanes(preLow, preMid, postLow, postMid);
    storeDcLanes(dcIn, dcOut);
}

void Saturator::shapePair(float* left, float* right, int n) noexcept
{
    // The usual curve gets a loop of its own with the curve written inline.
    if (curveIndex == softSine)
    {
        const Float4 inputScale(tanhInputScale), outputScale(tanhOutputScale);
        shapePairWith(left, right, n, [&](Float4 x) { return outputScale * FastMath::tanh(inputScale * x); });
    }
    else
    {
        shapePairWith(left, right, n, [this](Float4 x) { return applyCurve(x); });
    }
}

bool Saturator::canShapeAndMixPair(int channels) const noexcept
{
    // Any moving ramp or an oversampler sends the block to the chunked path; see
    // shapeAndMixPairWith.
    return oversampler == nullptr && channels == 2 && canShapePair() && !driveGain.isSmoothing() &&
           !outputGain.isSmoothing() && !mix.isSmoothing();
}

// shapePairWith and mixDry in one pass, for when every ramp rests (so each getNextValue would give its target and
// the mix its current value) and nothing oversamples (so the dry path has no delay: the ring would give back the
// sample just written, and keeps nothing that a later block reads).
template <typename Shape> void Saturator::shapeAndMixPairWith(float* left, float* right, int n, Shape&& shape) noexcept
{
    const bool driveBeforeCurve = curveIndex != softSine;
    const Float4 drive(driveGain.getTargetValue());
    const Float4 output(outputGain.getTargetValue());
    // The mix is at rest, so its current value equals its target.
    wetGain = juce::jlimit(0.0f, 1.0f, mix.getCurrentValue());
    dryGain = 1.0f - wetGain;
    const Float4 wet(wetGain), dry(dryGain);

    SvfLanes preLow, preMid, postLow, postMid;
    if (colourOn)
        loadColourLanes(preLow, preMid, postLow, postMid);
    Float4 dcIn, dcOut, dcCoefficient;
    loadDcLanes(dcIn, dcOut, dcCoefficient);

    // The same three steps a sample apart as in shapePairWith; the input rides along to the mix.
    Float4 emphasised, curved, input1, input2;
    for (int t = 0; t < n + 2; ++t)
    {
        if (t >= 2)
        {
            // input2 is the raw input of sample t - 2, the same sample the de-emphasis finishes
            // here, so dry and wet line up without a delay.
            const Float4 y = input2 * dry + deEmphasise(curved, output, postLow, postMid) * wet;
            left[t - 2] = y.lane0();
            right[t - 2] = y.lane1();
        }

        if (t >= 1 && t <= n)
        {
            curved = shape(driveBeforeCurve ? drive * emphasised : emphasised);
            // Shifted before the first stage overwrites input1 with sample t.
            input2 = input1;
        }

        if (t < n)
        {
            const Float4 x = Float4::lanes(left[t], right[t]);
            input1 = x;
            emphasised = blockDc(x, dcIn, dcOut, dcCoefficient);
            if (colourOn)
                emphasised = preMid.process<svf::bell>(preLow.process<svf::lowShelf>(emphasised));
        }
    }

    if (colourOn)
        storeColourLanes(preLow, preMid, postLow, postMid);
    storeDcLanes(dcIn, dcOut);
}

// shapeAndMixPairWith with the colour filters, reordered. The samples go in stretches; while the pre-emphasis
// runs on one stretch in lanes 0 and 1, the de-emphasis runs on the stretch before in lanes 2 and 3, so one
// register steps both. Between them, the curve takes the whole stretch. Every stage still sees its samples in
// order, with the same numbers.
template <typename Shape> void Saturator::shapeAndMixColoured(float* left, float* right, int n, Shape&& shape) noexcept
{
    // The first stretch only goes through the pre-emphasis and the last only through the de-emphasis, so a short
    // block takes shorter stretches: less of it runs at half a register. The numbers do not depend on the length.
    constexpr int longestStretch = 32;
    // Blocks of at least 256 samples use stretches of 32; shorter ones use 16.
    const int stretch = n >= 8 * longestStretch ? longestStretch : longestStretch / 2;
    const bool driveBeforeCurve = curveIndex != softSine;
    const Float4 drive(driveGain.getTargetValue());
    const Float4 output(outputGain.getTargetValue());
    wetGain = juce::jlimit(0.0f, 1.0f, mix.getCurrentValue());
    dryGain = 1.0f - wetGain;
    const Float4 wet(wetGain), dry(dryGain);

    // Lanes 0 and 1 hold the pre low shelf for left and right, and lanes 2 and 3 hold the post low
    // shelf; mid pairs the bells in the same way.
    SvfLanes low = pairedLanes(preLowShelf, postLowShelf);
    SvfLanes mid = pairedLanes(preBell, postBell);
    Float4 dcIn, dcOut, dcCoefficient;
    loadDcLanes(dcIn, dcOut, dcCoefficient);
    // The mask is true in lanes 0 and 1 (the pre side) and false in lanes 2 and 3.
    const Float4 preLanes = Float4(0.0f) < Float4::lanes(1.0f, 1.0f, 0.0f, 0.0f);

    // Left and right side by side: the emphasised samples of this stretch, the curved ones of the one before.
    alignas(16) float emphasised[2 * longestStretch];
    alignas(16) float curved[2 * longestStretch];
    alignas(16) float wetOut[2 * longestStretch]; // the stretch before, de-emphasised, scaled and clipped, for the mix

    // Samples k0 .. k1 of the stretch at `start` through the pre-emphasis and of the stretch before through the
    // de-emphasis, gain and clipper (the mix follows in a pass of its own); a side that is off keeps its filter
    // states.
    const auto run = [&](auto pre, auto post, int start, int k0, int k1)
    {
        // The states at entry are kept so that the side that is off can be put back after the
        // loop.
        const Float4 lowS1 = low.s1, lowS2 = low.s2, midS1 = mid.s1, midS2 = mid.s2;
        for (int k = k0; k < k1; ++k)
        {
            Float4 in;
            if constexpr (decltype(pre)::value)
            {
                const Float4 x = Float4::lanes(left[start + k], right[start + k]);
                in = blockDc(x, dcIn, dcOut, dcCoefficient);
            }
            if constexpr (decltype(post)::value)
                in = pairOf(in, loadPair(curved + 2 * k));
            // A single pair of filter calls steps the pre-emphasis of one stretch and the
            // de-emphasis of the one before.
            const Float4 y = mid.process<svf::bell>(low.process<svf::lowShelf>(in));
            if constexpr (decltype(pre)::value)
                storePair(y, emphasised + 2 * k);
            if constexpr (decltype(post)::value)
            {
                // The de-emphasised lanes move down, then get the output gain and the clipper.
                storePair(clipAfterCurve(upperPair(y) * output), wetOut + 2 * k);
            }
        }
        if constexpr (!decltype(pre)::value)
        {
            // With pre off, lanes 0 and 1 carried no sample, so their states return to the saved
            // ones while lanes 2 and 3 keep their new states.
            low.s1 = Float4::select(preLanes, lowS1, low.s1);
            low.s2 = Float4::select(preLanes, lowS2, low.s2);
            mid.s1 = Float4::select(preLanes, midS1, mid.s1);
            mid.s2 = Float4::select(preLanes, midS2, mid.s2);
        }
        if constexpr (!decltype(post)::value)
        {
            // With post off, lanes 2 and 3 return to the saved states.
            low.s1 = Float4::select(preLanes, low.s1, lowS1);
            low.s2 = Float4::select(preLanes, low.s2, lowS2);
            mid.s1 = Float4::select(preLanes, mid.s1, midS1);
            mid.s2 = Float4::select(preLanes, mid.s2, midS2);
        }
    };
    using On = std::true_type;
    using Off = std::false_type;

    // The stretch count is rounded up; the extra final iteration has length 0 and only drains the
    // last stretch. For example, n = 100 at 16 gives 7 stretches, the last 4 long.
    const int stretches = (n + stretch - 1) / stretch;
    int previous = 0, previousLength = 0;
    for (int j = 0; j <= stretches; ++j)
    {
        const int start = j * stretch;
        const int length = j < stretches ? std::min(stretch, n - start) : 0;
        // Both sides run together for the overlap. At j = 6 of that example, length is 4 and
        // previousLength is 16: samples 0..4 run both sides and 4..16 run post only.
        const int both = std::min(length, previousLength);
        run(On{}, On{}, start, 0, both);
        run(On{}, Off{}, start, both, length);
        run(Off{}, On{}, start, both, previousLength);

        // The mix of the stretch before, four frames at a time.
        float* l = left + previous;
        float* r = right + previous;
        int f = 0;
        for (; f + 4 <= previousLength; f += 4)
        {
            Float4 zl, zr;
            // wetOut is interleaved left/right, and loadInterleaved splits four frames into a left
            // and a right register.
            Float4::loadInterleaved(wetOut + 2 * f, zl, zr);
            (Float4::load(l + f) * dry + zl * wet).store(l + f);
            (Float4::load(r + f) * dry + zr * wet).store(r + f);
        }
        for (; f < previousLength; ++f)
        {
            const Float4 z = Float4::lanes(l[f], r[f]) * dry + loadPair(wetOut + 2 * f) * wet;
            l[f] = z.lane0();
            r[f] = z.lane1();
        }

        // The curve, on the stretch just emphasised; two frames at a time where it works lane by lane, four where
        // eight lanes are at hand for "Soft Sine".
        int k = 0;
        if (curveIndex == softSine)
        {
            // It works on the interleaved samples, 2·length floats, without a drive multiply, as
            // "Soft Sine" carries drive in its input scale.
            SaturationLanes::softSine(emphasised, curved, 2 * length, tanhInputScale, tanhOutputScale);
            k = length;
        }
        else if (curveIndex == medium || curveIndex == digitalClip)
            for (; k + 2 <= length; k += 2)
            {
                // These curves use only lane-wise selects and arithmetic, so all four lanes hold
                // two frames.
                const Float4 e = Float4::load(emphasised + 2 * k);
                shape(driveBeforeCurve ? drive * e : e).store(curved + 2 * k);
            }
        for (; k < length; ++k)
        {
            // Other curves, and the leftover frame, go one frame at a time, because the vector
            // applyCurve works on lanes 0 and 1 only for them.
            const Float4 e = loadPair(emphasised + 2 * k);
            storePair(shape(driveBeforeCurve ? drive * e : e), curved + 2 * k);
        }
        // The stretch just curved becomes the one the next iteration de-emphasises and mixes.
        previous = start;
        previousLength = length;
    }

    storePairedLanes(low, preLowShelf, postLowShelf);
    storePairedLanes(mid, preBell, postBell);
    storeDcLanes(dcIn, dcOut);
}

void Saturator::shapeAndMixPair(float* left, float* right, int n) noexcept
{
    if (curveIndex == softSine)
    {
        const Float4 inputScale(tanhInputScale), outputScale(tanhOutputScale);
        const auto softSineCurve = [&](Float4 x) { return outputScale * FastMath::tanh(inputScale * x); };
        if (colourOn)
            shapeAndMixColoured(left, right, n, softSineCurve);
        else
            shapeAndMixPairWith(left, right, n, softSineCurve);
    }
    else
    {
        const auto curve = [this](Float4 x) { return applyCurve(x); };
        if (colourOn)
            shapeAndMixColoured(left, right, n, curve);
        else
            shapeAndMixPairWith(left, right, n, curve);
    }
}

// Per-sample path for mono blocks or while a colour filter glides; stereo blocks with settled
// filters go to shapePair.
void Saturator::shapeBlock(juce::dsp::AudioBlock<float>& block)
{
    const int n = (int)block.getNumSamples();
    const bool stereo = block.getNumChannels() > 1;
    float* left = block.getChannelPointer(0);
    float* right = stereo ? block.getChannelPointer(1) : nullptr;
    const bool driveBeforeCurve = curveIndex != softSine;

    if (stereo && canShapePair())
    {
        shapePair(left, right, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // The ramps advance once per working-rate sample, matching the step count set in prepare.
        const float g = driveGain.getNextValue();
        const float o = outputGain.getNextValue();
        mix.getNextValue();

        float l = dcBlockers[0].process(left[i]);
        // In mono, r copies l so the stereo filters get two arguments; the right result is never
        // written back.
        float r = stereo ? dcBlockers[1].process(right[i]) : l;

        if (colourOn)
        {
            preLowShelf.processSample(l, r);
            preBell.processSample(l, r);
        }

        l = applyCurve(driveBeforeCurve ? g * l : l);
        r = stereo ? applyCurve(driveBeforeCurve ? g * r : r) : l;

        if (colourOn)
        {
            postLowShelf.processSample(l, r);
            postBell.processSample(l, r);
        }

        l *= o;
        r *= o;
        if (postClipMode == 1)
        {
            l = sineClip(l);
            r = sineClip(r);
        }
        else if (postClipMode == 2)
        {
            l = juce::jlimit(-1.0f, 1.0f, l);
            r = juce::jlimit(-1.0f, 1.0f, r);
        }

        left[i] = l;
        if (stereo)
            right[i] = r;
    }
}

void Saturator::mixDry(juce::AudioBuffer<float>& buffer, int numChannels, int start, int length)
{
    // One mix value serves the whole chunk: the value the ramp reached while the chunk was shaped.
    wetGain = juce::jlimit(0.0f, 1.0f, mix.getCurrentValue());
    dryGain = 1.0f - wetGain;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& ring = dryRings[(size_t)ch];
        const float* dry = dryCopy.getReadPointer(ch);
        float* out = buffer.getWritePointer(ch, start);
        float* storage = ring.storage.data();
        // The delay is capped at the ring length minus one, so a read never lands on a slot
        // overwritten in the same step.
        const int delay = (int)std::min(ring.longestDelay, (float)dryDelay);
        int w = ring.writePosition;
        for (int i = 0; i < length; ++i)
        {
            storage[w] = dry[i];
            w = (w + 1) & ring.mask;
            // The write comes first, then the read at w - 1 - delay, so delay 0 returns the sample
            // just written. With mask 15, w = 1 and delay 3 give -3 & 15 = 13; two's complement
            // makes the mask wrap negative indices.
            const float delayed = storage[(w - 1 - delay) & ring.mask];
            out[i] = delayed * dryGain + out[i] * wetGain;
        }
        ring.writePosition = w;
    }
}
} // namespace cmz::dsp
