/*
 * Gates the wet buffer by watching a detector buffer with a fast and a slow peak follower, holding
 * open or closed with hysteresis, and easing a dB gain towards 0 or floorDb at an opening or a
 * closing rate. prepare sets the rates and lengths from the sample rate and ends with reset, which
 * clears the followers, the one-second level history and the gain, leaving the gate open. process
 * then runs per sample: detect, decide open or closed, check for a sustained sound, step the gain,
 * apply it to every channel.
 */
#include "plugin/TightGate.h"

#include "dsp/JuceCompat.h"

#include <algorithm>
#include <cmath>

void TightGate::prepare(double newSampleRate) noexcept
{
    const double fs = (newSampleRate > 0.0 && std::isfinite(newSampleRate)) ? newSampleRate : 44100.0;
    sampleRate = static_cast<float>(fs);
    fast.prepare(fs, cmz::dsp::EnvelopeFollower::peak, 0.1f, 50.0f);
    slow.prepare(fs, cmz::dsp::EnvelopeFollower::peak, 0.5f, 8000.0f);
    holdLength = std::max(1, static_cast<int>(fs));         // one second
    stepLength = std::max(1, static_cast<int>(fs / 100.0)); // 10 ms per history entry
    sustainThresholdDb = 3.0f;
    // At 48 kHz that is 72 / 96 = 0.75 dB per sample.
    openingRate = static_cast<float>(72.0 / std::max(0.002 * fs, 1.0)); // 72 dB in 2 ms
    amountRamp.reset(fs, 0.05);
    reset();
}

void TightGate::reset() noexcept
{
    fast.reset();
    slow.reset();
    // Zeroed entries read as 0 dB, well above any real level, so for about a second after reset
    // the sustain check cannot fire.
    history.fill(0.0f);
    newest = 0;
    stepCounter = 0;
    gainDb = 0.0f;
    open = true;
    holdCounter = 0;
    amountRamp.setCurrentAndTargetValue(0.0f);
}

float TightGate::toDb(float level) noexcept
{
    // Zero, negative and tiny levels all read as -120 dB, so log10 never sees a non-positive
    // value.
    return level > 0.0f ? std::max(20.0f * std::log10(level), -120.0f) : -120.0f;
}

void TightGate::process(juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& detector, float amount) noexcept
{
    const int numSamples = wet.getNumSamples();
    const int numChannels = wet.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0 || detector.getNumChannels() <= 0)
        return;

    const float a = amount > 0.0f ? std::min(amount, 1.0f) : 0.0f; // NaN counts as 0
    // The ramp only fades the gate's effect in or out; the amount's size sets just the closing
    // speed below.
    cmz::compat::setTargetValue(amountRamp, a > 0.0f ? 1.0f : 0.0f);
    // For example a = 0.5 gives 0.5^0.45 ≈ 0.73, 50^0.73 ≈ 17.5, so about 140 dB/s, divided by the
    // rate to get dB per sample.
    closingRate = 8.0f * std::pow(50.0f, std::pow(a, 0.45f)) / sampleRate; // 8 dB/s .. 400 dB/s

    const float* d0 = detector.getReadPointer(0);
    // The second detector channel is read only when both buffers have at least two; otherwise
    // channel 0 is used twice.
    const float* d1 = detector.getReadPointer(numChannels >= 2 && detector.getNumChannels() >= 2 ? 1 : 0);
    const int detected = std::min(numSamples, detector.getNumSamples());
    float* const* out = wet.getArrayOfWritePointers();

    constexpr float dbToNeper = 0.11512925f; // ln(10) / 20
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = i < detected ? std::max(std::abs(d0[i]), std::abs(d1[i])) : 0.0f;
        slow.processSample(x);
        fast.processSample(x);
        const float s = toDb(slow.peakState);
        const float f = toDb(fast.peakState);

        // Hysteresis: with s = -20 dB, f = -30 dB lies between -28 and -34, so the gate keeps its
        // state.
        if (f > s - 8.0f)
            open = true;
        else if (f < s - 14.0f)
            open = false;

        if (++stepCounter >= stepLength)
        {
            stepCounter = 0;
            // One entry every stepLength samples; the slot after newest is the oldest, about a
            // second back.
            newest = (newest + 1) % historySize;
            history[size_t(newest)] = f;
        }

        // Closed, but the level has stopped falling for a second: a sustained sound, not a tail.
        if (!open && history[size_t((newest + 1) % historySize)] - f < sustainThresholdDb)
        {
            if (++holdCounter >= holdLength)
            {
                // The slow level drops to -120 dB, so the fast level stays within 8 dB of it and
                // the gate stays open until the slow follower has climbed back.
                slow.peakState = 0.0f;
                open = true;
                holdCounter = 0;
            }
        }
        else
        {
            holdCounter = 0;
        }

        const float targetDb = open ? 0.0f : floorDb;
        const float rate = open ? openingRate : closingRate;
        // The step is clamped to the rate, so gainDb stays between floorDb and 0.
        gainDb += std::clamp(targetDb - gainDb, -rate, rate);

        const float scaledDb = amountRamp.getNextValue() * gainDb;
        const float g = scaledDb > -100.0f ? std::exp(scaledDb * dbToNeper) : 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            out[ch][i] *= g;
    }
}
