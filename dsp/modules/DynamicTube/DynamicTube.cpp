/*
 * Tube saturation whose curve is steered by the signal's own envelope. Each sample passes through
 * a 15 Hz DC blocker and a peak follower; the operating point b = bias + envelope × follower
 * output selects a curve point, interpolated from one of three model tables. That point shapes the
 * blocked signal, optional 1 kHz tilt shelves colour it, and the result is mixed equal-power
 * against the raw input. process rereads parameters only after the watch reports a change, then
 * runs one of three equivalent sample loops (scalar, paired lanes, or steady pieces) and finally
 * clears negligible or broken filter state.
 */
#include "dsp/modules/DynamicTube/DynamicTube.h"

#include "dsp/primitives/FastMath.h"
#include "dsp/lanes/FollowerLanes.h"
#include "dsp/lanes/SvfLanes.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/JuceCompat.h"
#include "dsp/parameters/ParameterMakers.h"
#include "dsp/primitives/HalfPi.h"
#include "dsp/modules/DynamicTube/TubeTuning.h"

#include <algorithm>
#include <cmath>

namespace cmz::dsp
{
namespace
{
// Row indices of a ModelTable, one curve quantity per row; the overrides array in curvePoint must
// list its fields in this same order.
enum Quantity
{
    biasOffset,
    shapeK,
    asymmetry,
    hardMix,
    makeupDb,
    dryBlend,
    driveGain,
    numQuantities
};

// Columns of a ModelTable. The points lie 0.25 apart, so curvePoint scales b by numPoints - 1 = 4
// to find its column.
constexpr int numPoints = 5;
using ModelTable = float[numQuantities][numPoints];

// Curve quantities of the three models at the operating points 0, 0.25, 0.5, 0.75 and 1.
constexpr ModelTable modelTables[3] = {
    {
        // A
        {0.0f, 0.252457f, 0.657927f, 0.703208f, 0.876189f},
        {3.686334f, 2.574256f, 1.51071f, 7.96213f, 7.898795f},
        {-0.006511f, 0.009826f, 0.315846f, -0.062391f, -0.123811f},
        {0.790339f, 0.849256f, 0.790356f, 0.068236f, 0.033803f},
        {-3.505901f, -4.736422f, -6.093506f, -9.614305f, -10.112006f},
        {0.009844f, 0.000193f, 0.00001f, 0.0f, 0.0f},
        {1.267983f, 1.23513f, 1.189284f, 1.080974f, 1.063481f},
    },
    {
        // B
        {0.0f, 0.241776f, 0.545033f, 0.72f, 0.15f},
        {1.780487f, 1.044555f, 1.013212f, 3.2f, 5.5f},
        {-0.142881f, 0.165791f, 0.276628f, 0.15f, 0.05f},
        {0.266488f, 0.356088f, 0.251994f, 0.1f, 0.05f},
        {-5.96007f, -5.718138f, -6.092577f, -6.0f, -6.5f},
        {0.292959f, 0.238949f, 0.372746f, 0.1f, 0.04f},
        {1.410929f, 1.417876f, 1.370944f, 1.4f, 1.35f},
    },
    {
        // C
        {0.0f, 0.327618f, 0.651251f, 1.030569f, 1.437737f},
        {0.857027f, 0.766081f, 0.674129f, 0.944551f, 2.357566f},
        {0.194855f, 0.119366f, 0.110145f, 0.191559f, 0.266705f},
        {0.003609f, 0.001913f, 0.000304f, 0.000026f, 0.0f},
        {-5.186532f, -5.056674f, -4.81183f, -5.676731f, -8.131095f},
        {0.000127f, 0.000356f, 0.001501f, 0.000915f, 0.0f},
        {1.816257f, 1.840863f, 1.840703f, 1.85002f, 2.864343f},
    },
};

// Index of model "B" in modelTables and in the choice list; only this model takes the environment
// overrides.
constexpr int modelB = 1;

// One float parameter: the range fields feed the NormalisableRange in addParameters, and the last
// three are used only by readLimited.
struct FloatSpec
{
    const char* suffix;
    const char* name;
    float start, end, interval, skew, defaultValue;
    // Fallback while unbound, and the limits applied when read.
    float unbound, lowest, highest;
};

// After the model choice, in the order the parameters are added and bound.
constexpr FloatSpec floatTable[] = {
    {"drive", "Drive", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {"bias", "Bias", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, 0.0f, 100.0f},
    {"tone", "Tone", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, 0.0f, -1.0f, 1.0f},
    {"envelope", "Envelope", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, -100.0f, 100.0f},
    {"attack", "Attack", 0.1f, 1000.0f, 0.01f, 0.3f, 5.0f, 5.0f, 0.1f, 1000.0f},
    {"release", "Release", 5.0f, 2000.0f, 0.1f, 0.3f, 35.0f, 35.0f, 1.0f, 2000.0f},
    {"output", "Output", -36.0f, 24.0f, 0.01f, 1.0f, 0.0f, 0.0f, -36.0f, 24.0f},
    {"dryWet", "Dry/Wet", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 100.0f, 0.0f, 100.0f},
};

// Must follow the row order of floatTable, and so the order of targets in bindParameters.
enum FloatIndex
{
    driveIndex,
    biasIndex,
    toneIndex,
    envelopeIndex,
    attackIndex,
    releaseIndex,
    outputIndex,
    dryWetIndex
};

// Non-finite readings fall back to the unbound value; finite ones are clamped. For example, an
// attack of 0 reads as 0.1 and a NaN attack reads as 5.
float readLimited(const std::atomic<float>* p, FloatIndex index) noexcept
{
    const auto& spec = floatTable[index];
    const float v = readOr(p, spec.unbound);
    return std::isfinite(v) ? juce::jlimit(spec.lowest, spec.highest, v) : spec.unbound;
}

// 20 ms of samples, floored: 882 steps at 44100 Hz. The 1e7 cap keeps the int conversion in range
// for absurd rates.
int rampSteps(double sampleRate) noexcept
{
    return static_cast<int>(std::min(std::floor(0.02 * sampleRate), 1.0e7));
}

// The equal-power dry/wet law of a ramping mix, worked out again only when the mix moves.
struct EqualPowerMix
{
    // Both gains are ready at construction, so the first sample needs no sin/cos. Mix 0 gives wet
    // 0 and dry 1; mix 0.5 gives about 0.707 each, so the squared gains sum to 1.
    explicit EqualPowerMix(float mix) noexcept : last(mix), wet(std::sin(mix * halfPi)), dry(std::cos(mix * halfPi)) {}

    void follow(float mix) noexcept
    {
        // An exact comparison: sin and cos run only on samples where the ramped mix actually
        // changed.
        if (mix != last)
        {
            last = mix;
            wet = std::sin(mix * halfPi);
            dry = std::cos(mix * halfPi);
        }
    }

    float last, wet, dry;
};

// The shared corner of both tilt shelves; the Q is close to 1/sqrt(2).
constexpr float toneFrequency = 1000.0f;
constexpr float toneQ = 0.707f;
} // namespace

// modelBOverrides refers to the process-wide static, so every instance shares one environment
// read.
DynamicTube::DynamicTube() : modelBOverrides(processModelBOverrides())
{
    // Shelf modes set once here, so preparing never restarts a ramp for them.
    for (auto* f : {&lowShelfL, &lowShelfR})
        f->setMode(StateVariableFilter::lowShelf);
    for (auto* f : {&highShelfL, &highShelfR})
        f->setMode(StateVariableFilter::highShelf);
    for (auto* f : {&lowShelfL, &lowShelfR, &highShelfL, &highShelfR})
        f->prepare(sampleRate);
    for (auto* follower : {&followerL, &followerR})
    {
        follower->sampleRate = sampleRate;
        follower->mode = EnvelopeFollower::peak;
        follower->updateCoefficients();
    }
}

// The model choice comes first, then the float parameters in table order, each id carrying the
// prefix.
void DynamicTube::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    layout.add(makeChoice(makeParameterId(prefix, "tubeModel"), "Tube", tubeModelChoices(), 0));
    for (const auto& spec : floatTable)
        layout.add(makeFloat(makeParameterId(prefix, spec.suffix), spec.name,
                             juce::NormalisableRange<float>(spec.start, spec.end, spec.interval, spec.skew),
                             spec.defaultValue));
}

// Each bindRaw also registers the parameter with watch, so a move of any of them triggers
// updateParameters.
void DynamicTube::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    tubeModelParam = watch.bindRaw(tree, prefix, "tubeModel");
    std::atomic<float>** const targets[] = {&driveParam,  &biasParam,    &toneParam,   &envelopeParam,
                                            &attackParam, &releaseParam, &outputParam, &dryWetParam};
    for (size_t i = 0; i < std::size(targets); ++i)
        *targets[i] = watch.bindRaw(tree, prefix, floatTable[i].suffix);
}

const juce::StringArray& DynamicTube::tubeModelChoices()
{
    static const juce::StringArray choices{"A", "B", "C"};
    return choices;
}

DynamicTube::ModelOverrides DynamicTube::readModelBOverrides()
{
    return TubeTuning::fromEnvironment();
}

const DynamicTube::ModelOverrides& DynamicTube::processModelBOverrides()
{
    // Thread-safe one-time read; constructors touch it first, so the audio thread never reads the environment.
    static const ModelOverrides overrides = readModelBOverrides();
    return overrides;
}

void DynamicTube::updateParameters()
{
    // Truncated like the raw choice value; anything outside 1..2 is model "A".
    const float model = readOr(tubeModelParam, 0.0f);
    // Clamping to -1..3 before truncating toward zero keeps the cast defined: -0.7 becomes 0, 1.9
    // becomes 1 and 2.9 becomes 2.
    modelIndex = std::isfinite(model) ? static_cast<int>(juce::jlimit(-1.0f, 3.0f, model)) : 0;

    // Drive, bias, envelope, output and mix glide to their targets over the ramp steps set in
    // prepare. Bias and envelope turn percent into a fraction, so a bias of 50 becomes 0.5.
    compat::setTargetValue(driveRamp, readLimited(driveParam, driveIndex));
    compat::setTargetValue(biasRamp, readLimited(biasParam, biasIndex) * 0.01f);
    compat::setTargetValue(envelopeRamp, readLimited(envelopeParam, envelopeIndex) * 0.01f);
    // dB × 0.05 is dB / 20, and the cache calls pow only when that exponent changes: -6 dB gives
    // 10^-0.3, about 0.501.
    compat::setTargetValue(outputGainRamp, outputGainCache.get(readLimited(outputParam, outputIndex) * 0.05f,
                                                               [](float e) { return std::pow(10.0f, e); }));
    compat::setTargetValue(mixRamp, readLimited(dryWetParam, dryWetIndex) * 0.01f);

    // Attack and release are not ramped; new times take effect on the next sample.
    const float attack = readLimited(attackParam, attackIndex);
    const float release = readLimited(releaseParam, releaseIndex);
    for (auto* follower : {&followerL, &followerR})
    {
        follower->attackMs = attack;
        follower->releaseMs = release;
        follower->updateCoefficients();
    }

    // Tone ±1 becomes a tilt of ±12 dB: the low shelf cuts by as much as the high shelf boosts,
    // pivoting at 1 kHz. Below 0.05 dB the shelves are skipped entirely, and their state is left
    // as it was.
    tilt = 12.0f * readLimited(toneParam, toneIndex);
    toneActive = std::abs(tilt) > 0.05f;
    const float hz = clampFilterFrequency(toneFrequency, sampleRate);
    for (auto* f : {&lowShelfL, &lowShelfR, &highShelfL, &highShelfR})
        f->setCutoffAndQ(hz, toneQ);
    lowShelfL.setGainDecibels(-tilt);
    lowShelfR.setGainDecibels(-tilt);
    highShelfL.setGainDecibels(tilt);
    highShelfR.setGainDecibels(tilt);
}

// Each quantity is interpolated linearly between the two neighbouring operating points; derived
// values are computed once here so shape stays cheap.
DynamicTube::CurvePoint DynamicTube::curvePoint(float b) const noexcept
{
    // Any model index other than 1 or 2, including -1 and 3 from updateParameters, uses table A.
    const ModelTable& table = modelTables[modelIndex == 1 || modelIndex == 2 ? modelIndex : 0];

    float q[numQuantities];
    // A NaN fails b >= 0, so it takes the first column instead of reaching the integer cast.
    if (!(b >= 0.0f)) // below 0, or not a number
    {
        for (int j = 0; j < numQuantities; ++j)
            q[j] = table[j][0];
    }
    else
    {
        // For b = 0.6, p = 2.4, i = 2 and f = 0.4, so q = 0.6·t[2] + 0.4·t[3]. For b ≥ 1, i = 4
        // takes column 4 directly, never reading past the last column.
        const float p = 4.0f * std::min(b, 1.0f);
        const int i = static_cast<int>(p);
        const float f = p - static_cast<float>(i);
        for (int j = 0; j < numQuantities; ++j)
            q[j] = i >= 4 ? table[j][4] : (1.0f - f) * table[j][i] + f * table[j][i + 1];
    }

    // Each quantity moves by (override − model B's last column) × e, with e clamped to 0..1. At b
    // ≥ 1 model B lands exactly on the override values; at b ≤ 0 or NaN it is unchanged.
    if (modelIndex == modelB && modelBOverrides.enabled)
    {
        const float e = b >= 0.0f ? std::min(b, 1.0f) : 0.0f;
        const ModelOverrides& o = modelBOverrides;
        const float overrides[numQuantities] = {o.biasOffset, o.shapeK,   o.asymmetry, o.hardMix,
                                                o.makeupDb,   o.dryBlend, o.driveGain};
        for (int j = 0; j < numQuantities; ++j)
            q[j] = q[j] + (overrides[j] - modelTables[modelB][j][4]) * e;
    }

    CurvePoint point{};
    point.shapeK = q[shapeK];
    point.hardMix = q[hardMix];
    point.dryBlend = q[dryBlend];
    point.driveGain = q[driveGain];
    // Worked out per sample while the envelope moves the curve: a fast dB-to-gain.
    point.makeup = FastMath::decibelsToGain(q[makeupDb]);
    // tanhKV and hardAtV are the soft and hard curves at zero input. shape subtracts them so that
    // zero input gives zero output at any operating point.
    point.v = q[asymmetry] + q[biasOffset];
    point.tanhKV = FastMath::tanh(point.shapeK * point.v);
    point.hardAtV = std::max(point.v, 0.0f);
    return point;
}

// Input gain rises linearly with drive from 1 to driveGain: driveGain 1.4 at drive 0.5 gives 1.2.
// The output blends the tanh curve with the half-wave max(·, 0) by hardMix, then blends that with
// the linear g by dryBlend, then applies makeup.
float DynamicTube::shape(const CurvePoint& point, float x, float drive) noexcept
{
    const float g = ((point.driveGain - 1.0f) * drive + 1.0f) * x;
    const float soft = FastMath::tanh(point.shapeK * (point.v + g)) - point.tanhKV;
    const float hard = std::max(point.v + g, 0.0f) - point.hardAtV;
    return ((soft * (1.0f - point.hardMix) + hard * point.hardMix) * (1.0f - point.dryBlend) + g * point.dryBlend) *
           point.makeup;
}

// A one-off evaluation that builds a fresh curve point for every call; the sample loops cache
// points instead.
float DynamicTube::tubeCurve(float x, float b, float drive) const noexcept
{
    return shape(curvePoint(b), x, drive);
}

void DynamicTube::prepare(const juce::dsp::ProcessSpec& spec)
{
    // A non-positive rate falls back to 44100 so the coefficients below stay finite.
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;

    // The one-pole blocker's pole for a 15 Hz corner: about 0.99786 at 44100 Hz. The clamp keeps
    // it in 0..0.999999 at very low rates, so the recursion never reaches r = 1.
    const double r = juce::jlimit(0.0, 0.999999, 1.0 - juce::MathConstants<double>::twoPi * 15.0 / sampleRate);
    for (auto* dc : {&dcBlockerL, &dcBlockerR})
    {
        dc->sampleRate = sampleRate;
        dc->cutoff = 15.0f;
        dc->r = static_cast<float>(r);
    }

    for (auto* f : {&lowShelfL, &lowShelfR, &highShelfL, &highShelfR})
        f->prepare(sampleRate);
    for (auto* f : {&lowShelfL, &lowShelfR})
        f->setMode(StateVariableFilter::lowShelf);
    for (auto* f : {&highShelfL, &highShelfR})
        f->setMode(StateVariableFilter::highShelf);

    for (auto* follower : {&followerL, &followerR})
    {
        follower->sampleRate = sampleRate;
        follower->mode = EnvelopeFollower::peak;
        follower->updateCoefficients();
    }

    // Every ramp gets 20 ms of steps at the new rate.
    const int steps = rampSteps(sampleRate);
    for (auto* ramp : {&driveRamp, &biasRamp, &envelopeRamp, &outputGainRamp, &mixRamp})
        ramp->reset(steps);

    // reset clears all channel state and touches the watch, so the first process after prepare
    // reads every parameter.
    reset();
}

void DynamicTube::reset()
{
    // Forces updateParameters on the next process. The ramps keep their values here.
    watch.touch();
    for (auto* dc : {&dcBlockerL, &dcBlockerR})
    {
        dc->previousInput = 0.0f;
        dc->previousOutput = 0.0f;
    }
    for (auto* f : {&lowShelfL, &lowShelfR, &highShelfL, &highShelfR})
        f->reset();
    followerL.reset();
    followerR.reset();
}

void DynamicTube::process(juce::AudioBuffer<float>& buffer)
{
    // Parameters are read before the empty-buffer check, so targets stay current even for empty
    // blocks.
    if (watch.changed())
        updateParameters();

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Only the first two channels are processed; a mono buffer runs the left channel alone.
    processSamples(buffer.getWritePointer(0), numChannels > 1 ? buffer.getWritePointer(1) : nullptr, numSamples);
    // Runs after every block, whichever loop ran.
    settleStates();
}

// The lane paths use processPeak and fixed shelf modes without ramping, so anything else needs the
// scalar loop. The shelves matter only when the tone is active.
bool DynamicTube::canRunPaired() const noexcept
{
    if (followerL.mode != EnvelopeFollower::peak || followerR.mode != EnvelopeFollower::peak)
        return false;
    if (!toneActive)
        return true;
    return !lowShelfL.isRamping() && !lowShelfR.isRamping() && !highShelfL.isRamping() && !highShelfR.isRamping() &&
           lowShelfL.mode == StateVariableFilter::lowShelf && lowShelfR.mode == StateVariableFilter::lowShelf &&
           highShelfL.mode == StateVariableFilter::highShelf && highShelfR.mode == StateVariableFilter::highShelf;
}

namespace
{
// A curve point in lanes, one channel each.
struct CurveLanes
{
    // Mirrors CurvePoint's fields: lane 0 holds the left channel and lane 1 the right, as the
    // lane0 and lane1 reads elsewhere assume.
    Float4 shapeK, hardMix, dryBlend, driveGain, makeup, v, tanhKV, hardAtV;

    template <typename Point> static CurveLanes of(const Point& l, const Point& r) noexcept
    {
        return {Float4::lanes(l.shapeK, r.shapeK),     Float4::lanes(l.hardMix, r.hardMix),
                Float4::lanes(l.dryBlend, r.dryBlend), Float4::lanes(l.driveGain, r.driveGain),
                Float4::lanes(l.makeup, r.makeup),     Float4::lanes(l.v, r.v),
                Float4::lanes(l.tanhKV, r.tanhKV),     Float4::lanes(l.hardAtV, r.hardAtV)};
    }

    // One point in every lane, for four samples of one channel.
    template <typename Point> static CurveLanes of(const Point& p) noexcept
    {
        // Each float fills all four lanes.
        return {p.shapeK, p.hardMix, p.dryBlend, p.driveGain, p.makeup, p.v, p.tanhKV, p.hardAtV};
    }

    // DynamicTube::shape, lane by lane.
    Float4 shape(Float4 x, float drive) const noexcept
    {
        const Float4 g = ((driveGain - 1.0f) * drive + 1.0f) * x;
        const Float4 soft = FastMath::tanh(shapeK * (v + g)) - tanhKV;
        const Float4 hard = Float4::max(v + g, 0.0f) - hardAtV;
        return ((soft * (Float4(1.0f) - hardMix) + hard * hardMix) * (Float4(1.0f) - dryBlend) + g * dryBlend) * makeup;
    }
};
} // namespace

// Both channels' curve points for their last operating points b, in lanes too. They follow b and are worked out
// again only when b moves (a NaN always moves).
struct DynamicTube::FollowedCurve
{
    // Both channels start at b = 0 with the matching point, so a first follow(0, 0) computes
    // nothing.
    explicit FollowedCurve(const DynamicTube& owner) noexcept : tube(owner)
    {
        point[0] = point[1] = tube.curvePoint(0.0f);
        lanes = CurveLanes::of(point[0], point[1]);
    }

    forcedinline void follow(float bl, float br) noexcept
    {
        // NaN compares unequal to everything, so a NaN b rebuilds its point on every call.
        if (bl == b[0] && br == b[1])
            return;
        if (bl != b[0])
        {
            b[0] = bl;
            point[0] = tube.curvePoint(bl);
        }
        if (br != b[1])
        {
            b[1] = br;
            point[1] = tube.curvePoint(br);
        }
        // The lanes are rebuilt only when at least one channel's point changed.
        lanes = CurveLanes::of(point[0], point[1]);
    }

    const DynamicTube& tube;
    float b[2] = {0.0f, 0.0f};
    CurvePoint point[2];
    CurveLanes lanes;
};

// The states of both channels in the lanes of one register (shelves only while the tone is on), and back. Forced
// inline: as calls, the loops' states would live in memory.
forcedinline void DynamicTube::loadPairLanes(SvfLanes& low, SvfLanes& high, FollowerLanes& follower, Float4& dcIn,
                                             Float4& dcOut, Float4& dcR) const noexcept
{
    // The shelf lanes are loaded only while the tone is on; storePairLanes checks the same flag,
    // so their state is untouched otherwise.
    if (toneActive)
    {
        low.load(lowShelfL, lowShelfR);
        high.load(highShelfL, highShelfR);
    }
    follower.load(followerL, followerR);
    dcIn = Float4::lanes(dcBlockerL.previousInput, dcBlockerR.previousInput);
    dcOut = Float4::lanes(dcBlockerL.previousOutput, dcBlockerR.previousOutput);
    // The blocker coefficient is loaded for use in the loop but never stored, since it is not
    // state.
    dcR = Float4::lanes(dcBlockerL.r, dcBlockerR.r);
}

forcedinline void DynamicTube::storePairLanes(const SvfLanes& low, const SvfLanes& high, const FollowerLanes& follower,
                                              Float4 dcIn, Float4 dcOut) noexcept
{
    if (toneActive)
    {
        low.store(lowShelfL, lowShelfR);
        high.store(highShelfL, highShelfR);
    }
    follower.store(followerL, followerR);
    dcBlockerL.previousInput = dcIn.lane0();
    dcBlockerR.previousInput = dcIn.lane1();
    dcBlockerL.previousOutput = dcOut.lane0();
    dcBlockerR.previousOutput = dcOut.lane1();
}

// Both channels in the lanes of one register: the per-sample loop of processSamples, step for step.
void DynamicTube::processPair(float* left, float* right, int numSamples) noexcept
{
    SvfLanes low, high;
    FollowerLanes follower;
    Float4 dcIn, dcOut, dcR;
    loadPairLanes(low, high, follower, dcIn, dcOut, dcR);

    FollowedCurve curve(*this);

    // The law starts from the ramp's current value; the first follow then takes the next step.
    EqualPowerMix mixLaw(mixRamp.getCurrentValue());

    for (int n = 0; n < numSamples; ++n)
    {
        const float drive = driveRamp.getNextValue();
        const float bias = biasRamp.getNextValue();
        const float envelope = envelopeRamp.getNextValue();
        const float gain = outputGainRamp.getNextValue();
        mixLaw.follow(mixRamp.getNextValue());
        const float wetGain = mixLaw.wet;
        const float dryGain = mixLaw.dry;

        // The dry path uses the raw input including its DC, while the wet path uses the blocked
        // signal.
        const Float4 x = Float4::lanes(left[n], right[n]);
        // One-pole DC blocker: s[n] = x[n] − x[n−1] + r·s[n−1].
        const Float4 s = x - dcIn + dcR * dcOut;
        dcIn = x;
        dcOut = s;

        const Float4 e = follower.processPeak(s);
        // b is worked out separately for each channel from its own follower.
        const Float4 b = Float4(bias) + Float4(envelope) * e;
        curve.follow(b.lane0(), b.lane1());

        Float4 w = curve.lanes.shape(s, drive);
        if (toneActive)
            w = high.process<StateVariableFilter::highShelf>(low.process<StateVariableFilter::lowShelf>(w));

        // Output gain scales only the wet part.
        const Float4 out = Float4(gain) * w * wetGain + x * dryGain;
        left[n] = out.lane0();
        right[n] = out.lane1();
    }

    // States go back to the members so the next block continues where this one stopped.
    storePairLanes(low, high, follower, dcIn, dcOut);
}

// processPair while no ramp moves, in pieces pass by pass: blockers and followers per sample, the curve four
// samples of a channel at a time while the operating point holds still, the shelves per sample, the output four
// samples at a time. Every state takes the same steps, so the numbers are those of processPair.
void DynamicTube::processPairSteady(float* left, float* right, int numSamples) noexcept
{
    SvfLanes low, high;
    FollowerLanes follower;
    Float4 dcIn, dcOut, dcR;
    loadPairLanes(low, high, follower, dcIn, dcOut, dcR);

    FollowedCurve curve(*this);

    // At rest every ramp gives its target, which is its current value.
    const float drive = driveRamp.getTargetValue();
    // Bias and envelope are broadcast once, since they hold still for the whole block.
    const Float4 bias(biasRamp.getTargetValue()), envelope(envelopeRamp.getTargetValue());
    const Float4 gain(outputGainRamp.getTargetValue());
    const float mix = mixRamp.getTargetValue();
    // The caches recompute sin and cos only when the mix moved since the last steady block; this
    // is the same law as EqualPowerMix.
    const float wetGain = steadyWetCache.get(mix * halfPi, [](float x) { return std::sin(x); });
    const float dryGain = steadyDryCache.get(mix * halfPi, [](float x) { return std::cos(x); });

    // Two pieces in flight: while the shelves step through one piece, the blockers and followers step through the
    // next (each state still takes its own steps in order; only independent chains share a loop).
    // Shorter pieces for a short block, so that more of it has a second piece in flight.
    constexpr int longestPiece = 64;
    // Blocks of 256 samples or more use 64-sample pieces, others 16: a 100-sample block runs six
    // pieces of 16 and one of 4.
    const int piece = numSamples >= 4 * longestPiece ? longestPiece : longestPiece / 4;
    struct Piece
    {
        // Zeroed: the four-sample steps may read past the end of a short piece (and drop those lanes).
        alignas(16) float sL[longestPiece] = {}, sR[longestPiece] = {}, bL[longestPiece] = {}, bR[longestPiece] = {},
                          wL[longestPiece] = {}, wR[longestPiece] = {};
    };
    // The two buffers alternate through k: one is being filtered and written out while the other
    // is detected.
    Piece pieces[2];

    // Advances the blocker and follower by one sample, keeping s and b at index n of the piece for
    // shapePiece.
    const auto detect = [&](Piece& p, int at, int n) noexcept
    {
        const Float4 x = Float4::lanes(left[at + n], right[at + n]);
        const Float4 s = x - dcIn + dcR * dcOut;
        dcIn = x;
        dcOut = s;
        const Float4 b = bias + envelope * follower.processPeak(s);
        p.sL[n] = s.lane0();
        p.sR[n] = s.lane1();
        p.bL[n] = b.lane0();
        p.bR[n] = b.lane1();
    };

    const auto shapePiece = [&](Piece& p, int count) noexcept
    {
        // The curve point follows b; it is worked out again only when b moves (a NaN always moves).
        bool still = true;
        // A piece counts as still only if every b equals its first; a NaN compares unequal and
        // forces the per-sample branch. A one-sample piece is still by default.
        for (int n = 1; n < count; ++n)
            still = still & (p.bL[n] == p.bL[0]) & (p.bR[n] == p.bR[0]);
        if (still)
        {
            curve.follow(p.bL[0], p.bR[0]);
            const CurveLanes curveL = CurveLanes::of(curve.point[0]), curveR = CurveLanes::of(curve.point[1]);
            // Whole steps of four.
            const int steps = (count + 3) & ~3;
            for (int n = 0; n < steps; n += 4)
                curveL.shape(Float4::load(p.sL + n), drive).store(p.wL + n);
            for (int n = 0; n < steps; n += 4)
                curveR.shape(Float4::load(p.sR + n), drive).store(p.wR + n);
            return;
        }
        // While b moves, each sample follows its own point, exactly as processPair does.
        for (int n = 0; n < count; ++n)
        {
            curve.follow(p.bL[n], p.bR[n]);
            const Float4 w = curve.lanes.shape(Float4::lanes(p.sL[n], p.sR[n]), drive);
            p.wL[n] = w.lane0();
            p.wR[n] = w.lane1();
        }
    };

    const auto tone = [&](Piece& p, int n) noexcept
    {
        const Float4 w = high.process<StateVariableFilter::highShelf>(
            low.process<StateVariableFilter::lowShelf>(Float4::lanes(p.wL[n], p.wR[n])));
        p.wL[n] = w.lane0();
        p.wR[n] = w.lane1();
    };

    // gain holds the same value in every lane, so lane0 serves the scalar tail.
    const auto output = [&](const Piece& p, int at, int count) noexcept
    {
        float* l = left + at;
        float* r = right + at;
        int n = 0;
        for (; n + 4 <= count; n += 4)
        {
            (gain * Float4::load(p.wL + n) * wetGain + Float4::load(l + n) * dryGain).store(l + n);
            (gain * Float4::load(p.wR + n) * wetGain + Float4::load(r + n) * dryGain).store(r + n);
        }
        for (; n < count; ++n)
        {
            l[n] = gain.lane0() * p.wL[n] * wetGain + l[n] * dryGain;
            r[n] = gain.lane0() * p.wR[n] * wetGain + r[n] * dryGain;
        }
    };

    // Piece 0 is detected and shaped before the loop; each pass then finishes the current piece
    // while preparing the next.
    if (numSamples > 0)
    {
        int count = std::min(piece, numSamples);
        for (int n = 0; n < count; ++n)
            detect(pieces[0], 0, n);
        shapePiece(pieces[0], count);
        // Order within each pass: shelves on the current piece interleaved with detection of the
        // next, then output, then shaping of the next. Each state still advances in sample order.
        for (int start = 0, k = 0; start < numSamples; start += piece, k ^= 1)
        {
            Piece& current = pieces[k];
            Piece& following = pieces[k ^ 1];
            const int nextStart = start + piece;
            // Zero on the last piece, so that pass only tones and writes out.
            const int nextCount = nextStart < numSamples ? std::min(piece, numSamples - nextStart) : 0;
            // Every piece but the last is whole, so the next one is never longer than this one.
            int n = 0;
            if (toneActive)
            {
                for (; n < nextCount; ++n)
                {
                    detect(following, nextStart, n);
                    tone(current, n);
                }
                // Remaining shelf steps for the current piece when the next piece is shorter or
                // absent.
                for (; n < count; ++n)
                    tone(current, n);
            }
            else
            {
                for (; n < nextCount; ++n)
                    detect(following, nextStart, n);
            }
            output(current, start, count);
            if (nextCount > 0)
                shapePiece(following, nextCount);
            count = nextCount;
        }
    }

    storePairLanes(low, high, follower, dcIn, dcOut);
}

// Stereo input that the lanes can handle takes a lane path, and the steady one only when all five
// ramps rest. Everything else runs the scalar loop below.
void DynamicTube::processSamples(float* left, float* right, int numSamples) noexcept
{
    if (right != nullptr && canRunPaired())
    {
        const bool rampsRest = !driveRamp.isSmoothing() && !biasRamp.isSmoothing() && !envelopeRamp.isSmoothing() &&
                               !outputGainRamp.isSmoothing() && !mixRamp.isSmoothing();
        if (rampsRest)
            processPairSteady(left, right, numSamples);
        else
            processPair(left, right, numSamples);
        return;
    }

    // Holds one channel's state by reference, plus the last b and the curve point computed for it.
    struct Channel
    {
        float* samples;
        DcBlocker& dc;
        EnvelopeFollower& follower;
        StateVariableFilter& lowShelf;
        StateVariableFilter& highShelf;
        float cachedB;
        CurvePoint cached;
    };
    Channel channels[2] = {
        {left, dcBlockerL, followerL, lowShelfL, highShelfL, 0.0f, curvePoint(0.0f)},
        {right, dcBlockerR, followerR, lowShelfR, highShelfR, 0.0f, {}},
    };
    // Both channels start at b = 0, so the point is computed once and copied.
    channels[1].cached = channels[0].cached;
    const int numActive = right != nullptr ? 2 : 1;

    EqualPowerMix mixLaw(mixRamp.getCurrentValue());

    for (int n = 0; n < numSamples; ++n)
    {
        const float drive = driveRamp.getNextValue();
        const float bias = biasRamp.getNextValue();
        const float envelope = envelopeRamp.getNextValue();
        const float gain = outputGainRamp.getNextValue();
        mixLaw.follow(mixRamp.getNextValue());
        const float wetGain = mixLaw.wet;
        const float dryGain = mixLaw.dry;

        for (int c = 0; c < numActive; ++c)
        {
            Channel& ch = channels[c];
            const float x = ch.samples[n];

            const float s = x - ch.dc.previousInput + ch.dc.r * ch.dc.previousOutput;
            ch.dc.previousInput = x;
            ch.dc.previousOutput = s;

            const float e = ch.follower.processSample(s);
            const float b = bias + envelope * e;
            // The point is rebuilt only when b changes, the same rule FollowedCurve follows.
            if (b != ch.cachedB)
            {
                ch.cachedB = b;
                ch.cached = curvePoint(b);
            }

            float w = shape(ch.cached, s, drive);
            if (toneActive)
                w = ch.highShelf.processSample(ch.lowShelf.processSample(w));

            ch.samples[n] = gain * w * wetGain + x * dryGain;
        }
    }
}

void DynamicTube::settleStates() noexcept
{
    // Far below anything audible (-600 dB) the shelves can hold a rounding limit cycle and the blockers a
    // denormal; clearing such remains lets silence in give exact silence out.
    constexpr float negligible = 1.0e-30f;
    // Each filter and blocker is checked on its own, so a quiet channel is cleared even while the
    // other still rings.
    for (auto* f : {&lowShelfL, &lowShelfR, &highShelfL, &highShelfR})
        if (std::abs(f->ic1eq) + std::abs(f->ic2eq) < negligible)
            f->reset();
    for (auto* dc : {&dcBlockerL, &dcBlockerR})
        if (std::abs(dc->previousInput) + std::abs(dc->previousOutput) < negligible)
            dc->previousInput = dc->previousOutput = 0.0f;

    recoverFromNonFinite();
}

void DynamicTube::recoverFromNonFinite() noexcept
{
    // A non-finite input sample would otherwise leave the blockers, followers and shelves broken for good.
    const auto broken = [](const DcBlocker& dc, const EnvelopeFollower& follower, const StateVariableFilter& low,
                           const StateVariableFilter& high)
    {
        // One sum covers all states of the channel: any NaN or infinity in a term, or finite
        // states large enough to overflow the sum, makes it non-finite.
        return !std::isfinite(dc.previousInput + dc.previousOutput + follower.peakState + low.ic1eq + low.ic2eq +
                              high.ic1eq + high.ic2eq);
    };
    // One broken channel resets both channels and touches the watch, so parameters are read again
    // on the next block.
    if (broken(dcBlockerL, followerL, lowShelfL, highShelfL) || broken(dcBlockerR, followerR, lowShelfR, highShelfR))
        reset();
}
} // namespace cmz::dsp
