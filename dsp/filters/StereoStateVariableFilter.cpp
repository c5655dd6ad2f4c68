/*
 * Drives two channels of the trapezoidal state-variable filter from one set of ramped
 * coefficients. The setters store the parameters and call updateCoefficients, which hands new
 * targets for g, k and the gain factor to three linear ramps. While any ramp moves, advanceRamps
 * derives the step coefficients and the mode weights anew for every sample; once the ramps settle,
 * processBlock hands the rest of the block to a loop compiled for the mode. prepare sizes the
 * ramps from the rate and snaps to the targets.
 */
#include "dsp/filters/StereoStateVariableFilter.h"

#include "dsp/JuceCompat.h"

#include <algorithm>

namespace cmz::dsp
{
void StereoStateVariableFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = usableSampleRate(newSampleRate);
    // Ramp length follows the rate: the default 0.005 s at 44100 Hz is floor(220.5) = 220 steps.
    const int steps = svf::rampSteps(smoothingSeconds, sampleRate);
    gRamp.reset(steps);
    kRamp.reset(steps);
    gainRamp.reset(steps);
    // New targets come first and the snap second, so the filter starts on coefficients for the
    // current settings instead of the ones it held before prepare.
    updateCoefficients();
    snapToTargets();
}

void StereoStateVariableFilter::setMode(int newMode) noexcept
{
    if (newMode == mode)
        return;
    mode = newMode;
    updateCoefficients();
    // Recomputes the weights from the current k and gain value, so the first sample in the new
    // mode has weights in step with the ramps.
    updateAllMixes(kNow, gainRamp.getCurrentValue());
}

void StereoStateVariableFilter::setCutoffAndQ(float hz, float newQ) noexcept
{
    cutoffHz = hz;
    q = newQ;
    updateCoefficients();
}

void StereoStateVariableFilter::setGainDecibels(float decibels) noexcept
{
    // 0.025 is 1/40, so A = 10^(dB/40) and the shelf plateau A^2 comes to the full dB: +12 dB
    // gives A of about 1.995 and A^2 of about 3.98. Not-a-number means unity.
    gainFactor = std::isnan(decibels) ? 1.0f : std::pow(10.0f, decibels * 0.025f);
    updateCoefficients();
}

void StereoStateVariableFilter::updateCoefficients() noexcept
{
    k = svf::dampingForQ(q);
    const float a = svf::sanitiseGainFactor(gainFactor);
    // The shelves scale g by 1/sqrt(A) or sqrt(A): with A = 4 a low shelf runs at half the
    // prewarped g and a high shelf at twice it.
    g = svf::shelfCorrection(mode, a) * prewarpFilterFrequency(cutoffHz, sampleRate);
    compat::setTargetValue(gRamp, g);
    compat::setTargetValue(kRamp, k);
    compat::setTargetValue(gainRamp, a);
}

void StereoStateVariableFilter::snapToTargets() noexcept
{
    gRamp.setCurrentAndTargetValue(gRamp.getTargetValue());
    kRamp.setCurrentAndTargetValue(kRamp.getTargetValue());
    gainRamp.setCurrentAndTargetValue(gainRamp.getTargetValue());
    // A finished linear ramp sits exactly on its target, so these are the same coefficients and
    // weights the last ramp step would give.
    kNow = kRamp.getTargetValue();
    const svf::StepCoefficients c = svf::stepCoefficients(gRamp.getTargetValue(), kNow);
    a1 = c.a1;
    a2 = c.a2;
    a3 = c.a3;
    updateAllMixes(kNow, gainRamp.getTargetValue());
}

void StereoStateVariableFilter::advanceRamps() noexcept
{
    // Each call moves all three ramps one step; processSample calls it once per sample while any
    // ramp is active.
    const float gNow = gRamp.getNextValue();
    const float kValue = kRamp.getNextValue();
    const float aValue = gainRamp.getNextValue();
    kNow = kValue;
    const svf::StepCoefficients c = svf::stepCoefficients(gNow, kValue);
    a1 = c.a1;
    a2 = c.a2;
    a3 = c.a3;
    updateAllMixes(kValue, aValue);
}

void StereoStateVariableFilter::updateAllMixes(float kValue, float aValue) noexcept
{
    svf::updateLowShelfMix(mix.lowShelf, kValue, aValue);
    svf::updateHighShelfMix(mix.highShelf, kValue, aValue);
    mix.bell = svf::bellMixFor(kValue, aValue);
}

// Both channels' recurrences run side by side; GCC's straight-line vectoriser would pack the four
// states into one register and put shuffles on the critical path, which doubles the cost.
template <int M>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
void StereoStateVariableFilter::runFixed(float* left, float* right, int numSamples) noexcept
{
    // Locals hold the four states and the coefficients for the whole loop and are written back
    // after it.
    float l1 = ic1eq[0], r1 = ic1eq[1], l2 = ic2eq[0], r2 = ic2eq[1];
    const float c1 = a1, c2 = a2, c3 = a3, kHeld = kNow;
    const svf::MixWeights w = mix;

    if (right == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = left[i];
            left[i] = svf::output<M>(x, svf::tick(x, l1, l2, c1, c2, c3), kHeld, w);
            // With no right buffer the right state is still stepped with the left input, as the
            // per-sample path in processBlock does, so both paths leave the same states.
            svf::tick(x, r1, r2, c1, c2, c3);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float xl = left[i];
            const float xr = right[i];
            left[i] = svf::output<M>(xl, svf::tick(xl, l1, l2, c1, c2, c3), kHeld, w);
            right[i] = svf::output<M>(xr, svf::tick(xr, r1, r2, c1, c2, c3), kHeld, w);
        }
    }

    ic1eq[0] = l1;
    ic1eq[1] = r1;
    ic2eq[0] = l2;
    ic2eq[1] = r2;
}

void StereoStateVariableFilter::processBlock(float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    int i = 0;
    // Per-sample steps run only while a ramp is active. With 220 ramp steps left in a 512-sample
    // block, 220 samples go through here and 292 through runFixed.
    for (; i < numSamples && isRamping(); ++i)
    {
        float r = right != nullptr ? right[i] : left[i];
        processSample(left[i], r);
        if (right != nullptr)
            right[i] = r;
    }

    // An unknown mode dispatches to numModes: the samples pass through unchanged while the states
    // still advance.
    if (i < numSamples)
        svf::dispatchMode(
            mode, [&](auto m)
            { runFixed<decltype(m)::value>(left + i, right != nullptr ? right + i : nullptr, numSamples - i); });
}
} // namespace cmz::dsp
