#pragma once

#include "controls/RescaleWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The coarse or fine (Shift) mode of a control's vertical drag, and where the drag is anchored. The mode follows
// Shift at every drag event, and each switch re-anchors the drag where the mouse is now: the two modes map the
// distance from the anchor to a value differently, so keeping the old anchor would make the value jump when Shift
// is pressed or released. A change of the control's scale or place on screen mid-drag (the host resizing the
// editor) re-anchors it too, at the pointer as the control now sees it (RescaleWatch).
class FineDragMode
{
public:
    // Records the drag's anchor (mouse position and the value there) at the event.
    using Anchor = std::function<void(const juce::MouseEvent&)>;

    // The mode lives in the owner's own `fineDrag` flag, which the owner's drag arithmetic reads.
    FineDragMode(juce::Component& control, bool& fineDrag, Anchor anchor);

    // At the press: the mode follows Shift and the drag is anchored.
    void begin(const juce::MouseEvent& event);

    // At each drag event: re-anchors at the last event's pointer when the control was rescaled or moved on screen
    // since; then, when Shift no longer matches the mode, the mode switches and the drag is re-anchored at this
    // event. True when the mode switched.
    bool follow(const juce::MouseEvent& event);

private:
    bool& fineDrag;
    Anchor anchor;
    RescaleWatch rescale;

    JUCE_DECLARE_NON_COPYABLE(FineDragMode)
};
