/*
 * Runs a drum-bus chain on each channel: trim, an optional compressor, drive into one of several
 * curves, crunch (a sine-folded high band added back), a damp low-pass, transient shaping of a
 * high band by the gap between a fast and a slow peak follower, a boom low-pass boost, a DC
 * blocker, then dry/wet and output gain. Parameters come from one table. Changed values are read
 * at the start of process, and each working chunk goes to processBlock. processBlock picks the
 * per-channel loop or one of three two-channel register paths. Those paths load the filter and
 * follower states, run the block and store the states back, so any path can run the next block.
 */
#include "dsp/modules/DrumBuss/DrumBuss.h"
#include "dsp/lanes/WideLanes.h"

#include "dsp/primitives/FastMath.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/lanes/FollowerLanes.h"
#include "dsp/lanes/PairPipeline.h"
#include "dsp/lanes/SvfLanes.h"
#include "dsp/primitives/OversampledChunks.h"
#include "dsp/parameters/ParameterTableRow.h"
#include "dsp/modules/Saturator/SaturationLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace cmz::dsp
{
namespace
{
using Row = ParameterTableRow;
using Kind = ParameterTableRow::Kind;

// Indexed by DrumBuss::Param (binding order).
const Row drumBussRows[DrumBuss::numParams] = {
    {"trim", "Trim", Kind::floating, -36.0f, 0.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"comp", "Comp", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, nullptr},
    {"drive", "Drive", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 40.0f, 0.0f, nullptr},
    {"distType", "Distortion", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, 0.0f, "Soft|Medium|Hard"},
    {"distortionMode", "Distortion Mode", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, "Legacy|SoftClip"},
    {"crunch", "Crunch", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"damp", "Damp", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"transients", "Transients", Kind::floating, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"boom", "Boom", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"freq", "Freq", Kind::floating, 30.0f, 300.0f, 0.1f, 0.5f, 50.0f, 80.0f, nullptr},
    {"decay", "Decay", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 50.0f, nullptr},
    {"boomAudition", "Boom Audition", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, nullptr},
    {"dryWet", "Dry/Wet", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 100.0f, nullptr},
    {"output", "Output", Kind::floating, -36.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
};

// addParameters registers in this order, with distortionMode last, while its Param index and its
// row in drumBussRows are 4. So this order and the binding order are separate and may differ.
const DrumBuss::Param layoutOrder[DrumBuss::numParams] = {
    DrumBuss::trim,         DrumBuss::comp,       DrumBuss::drive,  DrumBuss::distType,       DrumBuss::crunch,
    DrumBuss::damp,         DrumBuss::transients, DrumBuss::boom,   DrumBuss::freq,           DrumBuss::decay,
    DrumBuss::boomAudition, DrumBuss::dryWet,     DrumBuss::output, DrumBuss::distortionMode,
};

// -100 dB and below are silence.
float levelToGain(float dB) noexcept
{
    return juce::Decibels::decibelsToGain(dB);
}

// The cutoff is clamped for the given rate before prepare, and prepare runs only after mode,
// cutoff and Q are set. Every filter set up here starts Butterworth; updateParameters later
// changes the damp and boom cutoffs and the boom Q.
void setupFilter(StateVariableFilter& filter, double rate, int mode, float hz)
{
    filter.mode = mode;
    filter.cutoffHz = clampFilterFrequency(hz, rate);
    filter.q = 0.70710677f;
    filter.prepare(rate);
}

// Four filters at rest, one per lane (two stages of both channels): coefficients and states.
struct SvfQuad
{
    // a1, a2 and a3 are the filter coefficients, k is the damping taken from kNow, and s1 and s2
    // are the two integrator states. Each is held per lane, so one tick advances all four filters.
    Float4 a1, a2, a3, k, s1, s2;

    void load(const StateVariableFilter& f0, const StateVariableFilter& f1, const StateVariableFilter& f2,
              const StateVariableFilter& f3) noexcept
    {
        a1 = Float4::lanes(f0.a1, f1.a1, f2.a1, f3.a1);
        a2 = Float4::lanes(f0.a2, f1.a2, f2.a2, f3.a2);
        a3 = Float4::lanes(f0.a3, f1.a3, f2.a3, f3.a3);
        k = Float4::lanes(f0.kNow, f1.kNow, f2.kNow, f3.kNow);
        s1 = Float4::lanes(f0.ic1eq, f1.ic1eq, f2.ic1eq, f3.ic1eq);
        s2 = Float4::lanes(f0.ic2eq, f1.ic2eq, f2.ic2eq, f3.ic2eq);
    }

    // Only the states go back. The coefficients were copied in unchanged, because canRunPaired
    // refuses to pair while any filter is ramping.
    void storeLower(StateVariableFilter& f0, StateVariableFilter& f1) const noexcept
    {
        f0.ic1eq = s1.lane(0);
        f1.ic1eq = s1.lane(1);
        f0.ic2eq = s2.lane(0);
        f1.ic2eq = s2.lane(1);
    }

    void storeUpper(StateVariableFilter& f2, StateVariableFilter& f3) const noexcept
    {
        f2.ic1eq = s1.lane(2);
        f3.ic1eq = s1.lane(3);
        f2.ic2eq = s2.lane(2);
        f3.ic2eq = s2.lane(3);
    }
};

// (p[0], p[1], p[0], p[1])
Float4 loadPairTwice(const float* p) noexcept
{
#if CMZ_FLOAT4_SSE2
    // Loads the two floats into the low half with the high half zeroed, then copies the low half
    // into the high half.
    const __m128 v = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
    return Float4(_mm_movelh_ps(v, v));
#else
    return Float4::lanes(p[0], p[1], p[0], p[1]);
#endif
}

// Lanes 2 and 3 of v to p[0] and p[1].
void storeUpperPair(float* p, Float4 v) noexcept
{
#if CMZ_FLOAT4_SSE2
    // Writes only the high 64 bits, so p[0] and p[1] get lanes 2 and 3 and nothing past p[1] is
    // touched.
    _mm_storeh_pi(reinterpret_cast<__m64*>(p), v.v);
#else
    p[0] = v.lane(2);
    p[1] = v.lane(3);
#endif
}

// (v2, v3, v2, v3)
Float4 upperTwice(Float4 v) noexcept
{
#if CMZ_FLOAT4_SSE2
    // movehl with the same register as both sources gives the high half in both halves: (v2, v3,
    // v2, v3).
    return Float4(_mm_movehl_ps(v.v, v.v));
#else
    return Float4::lanes(v.lane(2), v.lane(3), v.lane(2), v.lane(3));
#endif
}
} // namespace

void DrumBuss::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    for (const auto p : layoutOrder)
        addParameterRow(layout, prefix, drumBussRows[p]);
}

void DrumBuss::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // Binds by index, so params[i] pairs with drumBussRows[i]. The Param enum therefore has to
    // follow the row order, not layoutOrder.
    for (int i = 0; i < numParams; ++i)
        params[(size_t)i] = watch.bindRaw(tree, prefix, drumBussRows[i].suffix);
}

// Splits x into its unbiased exponent and a mantissa rebuilt in [1, 2), and adds a polynomial for
// log2 of that mantissa. Example: x = 8 gives exponent 3 and mantissa 1.0, where the polynomial
// sums to about 0, so the result is about 3. The sign bit is ignored, so the input must be
// positive; processSample passes at least 1e-9.
float DrumBuss::fastLog2(float x) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = (int)((bits >> 23) & 0xffu) - 127;
    const std::uint32_t mantissaBits = (bits & 0x7fffffu) | (127u << 23);
    float m = 0.0f;
    std::memcpy(&m, &mantissaBits, sizeof m);
    return (float)exponent +
           ((((((0.27684674f - 0.025841467f * m) * m - 1.2745169f) * m + 3.3039792f) * m - 5.3638263f) * m +
             6.127143f) *
                m -
            3.0437841f);
}

// Splits x into u = floor(x) and t in [0, 1). It builds 2^u directly in the exponent bits and
// multiplies by a polynomial for 2^t. Example: x = -3.5 gives u = -4 and scale 0.0625, and the
// polynomial at t = 0.5 is about 1.4142, so the result is about 0.0884.
float DrumBuss::fastPow2(float x) noexcept
{
    // Not-a-number and out-of-range exponents land on the ends of the normal range.
    if (!(x >= -126.0f))
        x = -126.0f;
    // With u in -126..126, the biased exponent u + 127 stays in 1..253, so scale is always a
    // normal float.
    if (x > 126.0f)
        x = 126.0f;
    const float u = std::floor(x);
    const float t = x - u;
    const std::uint32_t bits = (std::uint32_t)((int)u + 127) << 23;
    float scale = 0.0f;
    std::memcpy(&scale, &bits, sizeof scale);
    return ((((((0.00021892284f * t + 0.0012388324f) * t + 0.009683845f) * t + 0.055481277f) * t + 0.24023013f) * t +
             0.693147f) *
                t +
            1.0f) *
           scale;
}

// Returns x times a gain in dB. The gain is worked out from the follower level of |detectorInput|
// against threshold, ratio slope and knee. Modes 0 and 3 act above the threshold, modes 1 and 2
// below it. Modes 0 and 1 cut, modes 2 and 3 raise. updateGains must have run after any change to
// mode, threshold, knee or makeup. lastGain keeps the dB gain before makeup.
float DrumBuss::Compressor::processSample(float x, float detectorInput) noexcept
{
    const float level = follower.processSample(std::abs(detectorInput));
    // The comparison is against the precomputed linear knee edge, so quiet samples skip the
    // logarithm. Written with a negation, a not-a-number level also takes the early return.
    const bool belowEdge = worksAbove ? !(level > kneeEdgeLevel) : !(level < kneeEdgeLevel);
    if (slope == 0.0f || belowEdge)
    {
        lastGain = 0.0f;
        return x * makeupGain;
    }

    // 6.0206 times log2 equals 20 times log10, so over is the level in dB above the threshold.
    // Example: a level of -15 dB against -18 gives over = 3.
    float over = 6.0206f * fastLog2(std::max(level, 1e-09f)) - threshold;
    if (!worksAbove)
        over = -over;

    const float halfKnee = kneeWidth * 0.5f;
    float gain = 0.0f;
    // With knee 6, halfKnee is 3. At over = 3 this gives 0.75 × 3 = 2.25 dB with the prepared
    // ratio of 4. Between -3 and 3 the curve rises from 0 as (over + 3)^1.5.
    if (over >= halfKnee)
        gain = slope * over;
    else if (over <= -halfKnee || kneeWidth <= 0.0f)
        gain = 0.0f;
    else
        gain = slope * std::sqrt((over + halfKnee) / kneeWidth) * (over + halfKnee) * 0.5f;

    if (mode != 2 && mode != 3)
        gain = -gain;
    lastGain = gain;
    // 0.1660964 is log2(10) / 20, which turns dB into a power of two. Example: -2.25 dB of gain
    // plus 6 dB of makeup is 3.75 dB, a factor of about 1.54. The early return above applies
    // makeupGain alone, which is the same as a gain of 0 dB here.
    return x * fastPow2((gain + makeup) * 0.1660964f);
}

void DrumBuss::Compressor::updateGains() noexcept
{
    worksAbove = mode == 0 || mode == 3;
    // The edge is the quiet end of the knee. Example: threshold -18 and knee 6 put the edge at -21
    // dB above the threshold and at -15 dB below it. -21 dB is about 0.089 linear.
    const float edge = worksAbove ? threshold - kneeWidth * 0.5f : threshold + kneeWidth * 0.5f;
    kneeEdgeLevel = std::pow(10.0f, edge * 0.05f);
    makeupGain = std::pow(10.0f, makeup * 0.05f);
}

// Type 0 follows x - x³/3 up to |x| = 1 and returns ±1 past it. Type 2 mixes 60 % of atan(8x)
// scaled by 2/π with 40 % of tanh(8x), so both parts head for ±1. Any other type, 1 included,
// passes x through. processBlock never sends type 1 here.
float DrumBuss::shapeByType(float x, int type) noexcept
{
    if (type == 0)
    {
        if (std::abs(x) > 1.0f)
            return x > 0.0f ? 1.0f : -1.0f;
        return x - 0.33333334f * x * x * x;
    }
    if (type == 2)
        return 0.6f * 0.63661975f * std::atan(8.0f * x) + 0.4f * FastMath::tanh(8.0f * x);
    return x;
}

// Above an envelope of 0.5, x is scaled so that the envelope maps to 0.5 + 0.5 tanh(2(e - 0.5)),
// which stays below 1. Example: e = 1 maps to about 0.88, a gain of 0.88. At or below 0.5 the
// sample passes unchanged.
float DrumBuss::softLimit(float x, EnvelopeFollower& follower) noexcept
{
    const float e = follower.processSample(x);
    if (!(e > 0.5f))
        return x;
    return x * (0.5f + 0.5f * FastMath::tanh(2.0f * (e - 0.5f))) / e;
}

void DrumBuss::updateParameters()
{
    // Each read goes through the row's own description of the parameter. The percent parameters
    // below become 0..1 by the factor 0.01.
    const auto value = [this](Param p) { return readRow(params[(size_t)p], drumBussRows[p]); };

    trimGain = trimCache.get(value(trim), levelToGain);
    compressorOn = value(comp) >= 0.5f;
    driveAmount = value(drive) * 0.01f;
    distortionType = (int)value(distType);
    distortionModeIndex = (int)value(distortionMode);
    crunchAmount = value(crunch) * 0.01f;
    transientAmount = value(transients) * 0.01f;
    boomAmount = value(boom) * 0.01f;
    boomFrequency = value(freq);
    decayAmount = value(decay) * 0.01f;
    boomAuditionOn = value(boomAudition) >= 0.5f;
    dryWetAmount = value(dryWet) * 0.01f;
    outputGain = outputCache.get(value(output), levelToGain);

    // 18 kHz at 0 down to 250 Hz at 100, evenly in log frequency.
    dampFrequency =
        dampCache.get(value(damp), [](float d)
                      { return std::exp(std::log(18000.0f) + (std::log(250.0f) - std::log(18000.0f)) * d * 0.01f); });

    // The working rate, not the host rate, clamps the cutoffs, because the filters run at that
    // rate.
    const double rate = workingRate();
    for (auto& filter : dampFilters)
        filter.setCutoffAndQ(clampFilterFrequency(dampFrequency, rate), 0.70710677f);
    // Decay 0 gives Q 0.7071 and decay 100 gives 12.7071, rising with the square of the decay.
    const float boomQ = 12.0f * decayAmount * decayAmount + 0.7071f;
    for (auto& filter : boomFilters)
        filter.setCutoffAndQ(clampFilterFrequency(boomFrequency, rate), boomQ);
}

void DrumBuss::prepare(const juce::dsp::ProcessSpec& spec)
{
    // The oversampler is rebuilt before workingRate is read, and every filter and follower below
    // is designed at that rate.
    sampleRate = usableSampleRate(spec.sampleRate);
    maxBlockSize = preparedBlockSize(spec.maximumBlockSize);
    oversamplerChannels = rebuildOversampler(oversampler, oversample2x ? 1 : 0, spec.numChannels, maxBlockSize);

    const double rate = workingRate();

    // Every compressor gets the same fixed settings. slope 1 - 1/4 = 0.75 means 4 dB over the
    // threshold leaves 1 dB after the knee.
    for (auto& c : compressors)
    {
        c.sampleRate = rate;
        c.detectorMode = 0;
        c.mode = 0;
        c.threshold = -18.0f;
        c.ratio = 4.0f;
        c.slope = 1.0f - 1.0f / c.ratio;
        c.kneeWidth = 6.0f;
        c.attackMs = 1.0f;
        c.releaseMs = 120.0f;
        c.makeup = 6.0f;
        c.updateGains();
        // 0.4343 = 1 / ln 10: the given times become the times to cover 90 % of a step.
        c.follower.prepare(rate, c.detectorMode, c.attackMs * 0.4343f, c.releaseMs * 0.4343f);
    }

    for (auto& f : dampFilters)
        setupFilter(f, rate, StateVariableFilter::lowpass, 18000.0f);
    for (auto& f : crunchFilters)
        setupFilter(f, rate, StateVariableFilter::highpass, 250.0f);
    for (auto& f : boomFilters)
        setupFilter(f, rate, StateVariableFilter::lowpass, 80.0f);
    for (auto& f : transientBandFilters)
        setupFilter(f, rate, StateVariableFilter::highpass, 100.0f);

    for (auto& f : transientFast)
        f.prepare(rate, EnvelopeFollower::peak, 1.0f, 100.0f);
    for (auto& f : transientSlow)
        f.prepare(rate, EnvelopeFollower::peak, 30.0f, 400.0f);
    for (auto& f : limiters)
        f.prepare(rate, EnvelopeFollower::peak, 0.3f, 40.0f);

    for (auto& blocker : dcBlockers)
    {
        blocker.sampleRate = rate;
        blocker.cutoff = 5.0f;
        // One-pole DC blocker at 5 Hz. At 48000 Hz the coefficient is 1 - 2π·5/48000 ≈ 0.99935. It
        // is held below 1 so the feedback cannot stop decaying.
        blocker.coefficient = (float)juce::jlimit(0.0, 0.999999, 1.0 - juce::MathConstants<double>::twoPi * 5.0 / rate);
    }

    // wideLanes decides whether the eight-lane helpers run in front of the four-lane loops.
    wideLanes = wideLanesAvailable();
    prepared = true;
    // reset runs after prepared is set, so every state starts from zero at the new rate.
    reset();
}

void DrumBuss::reset()
{
    watch.touch();
    // Only running state is cleared. Coefficients, settings and parameter values stay as they
    // were.
    for (auto& c : compressors)
    {
        c.follower.reset();
        c.lastGain = 0.0f;
    }
    for (auto* bank : {&dampFilters, &crunchFilters, &boomFilters, &transientBandFilters})
        for (auto& f : *bank)
            f.reset();
    for (auto* bank : {&transientFast, &transientSlow, &limiters})
        for (auto& f : *bank)
            f.reset();
    for (auto& blocker : dcBlockers)
    {
        blocker.previousInput = 0.0f;
        blocker.previousOutput = 0.0f;
    }
    if (oversampler != nullptr)
        oversampler->reset();
}

void DrumBuss::process(juce::AudioBuffer<float>& buffer)
{
    // Parameters are read even when the block is then skipped, so the cached values follow the
    // tree while unprepared or empty.
    if (watch.changed())
        updateParameters();
    if (!prepared || buffer.getNumChannels() <= 0 || buffer.getNumSamples() <= 0)
        return;

    const int channels = workingChannelCount(buffer, oversamplerChannels, oversampler != nullptr);
    // Each working chunk, oversampled when an oversampler exists, is handed to processBlock whole.
    forEachWorkingChunk(buffer, channels, maxBlockSize, oversampler.get(),
                        [this](juce::dsp::AudioBlock<float>& block, int, int) { processBlock(block); });
}

// The paired paths have no compressor. They copy the coefficients once per block and fix each
// filter's mode as a template argument. They therefore need no compressor, no ramping
// coefficients, and the four banks in the modes that prepare set.
bool DrumBuss::canRunPaired() const noexcept
{
    if (compressorOn)
        return false;
    for (const auto* bank : {&dampFilters, &crunchFilters, &boomFilters, &transientBandFilters})
        for (const auto& f : *bank)
            if (f.isRamping())
                return false;
    return dampFilters[0].mode == StateVariableFilter::lowpass && dampFilters[1].mode == StateVariableFilter::lowpass &&
           boomFilters[0].mode == StateVariableFilter::lowpass && boomFilters[1].mode == StateVariableFilter::lowpass &&
           crunchFilters[0].mode == StateVariableFilter::highpass &&
           crunchFilters[1].mode == StateVariableFilter::highpass &&
           transientBandFilters[0].mode == StateVariableFilter::highpass &&
           transientBandFilters[1].mode == StateVariableFilter::highpass;
}

// Both channels in the lanes of one register: the per-sample loop below, step for step, on two channels at
// once. Stages that the settings make inert are left out (a crunch of 0 adds nothing to the damp input).
void DrumBuss::processPair(float* left, float* right, int n, float driveGain, float crunchFactor, float attackWeight,
                           float sustainWeight, bool shapeTransients) noexcept
{
    SvfLanes crunch, damp, band, boom;
    crunch.load(crunchFilters[0], crunchFilters[1]);
    damp.load(dampFilters[0], dampFilters[1]);
    band.load(transientBandFilters[0], transientBandFilters[1]);
    boom.load(boomFilters[0], boomFilters[1]);
    FollowerLanes fast, slow, limiter;
    fast.load(transientFast[0], transientFast[1]);
    slow.load(transientSlow[0], transientSlow[1]);
    limiter.load(limiters[0], limiters[1]);
    Float4 dcIn = Float4::lanes(dcBlockers[0].previousInput, dcBlockers[1].previousInput);
    Float4 dcOut = Float4::lanes(dcBlockers[0].previousOutput, dcBlockers[1].previousOutput);
    const Float4 dcCoefficient = Float4::lanes(dcBlockers[0].coefficient, dcBlockers[1].coefficient);

    const bool softClip = distortionType == 1 && distortionModeIndex == 1;
    const bool legacyLimit = distortionType == 1 && distortionModeIndex != 1;
    const bool addCrunch = crunchAmount != 0.0f;

    // Three steps, each a sample behind the one before, so that the long chain of one sample overlaps with its
    // neighbours': drive, curve, crunch and damp on sample t; the transient stage on t - 1; boom, DC blocker
    // and mix on t - 2. Every stage still sees its samples in order.
    Float4 dryA, dryB, shapedA, shapedB;
    // Two more steps than samples drain the pipeline, so the last two samples also reach the
    // output. The stages run oldest first within a step. The step for t - 2 reads shapedB before
    // the transient step overwrites it, which in turn reads shapedA before the front step writes
    // sample t.
    for (int t = 0; t < n + 2; ++t)
    {
        if (t >= 2)
        {
            const Float4 s = shapedB;
            const Float4 p = boom.process<StateVariableFilter::lowpass>(s);
            // With boom 50 the low-passed signal is added twice over (0.5 × 4). Audition outputs
            // only the low-pass.
            const Float4 r = boomAuditionOn ? p : s + Float4(boomAmount) * p * 4.0f;

            // y[n] = x[n] - x[n-1] + c·y[n-1], the same DC blocker as the per-channel loop.
            const Float4 y = r - dcIn + dcCoefficient * dcOut;
            dcIn = r;
            dcOut = y;

            // Output gain scales only the wet part. The dry sample arrives through dryA and dryB,
            // two steps late like the wet one.
            const Float4 out = Float4(outputGain) * y * dryWetAmount + Float4(1.0f - dryWetAmount) * dryB;
            left[t - 2] = out.lane0();
            right[t - 2] = out.lane1();
        }

        if (t >= 1 && t <= n)
        {
            Float4 s = shapedA;
            if (shapeTransients)
            {
                const Float4 b = band.process<StateVariableFilter::highpass>(s);
                const Float4 f = fast.processPeak(b);
                const Float4 w = slow.processPeak(b);
                // j is the relative gap between the fast and slow levels, at most 1. Example:
                // transients 50 gives attackWeight 4 and sustainWeight 6. Fast 0.3 against slow
                // 0.2 gives j = 0.5, so the high band is raised 2 dB. When slow leads, the band
                // moves by j × sustainWeight instead, with the sign of transients.
                const Float4 j = Float4::min(Float4::abs(f - w) / Float4::max(w, 0.00001f), 1.0f);
                const Float4 gainDb = Float4::select(f - w > 0.0f, j * attackWeight, j * sustainWeight);
                s = s - b + FastMath::decibelsToGain(gainDb) * b;
            }
            shapedB = s;
            dryB = dryA;
        }

        if (t < n)
        {
            const Float4 x = Float4::lanes(left[t], right[t]);
            Float4 s = Float4(trimGain) * x;
            s = s * driveGain;
            if (softClip)
                s = FastMath::tanh(s) * 1.31304f * 0.377f;
            else if (legacyLimit)
            {
                const Float4 e = limiter.processPeak(s);
                const Float4 limited =
                    s * (Float4(0.5f) + Float4(0.5f) * FastMath::tanh(Float4(2.0f) * (e - 0.5f))) / e;
                s = Float4::select(e > 0.5f, limited, s);
            }
            else if (distortionType == 0)
            {
                const Float4 cubic = s - Float4(0.33333334f) * s * s * s;
                const Float4 edge = Float4::select(s > 0.0f, Float4(1.0f), Float4(-1.0f));
                s = Float4::select(Float4::abs(s) > 1.0f, edge, cubic);
            }
            else if (distortionType == 2)
            {
                const Float4 u = Float4(8.0f) * s;
                // atan is taken one lane at a time, as there is no vector version here.
                const Float4 a = Float4::lanes(std::atan(u.lane0()), std::atan(u.lane1()));
                s = (Float4(0.6f * 0.63661975f) * a + Float4(0.4f) * FastMath::tanh(u)) * 1.19f;
            }

            // The crunch filter runs even at crunch 0, as in the per-channel loop, so its state
            // matches whichever path ran before.
            const Float4 v = crunch.process<StateVariableFilter::highpass>(s);
            if (addCrunch)
            {
                const Float4 c = Float4(crunchFactor) * v;
                const Float4 sine = Float4::lanes(std::sin(c.lane0()), std::sin(c.lane1()));
                // crunchFactor runs from 1 at crunch 0 to 4 at crunch 100. The sine of the scaled
                // high band, minus the band itself, is added in proportion to crunch before the
                // damp low-pass.
                s = damp.process<StateVariableFilter::lowpass>((sine - v) * crunchAmount + s);
            }
            else
            {
                s = damp.process<StateVariableFilter::lowpass>(s);
            }
            shapedA = s;
            dryA = x;
        }
    }

    // The states go back to the per-channel objects, so the next block may take any path.
    crunch.store(crunchFilters[0], crunchFilters[1]);
    damp.store(dampFilters[0], dampFilters[1]);
    band.store(transientBandFilters[0], transientBandFilters[1]);
    boom.store(boomFilters[0], boomFilters[1]);
    fast.store(transientFast[0], transientFast[1]);
    slow.store(transientSlow[0], transientSlow[1]);
    limiter.store(limiters[0], limiters[1]);
    for (int ch = 0; ch < 2; ++ch)
    {
        dcBlockers[(size_t)ch].previousInput = dcIn.lane(ch);
        dcBlockers[(size_t)ch].previousOutput = dcOut.lane(ch);
    }
}

namespace
{
// The curves that keep no state, as processPair takes them, on four lanes of any frames.
struct StatelessCurve
{
    float trim, drive;
    bool softClip;
    int type;

    Float4 operator()(Float4 x) const noexcept
    {
        Float4 s = Float4(trim) * x;
        s = s * drive;
        if (softClip)
            s = FastMath::tanh(s) * 1.31304f * 0.377f;
        else if (type == 0)
        {
            const Float4 cubic = s - Float4(0.33333334f) * s * s * s;
            const Float4 edge = Float4::select(s > 0.0f, Float4(1.0f), Float4(-1.0f));
            s = Float4::select(Float4::abs(s) > 1.0f, edge, cubic);
        }
        else if (type == 2)
        {
            const Float4 u = Float4(8.0f) * s;
            const Float4 a =
                Float4::lanes(std::atan(u.lane(0)), std::atan(u.lane(1)), std::atan(u.lane(2)), std::atan(u.lane(3)));
            s = (Float4(0.6f * 0.63661975f) * a + Float4(0.4f) * FastMath::tanh(u)) * 1.19f;
        }
        return s;
    }

    // m frames of both channels into interleaved frames; the soft clip eight lanes wide where asked.
    void run(const float* l, const float* r, int m, float* out, bool wide) const noexcept
    {
        // The eight-lane soft clip returns how many frames it finished, and the loops below start
        // from there.
        int i = wide && softClip ? SaturationLanes::softClipEight(l, r, m, out, trim, drive) : 0;
        // Four frames of each channel at once, interleaved on the way out into left/right frames.
        for (; i + 4 <= m; i += 4)
            Float4::storeInterleaved(out + 2 * i, (*this)(Float4::load(l + i)), (*this)(Float4::load(r + i)));
        for (; i < m; ++i)
        {
            const Float4 s = (*this)(Float4::lanes(l[i], r[i]));
            out[2 * i] = s.lane(0);
            out[2 * i + 1] = s.lane(1);
        }
    }
};

// out = gain wet dryWet + (1 - dryWet) dry over m frames, the wet ones interleaved, the dry ones in place.
void mixChunk(float* l, float* r, int m, const float* wet, float gain, float dryWet, bool wide) noexcept
{
    const Float4 wetGain(gain);
    const Float4 dryGain(1.0f - dryWet);
    // As in run, the wide helper reports the frames it did, and the four-lane and one-frame loops
    // take the rest.
    int i = wide ? SaturationLanes::wetDryMixEight(l, r, m, wet, gain, dryWet) : 0;
    for (; i + 4 <= m; i += 4)
    {
        Float4 yl, yr;
        Float4::loadInterleaved(wet + 2 * i, yl, yr);
        (wetGain * yl * dryWet + dryGain * Float4::load(l + i)).store(l + i);
        (wetGain * yr * dryWet + dryGain * Float4::load(r + i)).store(r + i);
    }
    for (; i < m; ++i)
    {
        const Float4 out =
            wetGain * Float4::lanes(wet[2 * i], wet[2 * i + 1]) * dryWet + dryGain * Float4::lanes(l[i], r[i]);
        l[i] = out.lane(0);
        r[i] = out.lane(1);
    }
}

// (v0, v1, p[0], p[1])
Float4 lowerWithPair(Float4 v, const float* p) noexcept
{
#if CMZ_FLOAT4_SSE2
    return Float4(_mm_loadh_pi(v.v, reinterpret_cast<const __m64*>(p)));
#else
    return Float4::lanes(v.lane(0), v.lane(1), p[0], p[1]);
#endif
}

// Lanes 0 and 1 of v to p[0] and p[1].
void storeLowerPair(float* p, Float4 v) noexcept
{
#if CMZ_FLOAT4_SSE2
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v.v);
#else
    p[0] = v.lane(0);
    p[1] = v.lane(1);
#endif
}
} // namespace

void DrumBuss::processPairLanes(float* left, float* right, int n, float driveGain) noexcept
{
    // Register front: crunch (lanes 0, 1) and damp (2, 3), both on the curve's output of sample t; only the
    // damp output is used, the crunch filter just keeps its state. Boom (lanes 2, 3) a sample behind, on the
    // damp output of t - 1.
    SvfQuad front, back;
    // Front lanes 0 and 1 take the low-pass tap of the crunch filters. The state update does not
    // depend on the tap, so crunch still advances correctly while its output is dropped.
    front.load(crunchFilters[0], crunchFilters[1], dampFilters[0], dampFilters[1]);
    // Boom is loaded into all four lanes, but only lanes 2 and 3 see the damp output. Lanes 0 and
    // 1 run on crunch values and are never stored.
    back.load(boomFilters[0], boomFilters[1], boomFilters[0], boomFilters[1]);
    // Lanes 0 and 1 are filler so the DC blocker can run on the whole register. Only lanes 2 and 3
    // are stored back.
    Float4 dcIn = Float4::lanes(0.0f, 0.0f, dcBlockers[0].previousInput, dcBlockers[1].previousInput);
    Float4 dcOut = Float4::lanes(0.0f, 0.0f, dcBlockers[0].previousOutput, dcBlockers[1].previousOutput);
    const Float4 dcCoefficient = Float4::lanes(dcBlockers[0].coefficient, dcBlockers[1].coefficient,
                                               dcBlockers[0].coefficient, dcBlockers[1].coefficient);
    const StatelessCurve curve{trimGain, driveGain, distortionType == 1 && distortionModeIndex == 1, distortionType};

    constexpr int chunk = 256;
    alignas(16) float work[2 * chunk]; // interleaved frames: the curve's output, then the DC blocker's
    for (int start = 0; start < n; start += chunk)
    {
        // Chunks of up to 256 frames keep the interleaved work buffer at 2 KB on the stack. The
        // filter states carry across chunks in front and back.
        const int m = std::min(chunk, n - start);
        float* l = left + start;
        float* r = right + start;
        curve.run(l, r, m, work, wideLanes);

        Float4 damped;
        // The loop runs to m inclusive, so the boom of the chunk's last frame finishes inside the
        // chunk and nothing crosses into the next one.
        for (int t = 0; t <= m; ++t)
        {
            if (t >= 1)
            {
                const Float4 p = svf::tick(damped, back.s1, back.s2, back.a1, back.a2, back.a3).lp;
                const Float4 boomed = boomAuditionOn ? p : damped + Float4(boomAmount) * p * 4.0f;
                const Float4 y = boomed - dcIn + dcCoefficient * dcOut;
                dcIn = boomed;
                dcOut = y;
                // Overwrites the curve output of frame t - 1, which was read one step earlier, so
                // work ends up holding the DC blocker output for the mix.
                storeUpperPair(work + 2 * (t - 1), y);
            }
            if (t < m)
                damped = svf::tick(loadPairTwice(work + 2 * t), front.s1, front.s2, front.a1, front.a2, front.a3).lp;
        }
        // left and right still hold the untouched input here, because only the mix writes to them,
        // so they serve as the dry signal.
        mixChunk(l, r, m, work, outputGain, dryWetAmount, wideLanes);
    }

    front.storeLower(crunchFilters[0], crunchFilters[1]);
    front.storeUpper(dampFilters[0], dampFilters[1]);
    back.storeUpper(boomFilters[0], boomFilters[1]);
    for (int ch = 0; ch < 2; ++ch)
    {
        dcBlockers[(size_t)ch].previousInput = dcIn.lane(2 + ch);
        dcBlockers[(size_t)ch].previousOutput = dcOut.lane(2 + ch);
    }
}

void DrumBuss::processPairTransients(float* left, float* right, int n, float driveGain, float attackWeight,
                                     float sustainWeight) noexcept
{
    // The block goes in chunks. For each: the curve over the chunk; then per frame crunch (lanes 0, 1) with
    // damp (2, 3) in register front, the transient band (0, 1) in register back with the followers, fast (0, 1)
    // and slow (2, 3), up to the transient gain in dB; then that gain and the transient stage over the chunk.
    // Boom, the DC blocker and the mix of a chunk run with the next chunk: boom in lanes 2 and 3 of register
    // back, on the previous chunk's transient output at the same place, so it never waits for it. The last
    // chunk's are finished alone.
    SvfQuad front, back;
    front.load(crunchFilters[0], crunchFilters[1], dampFilters[0], dampFilters[1]);
    back.load(transientBandFilters[0], transientBandFilters[1], boomFilters[0], boomFilters[1]);
    FollowerLanes followers;
    followers.attack = Float4::lanes(transientFast[0].attackCoefficient, transientFast[1].attackCoefficient,
                                     transientSlow[0].attackCoefficient, transientSlow[1].attackCoefficient);
    followers.release = Float4::lanes(transientFast[0].releaseCoefficient, transientFast[1].releaseCoefficient,
                                      transientSlow[0].releaseCoefficient, transientSlow[1].releaseCoefficient);
    followers.attackRest = Float4::lanes(transientFast[0].attackComplement, transientFast[1].attackComplement,
                                         transientSlow[0].attackComplement, transientSlow[1].attackComplement);
    followers.releaseRest = Float4::lanes(transientFast[0].releaseComplement, transientFast[1].releaseComplement,
                                          transientSlow[0].releaseComplement, transientSlow[1].releaseComplement);
    followers.peak = Float4::lanes(transientFast[0].peakState, transientFast[1].peakState, transientSlow[0].peakState,
                                   transientSlow[1].peakState);
    Float4 dcIn = Float4::lanes(0.0f, 0.0f, dcBlockers[0].previousInput, dcBlockers[1].previousInput);
    Float4 dcOut = Float4::lanes(0.0f, 0.0f, dcBlockers[0].previousOutput, dcBlockers[1].previousOutput);
    const Float4 dcCoefficient = Float4::lanes(dcBlockers[0].coefficient, dcBlockers[1].coefficient,
                                               dcBlockers[0].coefficient, dcBlockers[1].coefficient);
    const StatelessCurve curve{trimGain, driveGain, distortionType == 1 && distortionModeIndex == 1, distortionType};
    const Float4 zero(0.0f);
    // Comparing zero with 1 or 0 gives all-ones masks: bandLanes selects lanes 0 and 1, boomLanes
    // lanes 2 and 3.
    const Float4 bandLanes = zero < Float4::lanes(1.0f, 1.0f, 0.0f, 0.0f);
    const Float4 boomLanes = zero < Float4::lanes(0.0f, 0.0f, 1.0f, 1.0f);

    // The last chunk's boom part runs at half a register, so a short block takes shorter chunks. The numbers do not
    // depend on the length.
    constexpr int longestChunk = 32;
    // Blocks shorter than 256 frames use 16-frame chunks.
    const int chunk = n >= 8 * longestChunk ? longestChunk : longestChunk / 2;
    // Interleaved frames: the curve's output, the damp output, the band output, the transient output of this
    // chunk and the one before, and the previous chunk's DC blocker output; per frame the four follower levels
    // (fast left, right, slow left, right), from which the pass after the loop works out the transient gain.
    alignas(16) float curved[2 * longestChunk], damped[2 * longestChunk], banded[2 * longestChunk],
        levels[4 * longestChunk];
    alignas(16) float shaped[2][2 * longestChunk], wet[2 * longestChunk];
    int latest = 0;

    // Steps t in [from, to): the band part on this chunk, the boom part on the previous one.
    const auto steps = [&](int from, int to, auto bandOn, auto boomOn) noexcept
    {
        constexpr bool withBand = decltype(bandOn)::value;
        constexpr bool withBoom = decltype(boomOn)::value;
        // shaped is double-buffered. latest ^ 1 is the previous chunk's transient output, which
        // boom processes while this chunk fills shaped[latest].
        const float* boomInput = shaped[latest ^ 1];
        for (int t = from; t < to; ++t)
        {
            Float4 x;
            if constexpr (withBand)
            {
                const Float4 d =
                    svf::tick(loadPairTwice(curved + 2 * t), front.s1, front.s2, front.a1, front.a2, front.a3).lp;
                // Lanes 2 and 3 of d hold the damp output for both channels. With boom running,
                // the upper half is replaced by the previous chunk's transient output at the same
                // frame.
                x = withBoom ? lowerWithPair(upperTwice(d), boomInput + 2 * t) : upperTwice(d);
            }
            else
            {
                x = loadPairTwice(boomInput + 2 * t);
            }
            Float4 n1 = back.s1, n2 = back.s2;
            const svf::TapsOf<Float4> b = svf::tick(x, n1, n2, back.a1, back.a2, back.a3);
            if constexpr (withBand && withBoom)
            {
                back.s1 = n1;
                back.s2 = n2;
            }
            else
            {
                // With only one part running, the other part's lanes keep their old state, so a
                // filter never steps on input that is not its own.
                const Float4 moving = withBand ? bandLanes : boomLanes;
                back.s1 = Float4::select(moving, n1, back.s1);
                back.s2 = Float4::select(moving, n2, back.s2);
            }

            if constexpr (withBand)
            {
                // The band high-pass is built from the taps as x - k·bp - lp, since the tick
                // returns the low-pass and band-pass taps.
                const Float4 band = x - back.k * b.bp - b.lp;
                // The band goes in both halves, so the fast followers in lanes 0 and 1 and the
                // slow ones in 2 and 3 each see both channels. The four levels are kept per frame
                // for the gain pass.
                followers.processPeak(PairPipeline::join(band, band)).store(levels + 4 * t);
                storeLowerPair(damped + 2 * t, x);
                storeLowerPair(banded + 2 * t, band);
            }

            if constexpr (withBoom)
            {
                const Float4 p = b.lp;
                const Float4 boomed = boomAuditionOn ? p : x + Float4(boomAmount) * p * 4.0f;
                const Float4 y = boomed - dcIn + dcCoefficient * dcOut;
                dcIn = boomed;
                dcOut = y;
                storeUpperPair(wet + 2 * t, y);
            }
        }
    };

    float* previousLeft = nullptr;
    float* previousRight = nullptr;
    int previous = 0; // frames of the previous chunk waiting for boom, the DC blocker and the mix
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min(chunk, n - start);
        float* l = left + start;
        float* r = right + start;
        curve.run(l, r, m, curved, wideLanes);

        // The split covers chunks of unequal length. Example: n = 40 with chunk 16 gives chunks of
        // 16, 16 and 8. The first has previous = 0, so it only runs the band part. The third runs
        // both parts over 0..8 and the boom part alone over 8..16.
        const int both = std::min(m, previous);
        steps(0, both, std::true_type{}, std::true_type{});
        steps(both, m, std::true_type{}, std::false_type{});
        steps(both, previous, std::false_type{}, std::true_type{});
        // The previous chunk's wet output is now complete, and its left and right still hold the
        // dry input, since only the mix writes them.
        if (previous > 0)
            mixChunk(previousLeft, previousRight, previous, wet, outputGain, dryWetAmount, wideLanes);

        // The transient gain in dB from the fast (f) and slow (w) levels, and the transient stage; two frames at a
        // time, outside the loop above so that its division does not hold up the filters.
        const auto gainDb = [&](Float4 f, Float4 w) noexcept
        {
            const Float4 j = Float4::min(Float4::abs(f - w) / Float4::max(w, 0.00001f), 1.0f);
            return Float4::select(f - w > 0.0f, j * attackWeight, j * sustainWeight);
        };
        float* out = shaped[latest];
        int i = wideLanes
                    ? SaturationLanes::transientStageEight(levels, damped, banded, out, m, attackWeight, sustainWeight)
                    : 0;
        // e0 and e1 are frames i and i + 1. Joining their low halves gives the fast levels of both
        // frames, and joining their high halves gives the slow levels, matching the two
        // interleaved frames in s and b.
        for (; i + 2 <= m; i += 2)
        {
            const Float4 e0 = Float4::load(levels + 4 * i);
            const Float4 e1 = Float4::load(levels + 4 * i + 4);
            const Float4 s = Float4::load(damped + 2 * i);
            const Float4 b = Float4::load(banded + 2 * i);
            const Float4 g = gainDb(PairPipeline::join(e0, e1), PairPipeline::join(upperTwice(e0), upperTwice(e1)));
            (s - b + FastMath::decibelsToGain(g) * b).store(out + 2 * i);
        }
        // An odd last frame is done alone, and only lanes 0 and 1 of its gain are used.
        if (i < m)
        {
            const Float4 e = Float4::load(levels + 4 * i);
            const Float4 g = gainDb(PairPipeline::join(e, e), upperTwice(e));
            const Float4 s = Float4::lanes(damped[2 * i], damped[2 * i + 1]);
            const Float4 b = Float4::lanes(banded[2 * i], banded[2 * i + 1]);
            const Float4 y = s - b + FastMath::decibelsToGain(Float4::lanes(g.lane(0), g.lane(1))) * b;
            out[2 * i] = y.lane(0);
            out[2 * i + 1] = y.lane(1);
        }

        // Flipped only after the chunk is fully shaped, so the next chunk's boom reads this
        // output.
        latest ^= 1;
        previous = m;
        previousLeft = l;
        previousRight = r;
    }
    // The last chunk has no successor to carry its boom part, so that part and its mix run here.
    steps(0, previous, std::false_type{}, std::true_type{});
    mixChunk(previousLeft, previousRight, previous, wet, outputGain, dryWetAmount, wideLanes);

    front.storeLower(crunchFilters[0], crunchFilters[1]);
    front.storeUpper(dampFilters[0], dampFilters[1]);
    back.storeLower(transientBandFilters[0], transientBandFilters[1]);
    back.storeUpper(boomFilters[0], boomFilters[1]);
    // Only the peak states go back. The coefficients and complements were copied in and never
    // changed.
    transientFast[0].peakState = followers.peak.lane(0);
    transientFast[1].peakState = followers.peak.lane(1);
    transientSlow[0].peakState = followers.peak.lane(2);
    transientSlow[1].peakState = followers.peak.lane(3);
    for (int ch = 0; ch < 2; ++ch)
    {
        dcBlockers[(size_t)ch].previousInput = dcIn.lane(2 + ch);
        dcBlockers[(size_t)ch].previousOutput = dcOut.lane(2 + ch);
    }
}

void DrumBuss::processBlock(juce::dsp::AudioBlock<float>& block)
{
    const int n = (int)block.getNumSamples();
    // The drive goes into dB as drive × 11, or × 12 in soft clip mode, and × 0.05 turns dB into a
    // power of ten. Example: drive 40 gives 4.4 dB, a gain of about 1.66, or 4.8 dB in soft clip
    // mode.
    const float driveGain = driveCache.get(driveAmount * (distortionModeIndex == 1 ? 12.0f : 11.0f) * 0.05f,
                                           [](float e) { return std::pow(10.0f, e); });
    const float crunchFactor = 3.0f * crunchAmount + 1.0f;
    const float attackWeight = 8.0f * std::abs(transientAmount);
    const float sustainWeight = 12.0f * transientAmount;
    const bool shapeTransients = std::abs(transientAmount) > 0.0001f;

    if (block.getNumChannels() == 2 && canRunPaired())
    {
        const bool legacyLimit = distortionType == 1 && distortionModeIndex != 1;
        // The lane-only paths have no limiter follower and no per-sample sine. The legacy limiter
        // and crunch above 0 therefore go to processPair.
        if (!legacyLimit && crunchAmount == 0.0f)
        {
            float* left = block.getChannelPointer(0);
            float* right = block.getChannelPointer(1);
            if (shapeTransients)
                processPairTransients(left, right, n, driveGain, attackWeight, sustainWeight);
            else
                processPairLanes(left, right, n, driveGain);
            return;
        }
        processPair(block.getChannelPointer(0), block.getChannelPointer(1), n, driveGain, crunchFactor, attackWeight,
                    sustainWeight, shapeTransients);
        return;
    }

    // Channels never interact, so each runs through the whole chunk in turn.
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        float* samples = block.getChannelPointer(ch);
        // Each channel uses the compressor, followers, filters and DC blocker of its own index, so
        // their states persist per channel from block to block.
        auto& compressor = compressors[ch];
        auto& limiter = limiters[ch];
        auto& crunchFilter = crunchFilters[ch];
        auto& dampFilter = dampFilters[ch];
        auto& bandFilter = transientBandFilters[ch];
        auto& fast = transientFast[ch];
        auto& slow = transientSlow[ch];
        auto& boomFilter = boomFilters[ch];
        auto& dc = dcBlockers[ch];

        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            float s = trimGain * x;
            // The compressor runs only on this path, detecting on the trimmed signal itself.
            if (compressorOn)
                s = compressor.processSample(s, s);

            s *= driveGain;
            if (distortionType == 1)
                s = distortionModeIndex == 1 ? FastMath::tanh(s) * 1.31304f * 0.377f : softLimit(s, limiter);
            else
            {
                s = shapeByType(s, distortionType);
                if (distortionType == 2)
                    s *= 1.19f;
            }

            const float v = crunchFilter.processSample(s);
            // At crunch 0 the added term vanishes, but the crunch filter still runs so its state
            // stays current.
            s = dampFilter.processSample((std::sin(crunchFactor * v) - v) * crunchAmount + s);

            if (shapeTransients)
            {
                const float b = bandFilter.processSample(s);
                const float f = fast.processSample(b);
                const float w = slow.processSample(b);
                const float j = std::min(std::abs(f - w) / std::max(w, 0.00001f), 1.0f);
                const float gainDb = f - w > 0.0f ? j * attackWeight : j * sustainWeight;
                s = s - b + FastMath::decibelsToGain(gainDb) * b;
            }

            const float p = boomFilter.processSample(s);
            const float r = boomAuditionOn ? p : s + boomAmount * p * 4.0f;

            const float y = r - dc.previousInput + dc.coefficient * dc.previousOutput;
            dc.previousInput = r;
            dc.previousOutput = y;

            // Same mix as the paired paths: output gain on the wet part only, dry taken from the
            // untouched input sample x.
            samples[i] = outputGain * y * dryWetAmount + (1.0f - dryWetAmount) * x;
        }
    }
}
} // namespace cmz::dsp
