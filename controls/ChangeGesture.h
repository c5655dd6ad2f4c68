#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// A host change gesture on one parameter. Hosts record touch and latch automation only between a begin and its
// end, so every write a control makes falls inside one.
//
// Held: a control keeps one open while its own edit runs (a drag, a glide). It is begun at most once, however
// often the edit asks, and ended on every way out, the owner's destruction included.
//
// Only around a change: a host in touch mode records a parameter from its gesture's begin to its end, flat over
// whatever automation it had, so `write` begins the gesture at the first value that differs from what the
// parameter holds and sends nothing for a value it holds already.
//
// Once: a click, a reset or a typed value is one change for the host, a single notifying write inside a
// gesture of its own, so automation records it as one step (`writeOnce`, `toggleOnce`); one that would leave the
// parameter as it is sends nothing at all.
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

    bool targets(const juce::AudioProcessorParameter& p) const noexcept { return parameter == &p; }

    // Writes a normalised value (clamped to 0..1) unless the parameter holds it already, beginning the gesture
    // first when it is not open. Returns whether it wrote. No parameter or NaN: nothing.
    bool write(float normalised)
    {
        if (parameter == nullptr || std::isnan(normalised) || holds(*parameter, normalised))
            return false;
        begin();
        parameter->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, normalised));
        return true;
    }

    // Whether the parameter holds already what a write of this normalised value would leave in it. A ranged
    // parameter keeps the legal value nearest to what it is given, and reads back through its range; values
    // closer than that float round trip can tell apart count as the same.
    static bool holds(const juce::AudioProcessorParameter& target, float normalised)
    {
        float after = juce::jlimit(0.0f, 1.0f, normalised);
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(&target))
            after = ranged->convertTo0to1(ranged->convertFrom0to1(after));
        return std::abs(after - target.getValue()) <= 1.0e-6f;
    }

    // One write as a whole gesture. The value is normalised and clamped; no parameter, no write, and none of a
    // value the parameter holds already. Returns whether it wrote.
    static bool writeOnce(juce::AudioProcessorParameter* target, float normalised)
    {
        ChangeGesture gesture(target);
        return gesture.write(normalised);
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
