/*
 * Shifts pitch by reading each channel's ring through two taps half a cycle apart. Each tap's
 * delay sweeps from 0 to one window as a phase runs, and each tap is weighted by sin(pi phase), so
 * its jump back to zero delay falls at zero weight. process loads the parameters into ramps once
 * per block. While any ramp moves, the step is rebuilt every sample; otherwise it is built once
 * from the targets.
 */
#include "dsp/Shifter.h"

#include "dsp/FilterFrequency.h"
#include "dsp/JuceCompat.h"
#include "dsp/ParameterMakers.h"

#include <algorithm>
#include <cmath>

namespace cmz::dsp
{
namespace
{
// The fallbacks equal the layout defaults in addParameters.
constexpr float fallbackSpread = 12.0f;
constexpr float fallbackWindowMs = 10.0f;
constexpr float fallbackDryWet = 100.0f;
// The ring holds 0.25 s, more than the 200 ms longest window, which is the farthest a tap reaches
// back.
constexpr double longestWindowSeconds = 0.25;
constexpr double rampSeconds = 0.02;
constexpr float minimumWindowSamples = 8.0f;
constexpr float pi = juce::MathConstants<float>::pi;

// sin(pi x) for 0 <= x < 1, the window of a tap: (1 - 4 z^2) P(z^2) with z = x - 1/2, within 1e-9 of
// the sine, exactly 0 where a tap jumps (x = 0) and exactly 1 half way.
inline float windowSine(float x) noexcept
{
    const float z = x - 0.5f;
    const float w = z * z;
    return (1.0f - 4.0f * w) *
           (1.0f + w * (-0.934802025f + w * (0.319497707f + w * (-0.0571863226f + w * 0.00604187864f))));
}
} // namespace

Shifter::Shifter()
{
    coarseRamp.setCurrentAndTargetValue(0.0f);
    spreadRamp.setCurrentAndTargetValue(0.0f);
    windowRamp.setCurrentAndTargetValue(100.0f);
    mixRamp.setCurrentAndTargetValue(1.0f);
}

void Shifter::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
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
    const auto longest = static_cast<float>(longestWindowSeconds * sampleRate);
    ringL.prepareCubic(sampleRate, longest);
    ringR.prepareCubic(sampleRate, longest);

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
    // The right phase starts half a cycle from the left, so the two channels' taps jump at
    // different moments.
    phiR = 0.5f;
}

Shifter::Step Shifter::computeStep(float coarse, float spread, float windowMs, float mix) const noexcept
{
    // Half the spread in semitones is taken off the left and added to the right: spread 12 gives
    // 0.06 each way, 12 cents between the channels.
    const float s = spread * 0.5f * 0.01f;
    const float ratioL = std::exp2((coarse - s) / 12.0f);
    const float ratioR = std::exp2((coarse + s) / 12.0f);
    Step step;
    // 10 ms at 44100 Hz gives 441 samples. No window is shorter than 8 samples.
    step.windowSamples = std::max(minimumWindowSamples, windowMs * 0.001f * static_cast<float>(sampleRate));
    // Each sample the delay changes by 1 - 1/ratio, so the read point moves 1/ratio samples per
    // sample written. Ratio 2 gives 0.5, which at 441 samples steps the phase by about 0.00113.
    step.incrementL = (1.0f - 1.0f / ratioL) / step.windowSamples;
    step.incrementR = (1.0f - 1.0f / ratioR) / step.windowSamples;
    // Mix 0.5 gives about 0.707 on both gains, and the squares of the two gains always sum to 1.
    step.wetGain = std::sin(mix * pi * 0.5f);
    step.dryGain = std::cos(mix * pi * 0.5f);
    return step;
}

float Shifter::readTap(const CircularBuffer& ring, float delay) noexcept
{
    // At least one sample back: a four-point read any closer would reach past the newest sample
    // into the oldest part of the ring.
    const float d = std::min(ring.maxDelay, std::max(1.0f, delay));
    // Whole and fractional samples apart, so the fraction keeps full precision.
    const int whole = static_cast<int>(d); // delays are at least one sample: truncation is floor
    const float fraction = d - static_cast<float>(whole);
    // Index of the sample just older than the read point, counting writeIndex - 1 as zero delay.
    // For example, d = 3.25 gives whole 3, i = writeIndex - 5, and f = 0.75 towards writeIndex -
    // 4.
    const int i = ring.writeIndex - 1 - whole - (fraction > 0.0f ? 1 : 0);
    const float f = fraction > 0.0f ? 1.0f - fraction : 0.0f;
    const float* s = ring.storage.data();
    // The mask wraps all four neighbours into the ring, including indices below zero.
    const float y0 = s[(i - 1) & ring.mask];
    const float y1 = s[i & ring.mask];
    const float y2 = s[(i + 1) & ring.mask];
    const float y3 = s[(i + 2) & ring.mask];
    // Catmull-Rom cubic in Horner form, with f running from y1 towards y2. At f = 0 it returns y1
    // exactly, so whole-sample delays read the stored sample.
    return (((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) + (1.5f * (y1 - y2) + 0.5f * (y3 - y0)) * f) * f +
            0.5f * (y2 - y0)) *
               f +
           y1;
}

float Shifter::shiftSample(CircularBuffer& ring, float& phase, float increment, float windowSamples, float x) noexcept
{
    ring.write(x);

    float phase2 = phase + 0.5f;
    if (phase2 >= 1.0f)
        phase2 -= 1.0f;

    const float tap2 = readTap(ring, phase2 * windowSamples);
    const float tap1 = readTap(ring, phase * windowSamples);
    // Since sin(pi (x +/- 1/2)) = +/-cos(pi x), the squared weights of the two taps sum to 1 at
    // every phase.
    const float wet = tap1 * windowSine(phase) + tap2 * windowSine(phase2);

    // For every clamped setting the increment's size stays under 1, so one wrap keeps phase in [0,
    // 1). The lowest ratio, about 0.243, gives -3.12 over the 8-sample minimum window, about
    // -0.39.
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
    else if (phase < 0.0f)
        phase += 1.0f;
    return wet;
}

void Shifter::process(juce::AudioBuffer<float>& buffer)
{
    compat::setTargetValue(coarseRamp, juce::jlimit(-24.0f, 24.0f, readOr(coarseParam, 0.0f)));
    compat::setTargetValue(spreadRamp, juce::jlimit(0.0f, 100.0f, readOr(spreadParam, fallbackSpread)));
    compat::setTargetValue(windowRamp, juce::jlimit(1.0f, 200.0f, readOr(windowParam, fallbackWindowMs)));
    compat::setTargetValue(mixRamp, juce::jlimit(0.0f, 100.0f, readOr(dryWetParam, fallbackDryWet)) / 100.0f);

    const int numSamples = buffer.getNumSamples();
    // The targets are set above, so even an empty block moves them.
    if (buffer.getNumChannels() < 1 || numSamples < 1)
        return;

    float* left = buffer.getWritePointer(0);
    // With one channel, only the left ring and phase run; the right ones stay as reset left them.
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr;

    // Checked once per block. While ramping, all four ramps step together on every sample.
    const bool ramping =
        coarseRamp.isSmoothing() || spreadRamp.isSmoothing() || windowRamp.isSmoothing() || mixRamp.isSmoothing();
    Step step = computeStep(coarseRamp.getTargetValue(), spreadRamp.getTargetValue(), windowRamp.getTargetValue(),
                            mixRamp.getTargetValue());

    for (int i = 0; i < numSamples; ++i)
    {
        if (ramping)
            step = computeStep(coarseRamp.getNextValue(), spreadRamp.getNextValue(), windowRamp.getNextValue(),
                               mixRamp.getNextValue());

        const float xL = left[i];
        const float wetL = shiftSample(ringL, phiL, step.incrementL, step.windowSamples, xL);
        left[i] = wetL * step.wetGain + xL * step.dryGain;

        if (right != nullptr)
        {
            const float xR = right[i];
            const float wetR = shiftSample(ringR, phiR, step.incrementR, step.windowSamples, xR);
            right[i] = wetR * step.wetGain + xR * step.dryGain;
        }
    }
}
} // namespace cmz::dsp
