#pragma once

#include "controls/ChangeGesture.h"
#include "controls/PlainValue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <vector>

// The gestures of one edit that may move several parameters (a handle drag, a typed frequency that pushes the
// other filter). A host in touch mode records a parameter from its gesture's begin to its end, flat over
// whatever automation it had, so each parameter's gesture begins at its first change, a value the parameter
// holds already is never written, and a parameter the edit never moves hears nothing at all. Every gesture begun
// ends together, the last begun first: at the release, when the edit is cut off, or when the owner goes.
// Message thread only.
class EditGestures
{
public:
    EditGestures() = default;
    ~EditGestures() { endAll(); }

    // Writes a normalised value (clamped to 0..1) unless the parameter holds it already, beginning its gesture
    // first when this edit has not begun it yet. Returns whether it wrote. No parameter or NaN: nothing.
    bool write(juce::AudioProcessorParameter* target, float normalised)
    {
        if (target == nullptr || std::isnan(normalised) || ChangeGesture::holds(*target, normalised))
            return false;
        return gestureOf(*target).write(normalised);
    }

    // The same for a value in the parameter's own units, clamped into its range and snapped to a legal value.
    bool writePlain(juce::RangedAudioParameter* target, float value)
    {
        return target != nullptr && write(target, normalisedOf(*target, value));
    }

    void endAll()
    {
        for (auto it = gestures.rbegin(); it != gestures.rend(); ++it)
            (*it)->end();
        gestures.clear();
    }

private:
    ChangeGesture& gestureOf(juce::AudioProcessorParameter& target)
    {
        for (auto& g : gestures)
            if (g->targets(target))
                return *g;
        return *gestures.emplace_back(std::make_unique<ChangeGesture>(&target));
    }

    // In the order they began.
    std::vector<std::unique_ptr<ChangeGesture>> gestures;

    JUCE_DECLARE_NON_COPYABLE(EditGestures)
};
