#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The on/off switch of an optional stage of the signal flow. A stage that is off is not run at all; one
// that is switched fades between its output and a dry copy. For a stage with latency the crossfader keeps
// the dry copy delayed by that latency, and while the stage is off it outputs the delayed input, so
// switching never shifts the signal in time.
//
// Per block: if (fader.beginBlock(buffer, enabled)) { if (fader.justStarted()) stage.reset(); run the
// stage; fader.finishBlock(buffer); }
class BypassCrossfader
{
public:
    // Allocates. Block size and channel count are raised to at least 1, the latency to at least 0, a rate
    // of 0 or less counts as 44.1 kHz. The first block after it jumps to the enabled state without a fade.
    void prepare(double sampleRate, int blockSize, int numChannels, int latencySamples, float fadeMs);

    // Back to where prepare leaves it (cleared copies, the next block jumps to its state without a fade),
    // keeping the sizes and the fade time: no allocation, so a host may call it on the audio thread.
    void reset() noexcept;

    // True when the stage must process the buffer this block. Allocates only when the buffer is longer
    // than the prepared block size.
    bool beginBlock(juce::AudioBuffer<float>& buffer, bool enabled);

    // Mixes the stage output in the buffer with the dry copy while a fade runs.
    void finishBlock(juce::AudioBuffer<float>& buffer) noexcept;

    // The stage runs this block and did not run in the previous one.
    bool justStarted() const noexcept { return started; }
    bool isRunning() const noexcept { return running; }
    bool isFading() const noexcept { return fading; }
    float getCurrentMix() const noexcept { return current; }
    int getLatencySamples() const noexcept { return latency; }

private:
    juce::AudioBuffer<float> dryCopy;
    juce::AudioBuffer<float> delayRing;
    int writePosition = 0;
    int latency = 0;
    float current = 0.0f;
    float target = 0.0f;
    float step = 1.0f;
    bool fading = false;
    bool snap = true;
    bool running = false;
    bool started = false;
};
