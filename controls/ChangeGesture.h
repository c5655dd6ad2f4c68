#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// One host change gesture on a parameter that a control keeps open while its own edit runs (a drag, a glide).
// Hosts record touch and latch automation only between a begin and its end, so the gesture is begun at most
// once, however often the edit asks, and ended on every way out, the owner's destruction included.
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

private:
    juce::AudioProcessorParameter* const parameter;
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE(ChangeGesture)
};
