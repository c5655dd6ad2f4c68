#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A host change gesture on one parameter. Hosts record touch and latch automation only between a begin and its
// end, so every write a control makes falls inside one.
//
// Held: a control keeps one open while its own edit runs (a drag, a glide). It is begun at most once, however
// often the edit asks, and ended on every way out, the owner's destruction included.
//
// Once: a click, a reset or a typed value is one change for the host, a single notifying write inside a
// gesture of its own, so automation records it as one step (`writeOnce`, `toggleOnce`).
class ChangeGesture
{
public:
    explicit ChangeGesture(juce::AudioProcessorParameter* target = nullptr) noexcept : parameter(target) {}
    ~ChangeGesture() { end(); }

    // Begins the gesture unless it is already open. Nothing without a parameter.
    void begin()
    {
        if (open || parameter == nullptr)
            return;
        open = true;
        parameter->beginChangeGesture();
    }

    // Ends the gesture when it is open.
    void end()
    {
        if (!open)
            return;
        open = false;
        parameter->endChangeGesture();
    }

    bool isOpen() const noexcept { return open; }

    // One write as a whole gesture. The value is normalised and clamped; no parameter, no write.
    static void writeOnce(juce::AudioProcessorParameter* target, float normalised)
    {
        if (target == nullptr)
            return;
        ChangeGesture gesture(target);
        gesture.begin();
        target->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, normalised));
    }

    // Flips a switch parameter (off below one half) as one gesture.
    static void toggleOnce(juce::AudioProcessorParameter* target)
    {
        if (target != nullptr)
            writeOnce(target, target->getValue() > 0.5f ? 0.0f : 1.0f);
    }

private:
    juce::AudioProcessorParameter* const parameter;
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE(ChangeGesture)
};
