#pragma once

#include "dsp/filters/FilterFrequency.h"
#include "dsp/filters/SvfMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace cmz::dsp
{
// One channel of a second-order trapezoidal (topology-preserving) state-variable filter with ten
// response modes. Every change of cutoff, Q or gain glides linearly over smoothingSeconds; while
// nothing glides, processBlock runs a loop specialised for the mode with fixed coefficients.
//
// A plain record: owners may write mode, cutoffHz, q, gainFactor and prewarpedG directly and then
// call updateCoefficients(), which is what the setters do.
class StateVariableFilter
{
public:
    enum Mode : int
    {
        lowpass = svf::lowpass,
        highpass = svf::highpass,
        bandpass = svf::bandpass,
        bandpassNormalised = svf::bandpassNormalised, // unity gain at the centre
        notch = svf::notch,
        peak = svf::peak,
        allpass = svf::allpass,
        lowShelf = svf::lowShelf,
        highShelf = svf::highShelf,
        bell = svf::bell
    };

    // Stores the rate (44100 when unusable), sizes the ramps, computes the coefficients for the
    // current settings and takes them at once. The integrator states are kept.
    void prepare(double newSampleRate) noexcept;

    // A value outside the ten modes is stored too and passes the signal through unchanged.
    void setMode(int newMode) noexcept;

    // The frequency is clamped to 10 Hz .. 0.49 x the rate; values already in force start no ramp.
    void setCutoffAndQ(float hz, float newQ) noexcept;

    // Gain of the shelf and bell modes; the plateau or centre gain is this many dB.
    void setGainDecibels(float decibels) noexcept;

    // Gives the ramps new targets from mode, q, gainFactor and prewarpedG.
    void updateCoefficients() noexcept;

    // Ends every ramp at its target and takes the step coefficients and weights from the targets,
    // as prepare does. Owners that set smoothingSeconds to 0 call it after each change.
    void snapToTargets() noexcept;

    bool isRamping() const noexcept { return gRamp.isSmoothing() || kRamp.isSmoothing() || gainRamp.isSmoothing(); }

    float processSample(float x) noexcept
    {
        if (isRamping())
            advanceRamps();
        const svf::Taps t = svf::tick(x, ic1eq, ic2eq, a1, a2, a3);
        return svf::output(mode, x, t, kNow, mix);
    }

    // In place; bit for bit the same as calling processSample on every sample.
    void processBlock(float* samples, int numSamples) noexcept;

    // Clears the two integrator states; settings, ramps and coefficients stay.
    void reset() noexcept
    {
        ic1eq = 0.0f;
        ic2eq = 0.0f;
    }

    double sampleRate = 44100.0;
    double smoothingSeconds = 0.005;
    int mode = lowpass;
    float cutoffHz = 1000.0f;
    float q = 0.70710677f;
    float gainFactor = 1.0f;
    float prewarpedG = 0.0f;
    float g = 0.0f; // target of gRamp
    float k = 1.0f; // target of kRamp
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gRamp, kRamp, gainRamp;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float kNow = 1.0f;
    svf::MixWeights mix;
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;

private:
    void advanceRamps() noexcept;
    void updateMix(float kValue, float aValue) noexcept;

    template <int M> void runFixed(float* samples, int numSamples) noexcept;

    float minimumG = prewarpFilterFrequency(minimumFilterHz, 44100.0);

    // The last cutoff and gain handed in, with what they came to: owners set them every block, mostly unchanged,
    // and a repeat costs no tangent or power. The same inputs give the same numbers, so the reuse is exact.
    float lastPrewarpHz = std::numeric_limits<float>::quiet_NaN();
    double lastPrewarpRate = 0.0;
    float lastPrewarpG = 0.0f;
    float lastGainDecibels = std::numeric_limits<float>::quiet_NaN();
    float lastGainFactor = 1.0f;

    // What updateCoefficients last worked from, compared by bits.
    struct CoefficientInputs
    {
        float q, gainFactor, prewarpedG, minimumG;
        int mode;
    };
    CoefficientInputs lastInputs{};
    bool lastInputsHeld = false;
};
} // namespace cmz::dsp
