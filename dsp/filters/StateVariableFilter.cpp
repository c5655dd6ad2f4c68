/*
 * Implements a trapezoidal state-variable filter whose cutoff, damping and gain glide toward new
 * targets. The setters compute targets through updateCoefficients, which hands them to the three
 * ramps. prepare and snapToTargets jump straight to the targets. advanceRamps instead steps them
 * one sample at a time and turns the values into the per-sample weights a1, a2, a3 and the mode's
 * output mix. processBlock runs gliding samples one by one and the rest with the held weights.
 */
#include "dsp/filters/StateVariableFilter.h"

#include "dsp/JuceCompat.h"

#include <algorithm>
#include <cstring>

namespace cmz::dsp
{
void StateVariableFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = usableSampleRate(newSampleRate);
    // All three ramps get the same length, so g, k and gain glide in step.
    const int steps = svf::rampSteps(smoothingSeconds, sampleRate);
    gRamp.reset(steps);
    kRamp.reset(steps);
    gainRamp.reset(steps);
    minimumG = prewarpFilterFrequency(minimumFilterHz, sampleRate);
    prewarpedG = prewarpFilterFrequency(cutoffHz, sampleRate);
    updateCoefficients();
    // A freshly prepared filter starts on its targets instead of gliding from old values.
    snapToTargets();
}

void StateVariableFilter::setMode(int newMode) noexcept
{
    if (newMode == mode)
        return;
    mode = newMode;
    updateCoefficients();
    // The output mix is rebuilt for the new mode from the damping and gain in use right now, not
    // from their targets.
    updateMix(kNow, gainRamp.getCurrentValue());
}

void StateVariableFilter::setCutoffAndQ(float hz, float newQ) noexcept
{
    cutoffHz = hz;
    q = newQ;
    // The tangent is recomputed only when the frequency or the rate differs from the last call.
    if (!(hz == lastPrewarpHz && sampleRate == lastPrewarpRate))
    {
        lastPrewarpG = prewarpFilterFrequency(hz, sampleRate);
        lastPrewarpHz = hz;
        lastPrewarpRate = sampleRate;
    }
    prewarpedG = lastPrewarpG;
    updateCoefficients();
}

void StateVariableFilter::setGainDecibels(float decibels) noexcept
{
    if (!(decibels == lastGainDecibels))
    {
        // This is 10^(dB/40), so 12 dB gives about 1.995. Not-a-number counts as 0 dB, a factor of
        // 1.
        lastGainFactor = std::isnan(decibels) ? 1.0f : std::pow(10.0f, decibels * 0.025f);
        lastGainDecibels = decibels;
    }
    gainFactor = lastGainFactor;
    updateCoefficients();
}

void StateVariableFilter::updateCoefficients() noexcept
{
    // Owners set their filters every block, mostly as they were: the same inputs give the same ramp targets, and
    // only this function sets those, so a repeat changes nothing.
    const CoefficientInputs inputs{q, gainFactor, prewarpedG, minimumG, mode};
    if (lastInputsHeld && std::memcmp(&inputs, &lastInputs, sizeof inputs) == 0)
        return;
    lastInputs = inputs;
    lastInputsHeld = true;

    k = svf::dampingForQ(q);
    const float a = svf::sanitiseGainFactor(gainFactor);
    // prewarpedG may have been written directly; keep it inside the usable range all the same.
    const float pg = std::min(prewarpedG >= minimumG ? prewarpedG : minimumG, svf::maximumPrewarpedG());
    g = svf::shelfCorrection(mode, a) * pg;
    compat::setTargetValue(gRamp, g);
    compat::setTargetValue(kRamp, k);
    compat::setTargetValue(gainRamp, a);
}

void StateVariableFilter::snapToTargets() noexcept
{
    gRamp.setCurrentAndTargetValue(gRamp.getTargetValue());
    kRamp.setCurrentAndTargetValue(kRamp.getTargetValue());
    gainRamp.setCurrentAndTargetValue(gainRamp.getTargetValue());
    const float gNow = gRamp.getTargetValue();
    kNow = kRamp.getTargetValue();
    const svf::StepCoefficients c = svf::stepCoefficients(gNow, kNow);
    a1 = c.a1;
    a2 = c.a2;
    a3 = c.a3;
    updateMix(kNow, gainRamp.getTargetValue());
}

void StateVariableFilter::advanceRamps() noexcept
{
    const float gNow = gRamp.getNextValue();
    const float kValue = kRamp.getNextValue();
    const float aValue = gainRamp.getNextValue();
    kNow = kValue;
    const svf::StepCoefficients c = svf::stepCoefficients(gNow, kValue);
    a1 = c.a1;
    a2 = c.a2;
    a3 = c.a3;
    updateMix(kValue, aValue);
}

void StateVariableFilter::updateMix(float kValue, float aValue) noexcept
{
    switch (mode)
    {
    case lowShelf:
        svf::updateLowShelfMix(mix.lowShelf, kValue, aValue);
        break;
    case highShelf:
        svf::updateHighShelfMix(mix.highShelf, kValue, aValue);
        break;
    case bell:
        mix.bell = svf::bellMixFor(kValue, aValue);
        break;
    // Other modes have no mix weights to update.
    default:
        break;
    }
}

template <int M> void StateVariableFilter::runFixed(float* samples, int numSamples) noexcept
{
    // States and weights are copied to locals so the loop keeps them in registers. The four-sample
    // unrolling only shortens the loop; each step still depends on the one before.
    float s1 = ic1eq;
    float s2 = ic2eq;
    const float c1 = a1;
    const float c2 = a2;
    const float c3 = a3;
    const float kHeld = kNow;
    const svf::MixWeights w = mix;

    auto step = [&](float x) noexcept { return svf::output<M>(x, svf::tick(x, s1, s2, c1, c2, c3), kHeld, w); };

    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        samples[i] = step(samples[i]);
        samples[i + 1] = step(samples[i + 1]);
        samples[i + 2] = step(samples[i + 2]);
        samples[i + 3] = step(samples[i + 3]);
    }
    for (; i < numSamples; ++i)
        samples[i] = step(samples[i]);

    ic1eq = s1;
    ic2eq = s2;
}

void StateVariableFilter::processBlock(float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;

    int i = 0;
    // A ramp that ends inside the block is finished per sample; the rest runs with fixed coefficients.
    for (; i < numSamples && isRamping(); ++i)
        samples[i] = processSample(samples[i]);

    if (i < numSamples)
        svf::dispatchMode(mode, [&](auto m) { runFixed<decltype(m)::value>(samples + i, numSamples - i); });
}
} // namespace cmz::dsp
