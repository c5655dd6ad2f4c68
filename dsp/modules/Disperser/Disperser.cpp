/*
 * Runs each channel through a cascade of allpass filter stages tuned from notches, centre and
 * spread, sweeps the centre with an envelope of the input, and blends the result with the dry
 * signal under ramped dry/wet and output gains. prepare sets the stages up and designs them once.
 * Each process call re-reads parameters and overrides, and updateLayout rebuilds the layout only
 * when an input moved. Then, per chunk, the envelope is followed and designStages retunes only if
 * the swept centre moved. The centred layout spaces stages by octaves around the centre; the
 * ranged layout fills a band up to the centre, lets Q rise above a pivot and adds optional extra
 * stages.
 */
#include "dsp/modules/Disperser/Disperser.h"

#include "dsp/filters/AllpassCascade.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/JuceCompat.h"
#include "dsp/parameters/ParameterMakers.h"

#include <algorithm>
#include <cmath>

namespace cmz::dsp
{
namespace
{
// The envelope and the stage design update once per chunk this long, and process's wet scratch
// arrays have this size.
constexpr int controlChunk = AllpassCascade::maxSamples;

// Spread (0..1) to a factor on the octave spacing of the centred layout.
constexpr std::array<float, 15> spacingSpread{0.0f, 0.069f, 0.138f, 0.207f, 0.276f, 0.345f, 0.414f, 0.483f,
                                              0.5f, 0.552f, 0.621f, 0.69f,  0.759f, 0.828f, 1.0f};
constexpr std::array<float, 15> spacingFactor{0.1f, 0.073f, 0.055f, 0.109f, 0.177f, 0.228f, 0.344f, 0.796f,
                                              1.0f, 1.386f, 1.871f, 2.344f, 2.773f, 3.29f,  4.5f};

// Spread (0..1) to a factor on the stage Q of the centred layout.
constexpr std::array<float, 9> qSpread{0.0f, 0.1f, 0.21f, 0.31f, 0.41f, 0.5f, 0.66f, 0.8f, 1.0f};
// Here the factor falls as spread grows, so a wider spread lowers the Q; e.g. spread 0.3 lies
// between 0.21 and 0.31 (t = 0.9), giving 2.24 + (1.85 − 2.24) × 0.9 ≈ 1.89.
constexpr std::array<float, 9> qFactor{2.8f, 2.6f, 2.24f, 1.85f, 1.43f, 1.0f, 0.57f, 0.35f, 0.25f};

template <size_t N> float interpolate(const std::array<float, N>& xs, const std::array<float, N>& ys, float s) noexcept
{
    for (size_t i = 1; i < N; ++i)
    {
        if (xs[i] >= s)
        {
            const float t = (s - xs[i - 1]) / std::max(xs[i] - xs[i - 1], 0.000001f);
            return ys[i - 1] + (ys[i] - ys[i - 1]) * t;
        }
    }
    return ys[N - 1];
}

float finiteOr(float v, float fallback) noexcept
{
    return std::isfinite(v) ? v : fallback;
}

// A bound value clamped to its parameter's range, or the fallback while unbound (or not a number).
float readParam(const std::atomic<float>* p, float fallback, float lo, float hi) noexcept
{
    const float v = readOr(p, fallback);
    // A NaN falls back, while an infinite value is clamped to lo or hi by jlimit.
    return std::isnan(v) ? fallback : juce::jlimit(lo, hi, v);
}

bool moved(float now, float before, float tolerance) noexcept
{
    // Written as a negated less-than so a NaN on either side counts as moved.
    return !(std::abs(now - before) < tolerance);
}
} // namespace

void Disperser::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    // These ids, built from prefix, are the ones bindParameters looks up with the same prefix.
    layout.add(makeInt(makeParameterId(prefix, "notches"), "Notches", 1, maxNotches, 4));
    layout.add(makeFloat(makeParameterId(prefix, "center"), "Disp. Freq.", {70.0f, 18500.0f, 0.1f, 0.28f}, 1000.0f));
    layout.add(makeFloat(makeParameterId(prefix, "spread"), "Spread", {0.0f, 100.0f, 0.1f, 1.0f}, 30.0f));
    layout.add(makeFloat(makeParameterId(prefix, "dryWet"), "Dry/Wet", {0.0f, 100.0f, 0.1f, 1.0f}, 100.0f));
    layout.add(makeFloat(makeParameterId(prefix, "output"), "Output", {-12.0f, 12.0f, 0.01f, 1.0f}, 0.0f));
}

void Disperser::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    notchesParam = bindRaw(tree, prefix, "notches");
    centerParam = bindRaw(tree, prefix, "center");
    spreadParam = bindRaw(tree, prefix, "spread");
    dryWetParam = bindRaw(tree, prefix, "dryWet");
    outputParam = bindRaw(tree, prefix, "output");
}

void Disperser::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = usableSampleRate(spec.sampleRate);

    for (auto& stage : stages)
    {
        stage.setMode(StereoStateVariableFilter::Mode::allpass);
        stage.prepare(sampleRate);
    }

    wetRamp.reset(sampleRate, 0.02);
    outputRamp.reset(sampleRate, 0.02);

    // These are the same 6 ms and 200 ms defaults that updateEnvelopeTimes falls back to; e.g. at
    // 48 kHz the attack factor is exp(−1 / 288) ≈ 0.9965.
    attackCoefficient = static_cast<float>(std::exp(-1.0 / (0.006 * sampleRate)));
    releaseCoefficient = static_cast<float>(std::exp(-1.0 / (0.2 * sampleRate)));
    // The coefficients above belong to the default times; make the next block recompute them at this rate
    // from whatever times the owner has set.
    appliedAttackMs = -1.0f;
    appliedReleaseMs = -1.0f;
    envelope = 0.0f;

    // The -1 values make updateLayout see a change and rebuild, and designedCenter -1 forces
    // designStages to retune. The layout must come first, since the design uses its stage counts,
    // spacing and Q.
    applied.notches = applied.center = applied.spread = -1.0f;
    designedCenter = -1.0f;
    updateLayout();
    designStages(readCenter());

    // Start from the designed stages rather than gliding to them from the filters' defaults.
    for (auto& stage : stages)
        stage.snapToTargets();
}

void Disperser::reset()
{
    // Clears only filter state; the layout, envelope and ramps carry on.
    for (auto& stage : stages)
        stage.reset();
}

void Disperser::resetAsPrepared() noexcept
{
    // A stage that a design leaves alone (an extra stage while the Q does not rise) keeps the tuning of whatever
    // design set it last, so the last audio's envelope would still decide it: back to a new stage's tuning
    // first. Then preparing again at the same rate, which touches no heap memory, gives the rest.
    const StereoStateVariableFilter fresh;
    for (auto& stage : stages)
        stage.setCutoffAndQ(fresh.cutoffHz, fresh.q);
    // Only the rate is read from this spec; block size 0 and two channels are placeholders.
    prepare(juce::dsp::ProcessSpec{sampleRate, 0, 2});
    reset();
}

float Disperser::readCenter() const noexcept
{
    // A finite override at or above zero wins unclamped; a negative one hands control back to the
    // parameter.
    if (centerOverride >= 0.0f && std::isfinite(centerOverride))
        return centerOverride;
    return readParam(centerParam, 1000.0f, 70.0f, 18500.0f);
}

Disperser::LayoutInputs Disperser::readLayoutInputs(int& roundedNotches) const noexcept
{
    // The override is capped at maxNotches and keeps its fraction. roundedNotches feeds the
    // centred layout (2.6 rounds to 3, 0 rises to 1), while in.notches keeps 2.6 for the ranged
    // layout's fractional stage.
    const float notchValue = notchesOverride >= 0.0f
                                 ? std::min(notchesOverride, static_cast<float>(maxNotches))
                                 : readParam(notchesParam, 4.0f, 1.0f, static_cast<float>(maxNotches));
    roundedNotches = juce::jlimit(1, maxNotches, static_cast<int>(notchValue + 0.5f));

    LayoutInputs in;
    in.notches = juce::jlimit(0.0f, static_cast<float>(maxNotches), notchValue);
    in.center = readCenter();
    const float spreadPercent =
        spreadOverride >= 0.0f ? finiteOr(spreadOverride, 30.0f) : readParam(spreadParam, 30.0f, 0.0f, 100.0f);
    in.spread = juce::jlimit(0.0f, 1.0f, spreadPercent * 0.01f);
    in.spacingScale = finiteOr(spacingScale, 1.0f);
    in.qScale = finiteOr(qScale, 1.0f);
    in.rangeLowHz = finiteOr(rangeLowHz, 0.0f);
    in.rangeQ = finiteOr(rangeQ, 0.0f);
    in.topQ = finiteOr(topQ, 0.0f);
    in.pivotHz = finiteOr(pivotHz, 500.0f);
    in.qCurve = finiteOr(qCurve, 2.0f);
    in.extraStages = finiteOr(extraStages, 0.0f);
    return in;
}

void Disperser::updateLayout() noexcept
{
    int rounded = 1;
    const LayoutInputs in = readLayoutInputs(rounded);

    constexpr float fine = 0.0001f, hertz = 0.01f;
    // Counts and shapes compare within 0.0001 and frequencies within 0.01 Hz; smaller moves leave
    // the layout and its design untouched.
    const bool changed = moved(in.notches, applied.notches, fine) || moved(in.spread, applied.spread, fine) ||
                         moved(in.spacingScale, applied.spacingScale, fine) || moved(in.qScale, applied.qScale, fine) ||
                         moved(in.rangeQ, applied.rangeQ, fine) || moved(in.topQ, applied.topQ, fine) ||
                         moved(in.qCurve, applied.qCurve, fine) || moved(in.extraStages, applied.extraStages, fine) ||
                         moved(in.center, applied.center, hertz) || moved(in.rangeLowHz, applied.rangeLowHz, hertz) ||
                         moved(in.pivotHz, applied.pivotHz, hertz);
    if (!changed)
        return;

    const int previousActive = activeStages;
    // The ranged layout is used only when both a low edge and a Q above zero are set.
    rangedLayout = in.rangeLowHz > 0.0f && in.rangeQ > 0.0f;

    if (rangedLayout)
    {
        // Extras always leave room for one stage. Whole extras count first, a fractional extra
        // takes one more slot, and main stages get what is left; e.g. e = 2.5 gives two whole
        // extras, fraction 0.5, three slots.
        const float e = juce::jlimit(0.0f, static_cast<float>(maxStages - 1), in.extraStages);
        extraStageCount = static_cast<int>(std::floor(e));
        extraFraction = e - static_cast<float>(extraStageCount);
        const bool fractionalExtra = extraFraction > 0.0001f;
        const int extraSlots = extraStageCount + (fractionalExtra ? 1 : 0);
        const int room = maxStages - extraSlots;

        const float m = juce::jlimit(0.0f, static_cast<float>(room), in.notches);
        mainStages = std::min(static_cast<int>(std::floor(m)), room);
        mainFraction = m - std::floor(m);
        // A fractional main stage gets a slot only if one is free; its fraction still stretches
        // the spacing in designRanged either way.
        const bool fractionalMain = mainFraction > 0.0001f && mainStages + extraSlots < maxStages;

        // Cascade order: whole main stages, the fractional main stage, whole extras, then the
        // fractional extra; -1 marks an absent one.
        fractionalMainIndex = fractionalMain ? mainStages : -1;
        fractionalExtraIndex = fractionalExtra ? mainStages + (fractionalMain ? 1 : 0) + extraStageCount : -1;
        activeStages = mainStages + (fractionalMain ? 1 : 0) + extraSlots;
        extraClamped = e;
        // Each extra's place runs from 0 at the pivot to 1 at hi as (j / (e − 1))^0.6, leaning
        // upward; e = 2.5 gives 0, 0.78 and 1, the last entry serving the fractional extra. With e
        // at most 1, every place is 1.
        const float d = std::max(extraClamped - 1.0f, 1.0f);
        for (int j = 0; j <= extraStageCount; ++j)
        {
            const float t = extraClamped > 1.0f ? juce::jlimit(0.0f, 1.0f, static_cast<float>(j) / d) : 1.0f;
            extraShape[static_cast<size_t>(j)] = std::pow(t, 0.6f);
        }
    }
    else
    {
        mainStages = rounded;
        activeStages = rounded;
        extraStageCount = 0;
        mainFraction = extraFraction = extraClamped = 0.0f;
        fractionalMainIndex = fractionalExtraIndex = -1;
    }

    // Stages that join the cascade start from silence; those that leave keep their state.
    for (int i = previousActive; i < activeStages; ++i)
        stages[static_cast<size_t>(i)].reset();

    // The octave gap shrinks as stages are added; e.g. 4 notches at spread 0.3 give 0.195 × (2.096
    // / 3 + 0.016) ≈ 0.139 octaves.
    const float nMinusOne = static_cast<float>(rounded - 1);
    octaveSpacing = interpolate(spacingSpread, spacingFactor, in.spread) *
                    (2.096f / std::max(1.0f, nMinusOne) + 0.016f) * in.spacingScale;
    // With the same inputs, the centred Q is 1.89 × (3 × 0.09 + 0.5) ≈ 1.45; both layouts floor it
    // at 0.2.
    baseQ = rangedLayout
                ? std::max(in.rangeQ, 0.2f)
                : std::max(interpolate(qSpread, qFactor, in.spread) * (nMinusOne * 0.09f + 0.5f) * in.qScale, 0.2f);

    applied = in;
    // Forces the new layout to be designed even when the centre has not moved.
    designedCenter = -1.0f;
}

void Disperser::designStages(float centerHz) noexcept
{
    if (std::abs(centerHz - designedCenter) < 0.01f)
        return;

    // Just below Nyquist, e.g. 23520 Hz at 48 kHz; both designs also floor stages at 10 Hz.
    const float top = 0.49f * static_cast<float>(sampleRate);
    if (rangedLayout)
        designRanged(centerHz, top);
    else
        designCentred(centerHz, top);
    designedCenter = centerHz;
}

void Disperser::designCentred(float centerHz, float top) noexcept
{
    // Stages sit symmetrically in log frequency, all with baseQ; 4 stages 0.139 octaves apart
    // around 1000 Hz land near 865, 953, 1049 and 1156 Hz.
    const float middle = static_cast<float>(activeStages - 1) * 0.5f;
    for (int i = 0; i < activeStages; ++i)
    {
        const float f = std::pow(2.0f, (static_cast<float>(i) - middle) * octaveSpacing) * centerHz;
        stages[static_cast<size_t>(i)].setCutoffAndQ(f < 10.0f ? 10.0f : std::min(f, top), baseQ);
    }
}

void Disperser::designRanged(float centerHz, float top) noexcept
{
    auto clampHz = [top](float f) { return f < 10.0f ? 10.0f : std::min(f, top); };

    // The stages fill lo..hi; the centre is the top of the range.
    const float lo = applied.rangeLowHz < 10.0f ? 10.0f : std::min(top, applied.rangeLowHz);
    // A centre less than 5 % above lo holds hi at lo × 1.05, so the range never collapses.
    const float hi = lo * 1.05f > centerHz ? lo * 1.05f : std::min(top, centerHz);

    const float nf = static_cast<float>(mainStages) + mainFraction;
    // Stages step by one ratio that the fraction stretches; e.g. lo 100, hi 1000 and nf 4 give
    // 10^(1/3) ≈ 2.15, so stages sit at 100, 215, 464 and 1000 Hz.
    const float ratio = nf > 1.0f ? std::pow(hi / lo, 1.0f / (nf - 1.0f)) : 1.0f;

    // Above the pivot the Q can rise towards topQ along a power curve in log frequency.
    const float pivot = lo > applied.pivotHz ? lo : std::min(hi, applied.pivotHz);
    const float curve = std::max(applied.qCurve, 0.1f);
    // The 1 % margin also keeps span away from zero wherever qAt divides by it.
    const bool qRises = applied.topQ > 0.0f && hi > 1.01f * pivot;
    const float span = std::log(hi / pivot);
    auto qAt = [&](float c)
    {
        if (!qRises || !(c > pivot))
            return baseQ;
        const float t = juce::jlimit(0.0f, 1.0f, std::log(c / pivot) / span);
        // E.g. pivot 500, hi 2000, stage at 1000 Hz: t = 0.5, and curve 2 takes the Q a quarter of
        // the way from baseQ to topQ.
        return baseQ + (applied.topQ - baseQ) * std::pow(t, curve);
    };

    float c = lo;
    for (int i = 0; i < mainStages; ++i)
    {
        stages[static_cast<size_t>(i)].setCutoffAndQ(c, qAt(c));
        c = clampHz(c * ratio);
    }

    // When nf exceeds 1, the fractional stage sits one step past the last whole stage; as the
    // fraction nears 1, the step shrinks and that point falls to hi.
    if (fractionalMainIndex >= 0)
    {
        // A lone fractional stage glides down from the top to lo as its fraction grows.
        const float f = clampHz(nf > 1.0f ? c : top * std::pow(c / top, mainFraction));
        stages[static_cast<size_t>(fractionalMainIndex)].setCutoffAndQ(f, qAt(f));
    }

    if (!qRises)
        return; // the extra stages keep what they had

    // span is log(hi / pivot); the shape of each extra stage's place comes with the layout.
    auto extraFrequency = [&](int j)
    {
        // Place 0 lands on the pivot and place 1 on hi, in log frequency.
        const float f = pivot * std::exp(extraShape[static_cast<size_t>(j)] * span);
        return std::min(std::max(f, pivot), top);
    };

    const int firstExtra = mainStages + (fractionalMainIndex >= 0 ? 1 : 0);
    for (int j = 0; j < extraStageCount; ++j)
    {
        const float f = extraFrequency(j);
        stages[static_cast<size_t>(firstExtra + j)].setCutoffAndQ(f, qAt(f));
    }

    if (fractionalExtraIndex >= 0)
    {
        // The fractional extra slides from top down to the next extra place as its fraction goes
        // from 0 to 1.
        const float f = clampHz(top * std::pow(extraFrequency(extraStageCount) / top, extraFraction));
        stages[static_cast<size_t>(fractionalExtraIndex)].setCutoffAndQ(f, qAt(f));
    }
}

void Disperser::updateEnvelopeTimes() noexcept
{
    const float attackMs = finiteOr(envAttackMs, 6.0f);
    // A change over 0.01 ms recomputes the factor; attack is floored at 0.1 ms and release at 1 ms
    // so the exponent stays finite.
    if (std::abs(attackMs - appliedAttackMs) > 0.01f)
    {
        attackCoefficient = static_cast<float>(std::exp(-1.0 / (std::max(attackMs, 0.1f) * 0.001 * sampleRate)));
        appliedAttackMs = attackMs;
    }

    const float releaseMs = finiteOr(envReleaseMs, 200.0f);
    if (std::abs(releaseMs - appliedReleaseMs) > 0.01f)
    {
        releaseCoefficient = static_cast<float>(std::exp(-1.0 / (std::max(releaseMs, 1.0f) * 0.001 * sampleRate)));
        appliedReleaseMs = releaseMs;
    }
}

void Disperser::process(juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    // Such a buffer changes no state at all.
    if (buffer.getNumChannels() < 1 || numSamples < 1)
        return;

    updateLayout();

    const float wetPercent =
        dryWetOverride >= 0.0f ? finiteOr(dryWetOverride, 100.0f) : readParam(dryWetParam, 100.0f, 0.0f, 100.0f);
    cmz::compat::setTargetValue(wetRamp, juce::jlimit(0.0f, 1.0f, wetPercent * 0.01f));

    const float outDb =
        outputOverride > -999.0f ? finiteOr(outputOverride, 0.0f) : readParam(outputParam, 0.0f, -12.0f, 12.0f);
    cmz::compat::setTargetValue(outputRamp, outDb <= -100.0f ? 0.0f : std::pow(10.0f, outDb * 0.05f));

    const float center = readCenter();
    const float depth = finiteOr(envDepth, 0.0f);
    updateEnvelopeTimes();

    float* left = buffer.getWritePointer(0);
    // A mono buffer runs on channel 0 only; channels past the second are never touched.
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;

    float wetL[controlChunk], wetR[controlChunk];

    for (int start = 0; start < numSamples; start += controlChunk)
    {
        const int n = std::min(controlChunk, numSamples - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : nullptr;

        // The level is the peak of the two channels' mean magnitude, or of the mono magnitude.
        float level = 0.0f;
        if (r != nullptr)
            for (int i = 0; i < n; ++i)
                level = std::max(level, (std::abs(l[i]) + std::abs(r[i])) * 0.5f);
        else
            for (int i = 0; i < n; ++i)
                level = std::max(level, std::abs(l[i]));

        // One envelope step per chunk, rising with the attack factor and falling with the release
        // factor.
        const float c = level > envelope ? attackCoefficient : releaseCoefficient;
        envelope = level + (envelope - level) * c;
        if (!std::isfinite(envelope))
            envelope = 0.0f; // a broken input must not leave the design stuck

        // The envelope saturates at 0.25, where the centre moves by depth octaves; e.g. depth 1
        // and envelope 0.125 lift 1000 Hz to about 1414 Hz.
        const float designCenter =
            depth == 0.0f ? center : center * std::pow(2.0f, juce::jlimit(0.0f, 1.0f, 4.0f * envelope) * depth);
        designStages(designCenter);

        // Each stage keeps its own state and ramps, so running the chunk stage after stage gives the
        // same numbers as running each sample through the whole cascade.
        std::copy(l, l + n, wetL);
        // The copies keep the dry input in place for the mix below; a null right pointer runs the
        // cascade in mono.
        if (r != nullptr)
            std::copy(r, r + n, wetR);
        AllpassCascade::process(stages.data(), activeStages, wetL, r != nullptr ? wetR : nullptr, n);

        for (int i = 0; i < n; ++i)
        {
            // Both ramps advance once per sample frame, shared by both channels, so left and right
            // stay matched.
            const float w = wetRamp.getNextValue();
            const float g = outputRamp.getNextValue();
            l[i] = (w * wetL[i] + (1.0f - w) * l[i]) * g;
            if (r != nullptr)
                r[i] = (w * wetR[i] + (1.0f - w) * r[i]) * g;
        }
    }
}
} // namespace cmz::dsp
