#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Paints components that are not on screen yet into a scratch image, as the window would place them, one
// component per call. What they make on their first paint (cached layers, device copies, glyphs at their sizes)
// is then made in idle time, and the frame that first shows them only composites. Message thread only.
class LayerWarmer
{
public:
    // Starts over with these components (inside `parent`, at any depth), to be painted as they lie in it, the
    // parent at `physicalScale` device pixels per unit.
    void start(juce::Component& parent, const std::vector<juce::Component*>& components, float physicalScale);

    // Paints the next component still waiting; false when none was left.
    bool warmNext();

    bool isDone() const noexcept { return pending.empty(); }
    float getScale() const noexcept { return scale; }
    int getPaintsDone() const noexcept { return paintsDone; }

private:
    juce::Component::SafePointer<juce::Component> parent;
    std::vector<juce::Component::SafePointer<juce::Component>> pending;
    float scale = 0.0f;
    juce::Image scratch;
    int paintsDone = 0;
};
