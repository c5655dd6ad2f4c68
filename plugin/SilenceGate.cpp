/*
 * Gates the whole buffer with one gain shared by all channels, driven by each block's peak. A loud
 * block sets the hold counter back to 0, and a quiet block advances it toward holdLength. Once the
 * counter is full, the gain falls on a 120 ms one-pole; otherwise it rises on a 1 ms one-pole. The
 * gain and the counter carry over between blocks.
 */
#include "plugin/SilenceGate.h"

#include <algorithm>
#include <cmath>

void SilenceGate::prepare(double newSampleRate) noexcept
{
    sampleRate = (newSampleRate > 0.0 && std::isfinite(newSampleRate)) ? newSampleRate : 48000.0;
    const double fs = sampleRate;
    // One-pole coefficients for time constants of 1 ms and 120 ms, counted in samples and floored
    // at one sample so that very low rates still give a finite coefficient.
    attackCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / std::max(0.001 * fs, 1.0)));
    releaseCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / std::max(0.12 * fs, 1.0)));
    // Example: at 48 kHz the hold is 12000 samples.
    holdLength = static_cast<int>(0.25 * fs);
    reset();
}

void SilenceGate::reset() noexcept
{
    gain = 1.0f;
    // Starting with a full counter makes the target 0 until some block rises above the opening
    // level.
    holdCounter = holdLength;
}

void SilenceGate::process(juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = std::max(peak, buffer.getMagnitude(ch, 0, numSamples));

    // The counter advances by the block length and stops at holdLength. With a 12000-sample hold
    // and 512-sample blocks, about 24 quiet blocks close the gate.
    const int quiet = std::min(holdCounter + std::min(numSamples, holdLength), holdLength);
    if (peak > 0.0f)
    {
        const float level = std::max(20.0f * std::log10(peak), -120.0f);
        // A level between -81 and -75 dB leaves the counter where it is, a band that neither opens
        // the gate nor advances the hold.
        if (level > openAboveDb)
            holdCounter = 0;
        else if (level <= closeAtOrBelowDb)
            holdCounter = quiet;
    }
    else
    {
        holdCounter = quiet; // digital silence, or nothing but NaN
    }

    const float target = holdCounter < holdLength ? 1.0f : 0.0f;
    // A fully open gate returns without touching the buffer.
    if (target == 1.0f && gain >= 1.0f)
        return;

    // The coefficient is chosen once per block from the direction the gain has to move.
    const float coefficient = target > gain ? attackCoefficient : releaseCoefficient;
    float* const* channels = buffer.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        gain += (target - gain) * coefficient;
        if (target == 0.0f && gain < 0.00001f)
            gain = 0.0f;
        // The one-pole never quite reaches 1 in single precision; snapping lets the open gate go back
        // to leaving the buffer untouched.
        else if (target == 1.0f && gain > 0.99999f)
            gain = 1.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= gain;
    }
}
