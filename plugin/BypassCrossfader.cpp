/*
 * Runs the per-block switch in two calls that share their state, so finishBlock must follow the
 * beginBlock of the same block. beginBlock decides whether the stage runs and fills dryCopy with
 * the signal the fade blends against. That signal is the input, or for a stage with latency the
 * input delayed through delayRing. While the stage is off, beginBlock writes the delayed input
 * straight to the buffer. finishBlock then ramps the mix one step per sample between dryCopy and
 * the stage output.
 */
#include "plugin/BypassCrossfader.h"

#include "plugin/RingSpans.h"

#include <algorithm>
#include <cmath>

void BypassCrossfader::prepare(double sampleRate, int blockSize, int numChannels, int latencySamples, float fadeMs)
{
    const double fs = (sampleRate > 0.0 && std::isfinite(sampleRate)) ? sampleRate : 44100.0;
    const int block = std::max(blockSize, 1);
    const int channels = std::max(numChannels, 1);
    latency = std::max(latencySamples, 0);

    dryCopy.setSize(channels, block, false, false, true);
    dryCopy.clear();
    // One sample longer than a block plus the latency. For example, block 512 and latency 64 give
    // 577, so a whole block can be written while the read point trails by 64 samples.
    delayRing.setSize(channels, block + latency + 1, false, false, true);
    delayRing.clear();

    reset();

    // For example, 10 ms at 48 kHz gives 480 samples, so step is about 0.00208. A zero or NaN fade
    // gives a step of 1, which jumps in one sample.
    double fadeSamples = static_cast<double>(fadeMs) * 0.001 * fs;
    if (!(fadeSamples >= 1.0)) // also NaN
        fadeSamples = 1.0;
    step = static_cast<float>(1.0 / fadeSamples);
}

void BypassCrossfader::reset() noexcept
{
    dryCopy.clear();
    delayRing.clear();
    writePosition = 0;
    current = 0.0f;
    target = 0.0f;
    fading = false;
    snap = true;
    running = false;
    started = false;
}

bool BypassCrossfader::beginBlock(juce::AudioBuffer<float>& buffer, bool enabled)
{
    target = enabled ? 1.0f : 0.0f;
    // After prepare or reset, the first block takes its state at once.
    if (snap)
    {
        current = target;
        snap = false;
    }

    const int numSamples = buffer.getNumSamples();
    const int n = std::min(dryCopy.getNumChannels(), buffer.getNumChannels());
    if (dryCopy.getNumSamples() < numSamples)
        dryCopy.setSize(dryCopy.getNumChannels(), numSamples, false, false, true);

    // Decided before the stage runs; finishBlock relies on this value.
    fading = current != target;

    // Off only once the mix has reached 0, so a fade-out still runs the stage to its end.
    const bool off = !enabled && current <= 0.0f;
    if (off)
    {
        running = false;
        started = false;
    }
    else
    {
        started = !running;
        running = true;
    }

    if (latency > 0)
    {
        const int ringLength = delayRing.getNumSamples();
        // The delayed copy is read only where the block fades or stays off; the ring takes every block.
        const bool dryNeeded = fading || off;
        // When the block plus the latency fits the ring, whole spans are copied. A block longer
        // than the prepared size grows dryCopy but not the ring, so it takes the per-sample loop
        // instead.
        const bool inSpans = numSamples + latency <= ringLength;
        for (int ch = 0; ch < n && inSpans; ++ch)
        {
            float* ring = delayRing.getWritePointer(ch);
            ringSpans::write(ring, ringLength, writePosition, buffer.getReadPointer(ch), numSamples);
            if (dryNeeded)
            {
                // Trails the write point by the latency. For example, write 10, latency 64 and
                // ring 577 give 523.
                const int read =
                    writePosition >= latency ? writePosition - latency : writePosition - latency + ringLength;
                ringSpans::read(ring, ringLength, read, dryCopy.getWritePointer(ch), numSamples);
            }
        }
        for (int ch = 0; ch < n && !inSpans; ++ch)
        {
            const float* in = buffer.getReadPointer(ch);
            float* ring = delayRing.getWritePointer(ch);
            float* dry = dryCopy.getWritePointer(ch);
            int write = writePosition;
            int read = writePosition - latency;
            if (read < 0)
                read += ringLength;
            // Write before read, one sample at a time: the ring always holds the last latency + 1
            // samples, whatever the block length.
            for (int j = 0; j < numSamples; ++j)
            {
                ring[write] = in[j];
                dry[j] = ring[read];
                if (++write == ringLength)
                    write = 0;
                if (++read == ringLength)
                    read = 0;
            }
        }
        // Advanced once for all channels, after each channel has used the same start.
        if (ringLength > 0)
            writePosition = (writePosition + numSamples) % ringLength;

        if (off)
        {
            // Output channels beyond the ring's channels repeat its last one; with no ring
            // channels the output is silence.
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                if (n > 0)
                    buffer.copyFrom(ch, 0, dryCopy, std::min(ch, n - 1), 0, numSamples);
                else
                    buffer.clear(ch, 0, numSamples);
            }
            fading = false;
            return false;
        }
        return true;
    }

    if (off)
    {
        fading = false;
        return false;
    }
    // Without latency the dry copy is the undelayed input, and it is needed only while a fade
    // runs.
    if (fading)
        for (int ch = 0; ch < n; ++ch)
            dryCopy.copyFrom(ch, 0, buffer, ch, 0, numSamples);
    return true;
}

void BypassCrossfader::finishBlock(juce::AudioBuffer<float>& buffer) noexcept
{
    if (!fading)
        return;

    const int numSamples = std::min(buffer.getNumSamples(), dryCopy.getNumSamples());
    const int n = std::min(dryCopy.getNumChannels(), buffer.getNumChannels());
    const float start = current;
    float reached = start;

    // One step toward the target, never past it.
    auto advance = [this](float mix)
    {
        if (mix < target)
            return std::min(mix + step, target);
        if (mix > target)
            return std::max(mix - step, target);
        return mix;
    };

    // With no channels the mix still advances, so the fade keeps its length.
    if (n == 0)
    {
        for (int j = 0; j < numSamples; ++j)
            reached = advance(reached);
    }
    for (int ch = 0; ch < n; ++ch)
    {
        float* out = buffer.getWritePointer(ch);
        const float* dry = dryCopy.getReadPointer(ch);
        float mix = start;
        for (int j = 0; j < numSamples; ++j)
        {
            mix = advance(mix);
            // Gives dry + (wet - dry) x mix: mix 0 is the dry copy and mix 1 is the stage output.
            out[j] = (out[j] - dry[j]) * mix + dry[j];
        }
        // Every channel ramps from the same start, so all of them end at the same value.
        reached = mix;
    }
    current = reached;
}
