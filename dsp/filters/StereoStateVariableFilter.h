#pragma once

#include "dsp/filters/FilterFrequency.h"
#include "dsp/filters/SvfMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace cmz::dsp
{
// Two channels of the state-variable filter sharing one set of coefficients: the same ten modes,
// ramps and arithmetic as StateVariableFilter, with the prewarped coefficient computed from the
// cutoff at every update and the weights of all three gain modes kept current.
class StereoStateVariableFilter
{
public:
    using Mode = svf::Mode;

    void prepare(double newSampleRate) noexcept;
    void setMode(int newMode) noexcept;                // outside the ten modes: pass-through
    void setCutoffAndQ(float hz, float newQ) noexcept; // clamped to 10 Hz .. 0.49 x rate
    void setGainDecibels(float decibels) noexcept;
    void updateCoefficients() noexcept;
    void snapToTargets() noexcept;

    bool isRamping() const noexcept { return gRamp.isSmoothing() || kRamp.isSmoothing() || gainRamp.isSmoothing(); }

    // One sample pair through both channels, in place.
    void processSample(float& left, float& right) noexcept
    {
        if (isRamping())
            advanceRamps();
        const svf::Taps tl = svf::tick(left, ic1eq[0], ic2eq[0], a1, a2, a3);
        const svf::Taps tr = svf::tick(right, ic1eq[1], ic2eq[1], a1, a2, a3);
        left = svf::output(mode, left, tl, kNow, mix);
        right = svf::output(mode, right, tr, kNow, mix);
    }

    // In place. With right == nullptr the left signal feeds both channels and the left output is
    // kept, as for a mono buffer.
    void processBlock(float* left, float* right, int numSamples) noexcept;

    void reset() noexcept
    {
        ic1eq[0] = ic1eq[1] = 0.0f;
        ic2eq[0] = ic2eq[1] = 0.0f;
    }

    double sampleRate = 44100.0;
    double smoothingSeconds = 0.005;
    int mode = svf::lowpass;
    float cutoffHz = 1000.0f;
    float q = 0.70710677f;
    float gainFactor = 1.0f;
    float g = 0.0f;
    float k = 1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gRamp, kRamp, gainRamp;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float kNow = 1.0f;
    svf::MixWeights mix;
    float ic1eq[2]{0.0f, 0.0f}; // left, right
    float ic2eq[2]{0.0f, 0.0f};

private:
    void advanceRamps() noexcept;
    void updateAllMixes(float kValue, float aValue) noexcept;

    template <int M> void runFixed(float* left, float* right, int numSamples) noexcept;
};
} // namespace cmz::dsp
