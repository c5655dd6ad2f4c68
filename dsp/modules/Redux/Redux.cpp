#include "dsp/modules/Redux/Redux.h"

#include "dsp/filters/FilterFrequency.h"
#include "dsp/lanes/Float4.h"
#include "dsp/JuceCompat.h"
#include "dsp/parameters/ParameterMakers.h"
#include "dsp/primitives/HalfPi.h"
#include "dsp/primitives/Xorshift.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace cmz::dsp
{
namespace
{
enum class ReduxKind
{
    number,
    toggle
};

struct ReduxParameter
{
    const char* suffix;
    const char* name;
    ReduxKind kind;
    float start, end, interval, skew, defaultValue;
    // Fallback while unbound.
    float unbound;
};

// In the order the parameters are added and bound.
constexpr ReduxParameter reduxTable[] = {
    {"rate", "Rate", ReduxKind::number, 200.0f, 27000.0f, 1.0f, 0.4f, 22050.0f, 22050.0f},
    {"jitter", "Jitter", ReduxKind::number, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f},
    {"preOn", "Pre Filter", ReduxKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {"postOn", "Post Filter", ReduxKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {"postOct", "Post Octave", ReduxKind::number, -2.0f, 2.0f, 0.01f, 1.0f, 0.0f, 0.0f},
    {"bits", "Bits", ReduxKind::number, 1.0f, 16.0f, 1.0f, 1.0f, 16.0f, 16.0f},
    {"shape", "Shape", ReduxKind::number, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f},
    {"dcShift", "DC Shift", ReduxKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {"dryWet", "Dry/Wet", ReduxKind::number, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 100.0f},
};

enum ReduxIndex
{
    rateIndex,
    jitterIndex,
    preOnIndex,
    postOnIndex,
    postOctIndex,
    bitsIndex,
    shapeIndex,
    dcShiftIndex,
    reduxDryWetIndex
};

// A bound number limited to the parameter's range; non-finite or unbound takes the fallback.
float readReduxLimited(const std::atomic<float>* p, ReduxIndex index) noexcept
{
    const auto& spec = reduxTable[index];
    const float v = readOr(p, spec.unbound);
    return std::isfinite(v) ? juce::jlimit(spec.start, spec.end, v) : spec.unbound;
}

bool readReduxSwitch(const std::atomic<float>* p, ReduxIndex index) noexcept
{
    return readSwitchOr(p, reduxTable[index].unbound > 0.5f);
}

// The anti-alias and smoothing filters: at least 20 Hz, at most 0.45 x the rate, and never outside
// 10 Hz .. 0.49 x the rate however low the rate.
float filterFrequency(float hz, double sampleRate) noexcept
{
    const float limited = hz < 20.0f ? 20.0f : std::min(hz, static_cast<float>(sampleRate * 0.45));
    return clampFilterFrequency(limited, sampleRate);
}

// std::round (halves away from zero) without the library call; the same number for every input.
float roundHalfAway(float v) noexcept
{
    if (!(std::abs(v) < 8388608.0f)) // already whole, infinite or not a number
        return v;
    const float t = static_cast<float>(static_cast<std::int32_t>(v));
    // v - t is exact; the half step is picked without a branch (the fractions of a signal are unforeseeable).
    return std::copysign(std::abs(t) + (std::abs(v - t) >= 0.5f ? 1.0f : 0.0f), v);
}

std::uint32_t bitsOfFloat(float f) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float floatOfBits(std::uint32_t bits) noexcept
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// SampleHold::processSample with the nominal period already known (it stays while the rate stays).
float holdStep(Redux::SampleHold& hold, float x, std::int32_t nominal) noexcept
{
    if (++hold.counter < hold.period)
        return hold.heldValue;

    hold.counter = 0;
    hold.heldValue = x;
    hold.period = nominal;
    if (hold.jitter > 0.0f)
    {
        hold.randomState = xorshift(hold.randomState);
        const float u = static_cast<float>(hold.randomState & 0xFFFFFFu) / 16777215.0f;
        const float p = static_cast<float>(hold.period);
        hold.period = std::max<std::int32_t>(
            1, hold.period + static_cast<std::int32_t>(std::lroundf((u - 0.5f) * 2.0f * hold.jitter * p)));
    }
    return hold.heldValue;
}

// Keeps hold periods far from overflow at absurd sample rates.
constexpr float longestPeriod = 1.0e9f;
constexpr float filterQ = 0.707f;
constexpr std::uint32_t leftSeed = 0xBEEFu;
constexpr std::uint32_t rightSeed = 0xFEEDu;
} // namespace

std::int32_t Redux::SampleHold::nominalPeriod() const noexcept
{
    if (!(rate > 0.0f))
        return static_cast<std::int32_t>(juce::jlimit(1.0f, longestPeriod, sampleRate));
    const float ratio = sampleRate / rate;
    if (!(ratio >= 1.0f))
        return 1;
    return static_cast<std::int32_t>(std::lroundf(std::min(ratio, longestPeriod)));
}

void Redux::SampleHold::setRate(float newRate, float newJitter) noexcept
{
    rate = newRate;
    jitter = std::isfinite(newJitter) ? juce::jlimit(0.0f, 1.0f, newJitter) : 0.0f;
    period = nominalPeriod();
}

float Redux::SampleHold::processSample(float x) noexcept
{
    if (++counter < period)
        return heldValue;

    counter = 0;
    heldValue = x;
    period = nominalPeriod();
    if (jitter > 0.0f)
    {
        randomState = xorshift(randomState);
        const float u = static_cast<float>(randomState & 0xFFFFFFu) / 16777215.0f;
        const float p = static_cast<float>(period);
        period =
            std::max<std::int32_t>(1, period + static_cast<std::int32_t>(std::lroundf((u - 0.5f) * 2.0f * jitter * p)));
    }
    return heldValue;
}

Redux::Redux()
{
    // Usable before the first prepare, at 44.1 kHz.
    for (auto* f : {&preFilterL, &preFilterR, &postFilterL, &postFilterR})
    {
        f->setMode(StateVariableFilter::lowpass);
        f->prepare(sampleRate);
    }
    for (auto* hold : {&holdL, &holdR})
        hold->period = hold->nominalPeriod();
}

void Redux::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    for (const auto& spec : reduxTable)
    {
        const auto id = makeParameterId(prefix, spec.suffix);
        if (spec.kind == ReduxKind::toggle)
            layout.add(makeBool(id, spec.name, spec.defaultValue > 0.5f));
        else
            layout.add(makeFloat(id, spec.name,
                                 juce::NormalisableRange<float>(spec.start, spec.end, spec.interval, spec.skew),
                                 spec.defaultValue));
    }
}

void Redux::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    std::atomic<float>** const targets[] = {&rateParam, &jitterParam, &preOnParam,   &postOnParam, &postOctParam,
                                            &bitsParam, &shapeParam,  &dcShiftParam, &dryWetParam};
    for (size_t i = 0; i < std::size(targets); ++i)
        *targets[i] = bindRaw(tree, prefix, reduxTable[i].suffix);
}

void Redux::updateParameters()
{
    // The hold rate may go below the parameter's range (down to 1 Hz) but never above the sample rate.
    float rate = reduxTable[rateIndex].unbound;
    if (rateParam != nullptr)
    {
        const float v = rateParam->load(std::memory_order_relaxed);
        rate = !std::isfinite(v) ? reduxTable[rateIndex].unbound
               : v < 1.0f        ? 1.0f
                                 : std::min(v, static_cast<float>(sampleRate));
    }

    const float jitter = readReduxLimited(jitterParam, jitterIndex) * 0.01f;
    holdL.setRate(rate, jitter);
    holdR.setRate(rate, jitter);

    preOn = readReduxSwitch(preOnParam, preOnIndex);
    postOn = readReduxSwitch(postOnParam, postOnIndex);

    // A filter that is switched off keeps its last settings and state.
    if (preOn)
    {
        const float hz = filterFrequency(rate * 0.4f, sampleRate);
        preFilterL.setCutoffAndQ(hz, filterQ);
        preFilterR.setCutoffAndQ(hz, filterQ);
    }
    if (postOn)
    {
        const float octave = readReduxLimited(postOctParam, postOctIndex);
        const float hz = filterFrequency(
            octaveCache.get(octave, [](float o) { return std::pow(2.0f, o); }) * (rate * 0.5f), sampleRate);
        postFilterL.setCutoffAndQ(hz, filterQ);
        postFilterR.setCutoffAndQ(hz, filterQ);
    }

    bits = static_cast<std::int32_t>(std::round(readReduxLimited(bitsParam, bitsIndex)));
    shape = readReduxLimited(shapeParam, shapeIndex) * 0.01f;
    mu = shape * 255.0f + 1.0f;
    logRange = logRangeCache.get(mu + 1.0f, [](float m) { return std::log(m); });
    levels = levelsCache.get(static_cast<float>(bits), [](float b) { return std::pow(2.0f, b); }) - 1.0f;
    dcShift = readReduxSwitch(dcShiftParam, dcShiftIndex);
    offset = dcShift ? 1.0f / levels : 0.0f;

    compat::setTargetValue(mixRamp, readReduxLimited(dryWetParam, reduxDryWetIndex) * 0.01f);
    updateCompander();
}

void Redux::updateCompander() noexcept
{
    if (bits == companderBits && shape == companderShape)
        return;
    companderBits = bits;
    companderShape = shape;
    companderSteps = 0;
    thresholdCount = 0;

    const float r = levels * 0.5f;
    const int largest = static_cast<int>(std::round(r)); // |round(c r)| for |c| <= 1
    if (!(shape > 0.0f) || largest + 1 > tabledSteps)
        return;
    // The same expressions as quantise(), so the table holds exactly its numbers.
    const float mu = shape * 255.0f + 1.0f;
    const float logRange = std::log(mu + 1.0f);
    for (int k = 0; k <= largest; ++k)
        companded[k] = (std::exp(std::abs(static_cast<float>(k) / r) * logRange) - 1.0f) / mu;
    companderSteps = largest + 1;
    updateThresholds(largest);
}

void Redux::updateThresholds(int largest) noexcept
{
    if (largest < 1 || largest > thresholdLimit)
        return;

    // The step of a magnitude a as quantise() finds it (a sign of +1 changes nothing). Each operation rounds
    // monotonically, so the step never falls as a grows and each step begins at one float: found by bisecting the
    // bit patterns of 0 .. 1, which order like the numbers, around a first guess.
    const float r = levels * 0.5f;
    const auto stepOf = [this, r](std::uint32_t bits) noexcept
    { return roundHalfAway(std::log(floatOfBits(bits) * mu + 1.0f) / logRange * r); };
    const std::uint32_t one = bitsOfFloat(1.0f);
    const float top = stepOf(one);

    for (int j = 1; j <= largest; ++j)
    {
        const float step = static_cast<float>(j);
        if (!(top >= step))
        {
            thresholds[j - 1] = std::numeric_limits<float>::infinity();
            continue;
        }
        const double guess = (std::exp((j - 0.5) / r * static_cast<double>(logRange)) - 1.0) / mu;
        const std::uint32_t g = bitsOfFloat(static_cast<float>(juce::jlimit(0.0, 1.0, guess)));
        // stepOf(lo) < step <= stepOf(hi) throughout; 0 is at step 0.
        std::uint32_t lo = g > 64u ? g - 64u : 0u, hi = std::min(g + 64u, one);
        if (!(lo == 0u || stepOf(lo) < step) || !(stepOf(hi) >= step))
            lo = 0u, hi = one;
        while (hi - lo > 1u)
        {
            const std::uint32_t mid = lo + (hi - lo) / 2u;
            (stepOf(mid) >= step ? hi : lo) = mid;
        }
        thresholds[j - 1] = floatOfBits(hi);
    }
    thresholdCount = (largest + 3) / 4 * 4;
    for (int j = largest; j < thresholdCount; ++j)
        thresholds[j] = std::numeric_limits<float>::infinity();
}

float Redux::quantise(float x) const noexcept
{
    const float m = juce::jlimit(-1.0f, 1.0f, x + offset);
    const float r = levels * 0.5f;

    float t;
    if (shape <= 0.0f)
    {
        t = roundHalfAway(m * r) / r;
    }
    else
    {
        // Companded (mu-law-like): finer steps near zero, coarser towards full scale.
        const float sign = m < 0.0f ? -1.0f : 1.0f;
        const float c = sign * std::log(std::abs(m) * mu + 1.0f) / logRange;
        const float k = roundHalfAway(c * r);
        const float size = std::abs(k);
        if (size < static_cast<float>(companderSteps))    // false for a NaN
            t = sign * companded[static_cast<int>(size)]; // (-v) / mu is -(v / mu): the sign can go on last
        else
            t = sign * (std::exp(std::abs(k / r) * logRange) - 1.0f) / mu;
    }
    return t - offset;
}

void Redux::quantiseBlock(const float* in, float* out, int count) const noexcept
{
    int n = 0;
    if (thresholdCount > 0 && shape > 0.0f)
    {
        const Float4 lowest(-1.0f), highest(1.0f), zero(0.0f), shift(offset), unit(1.0f);
        for (; n + 4 <= count; n += 4)
        {
            const Float4 v = Float4::load(in + n) + shift;
            const Float4 m = Float4::select(v < lowest, lowest, Float4::select(highest < v, highest, v));
            const Float4 a = Float4::abs(m);
            if (Float4::any(Float4::select(a <= highest, zero, lowest))) // a value that is not a number
            {
                for (int i = 0; i < 4; ++i)
                    out[n + i] = quantise(in[n + i]);
                continue;
            }
            // The step is the number of step beginnings at or below the magnitude (whole numbers: any order of
            // the sums gives the same).
            Float4 k0(0.0f), k1(0.0f), k2(0.0f), k3(0.0f);
            for (int j = 0; j < thresholdCount; j += 4)
            {
                k0 = k0 + (unit & (a >= Float4(thresholds[j])));
                k1 = k1 + (unit & (a >= Float4(thresholds[j + 1])));
                k2 = k2 + (unit & (a >= Float4(thresholds[j + 2])));
                k3 = k3 + (unit & (a >= Float4(thresholds[j + 3])));
            }
            alignas(16) float steps[4], signs[4];
            ((k0 + k1) + (k2 + k3)).store(steps);
            Float4::select(m < zero, lowest, highest).store(signs);
            for (int i = 0; i < 4; ++i)
                out[n + i] = signs[i] * companded[static_cast<int>(steps[i])] - offset;
        }
    }
    else if (shape <= 0.0f)
    {
        // The linear scale: roundHalfAway in lanes (|m r| stays far below 2^23, so the whole part is the truncation).
        const Float4 lowest(-1.0f), highest(1.0f), zero(0.0f), shift(offset), half(0.5f), unit(1.0f);
        const Float4 r(levels * 0.5f), signBit(-0.0f);
        for (; n + 4 <= count; n += 4)
        {
            const Float4 v = Float4::load(in + n) + shift;
            const Float4 m = Float4::select(v < lowest, lowest, Float4::select(highest < v, highest, v));
            const Float4 scaled = m * r;
            if (Float4::any(Float4::select(Float4::abs(scaled) < Float4(8388608.0f), zero, lowest)))
            {
                for (int i = 0; i < 4; ++i)
                    out[n + i] = quantise(in[n + i]);
                continue;
            }
            // The whole part towards zero (its zero's sign is of no account below).
            const Float4 t = Float4::select(scaled < zero, -Float4::floor(-scaled), Float4::floor(scaled));
            const Float4 size = Float4::abs(t) + (unit & (Float4::abs(scaled - t) >= half));
            ((size | (signBit & scaled)) / r - shift).store(out + n);
        }
    }
    // Elsewhere a repeated input repeats its result.
    float lastIn = std::numeric_limits<float>::quiet_NaN(), lastOut = 0.0f;
    for (; n < count; ++n)
    {
        if (!(in[n] == lastIn))
        {
            lastIn = in[n];
            lastOut = quantise(lastIn);
        }
        out[n] = lastOut;
    }
}

void Redux::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;

    for (auto* f : {&preFilterL, &preFilterR, &postFilterL, &postFilterR})
    {
        f->prepare(sampleRate);
        f->setMode(StateVariableFilter::lowpass);
    }

    holdL.randomState = leftSeed;
    holdR.randomState = rightSeed;
    for (auto* hold : {&holdL, &holdR})
    {
        hold->heldValue = 0.0f;
        hold->counter = 0;
        hold->sampleRate = static_cast<float>(sampleRate);
        hold->period = hold->nominalPeriod();
    }

    mixRamp.reset(static_cast<int>(std::min(std::floor(0.02 * sampleRate), 1.0e7)));

    reset();
}

void Redux::reset()
{
    // The jitter sequences run on; only prepare reseeds them.
    for (auto* f : {&preFilterL, &preFilterR, &postFilterL, &postFilterR})
        f->reset();
    for (auto* hold : {&holdL, &holdR})
    {
        hold->heldValue = 0.0f;
        hold->counter = 0;
    }
}

void Redux::process(juce::AudioBuffer<float>& buffer)
{
    updateParameters();

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    processSamples(buffer.getWritePointer(0), numChannels > 1 ? buffer.getWritePointer(1) : nullptr, numSamples);
    recoverFromNonFinite();
}

void Redux::processSamples(float* left, float* right, int numSamples) noexcept
{
    float lastMix = mixRamp.getCurrentValue();
    float wetGain = wetGainCache.get(lastMix * halfPi, [](float a) { return std::sin(a); });
    float dryGain = dryGainCache.get(lastMix * halfPi, [](float a) { return std::cos(a); });

    const std::int32_t nominalL = holdL.nominalPeriod(), nominalR = holdR.nominalPeriod();
    // A piece at a time, pass by pass: the filters and holds step through the piece, the held values are quantised
    // together, then the mix follows sample by sample.
    const auto held = [this](float x, StateVariableFilter& pre, SampleHold& hold, std::int32_t nominal,
                             StateVariableFilter& post) noexcept
    {
        const float h = holdStep(hold, preOn ? pre.processSample(x) : x, nominal);
        return postOn ? post.processSample(h) : h;
    };

    constexpr int piece = 128;
    alignas(16) float heldL[piece], heldR[piece], quantisedL[piece], quantisedR[piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const int count = std::min(piece, numSamples - start);
        float* const outL = left + start;
        float* const outR = right != nullptr ? right + start : nullptr;

        // The channels' steps side by side: their filters' recursions overlap.
        if (outR != nullptr)
            for (int n = 0; n < count; ++n)
            {
                heldL[n] = held(outL[n], preFilterL, holdL, nominalL, postFilterL);
                heldR[n] = held(outR[n], preFilterR, holdR, nominalR, postFilterR);
            }
        else
            for (int n = 0; n < count; ++n)
                heldL[n] = held(outL[n], preFilterL, holdL, nominalL, postFilterL);
        quantiseBlock(heldL, quantisedL, count);
        if (outR != nullptr)
            quantiseBlock(heldR, quantisedR, count);

        for (int n = 0; n < count; ++n)
        {
            const float mix = mixRamp.getNextValue();
            if (mix != lastMix)
            {
                lastMix = mix;
                wetGain = std::sin(mix * halfPi);
                dryGain = std::cos(mix * halfPi);
            }

            outL[n] = quantisedL[n] * wetGain + outL[n] * dryGain;
            if (outR != nullptr)
                outR[n] = quantisedR[n] * wetGain + outR[n] * dryGain;
        }
    }
}

void Redux::recoverFromNonFinite() noexcept
{
    // A non-finite input sample would otherwise stay in the filters (and the held value) for good.
    float sum = holdL.heldValue + holdR.heldValue;
    for (const auto* f : {&preFilterL, &preFilterR, &postFilterL, &postFilterR})
        sum += f->ic1eq + f->ic2eq;
    if (!std::isfinite(sum))
        reset();
}
} // namespace cmz::dsp
