#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Notices, between two events of a drag, that the control has been scaled or moved on screen under the pointer:
// the host resized the editor, or the editor changed its scale. A drag measures the pointer in the control's own
// coordinates, and such a change moves those coordinates under a hand that did not move, so a drag that kept its
// anchor would make the value jump. The control re-anchors instead, at the pointer as it now lies in its
// coordinates and with the values as they stand, as it does when a modifier key switches its drag's mode: the value
// moves only with the hand. Message thread only.
class RescaleWatch
{
public:
    explicit RescaleWatch(juce::Component& control) : control(control) {}

    // Remembers where the event's pointer is, in the control and on screen: at the press and at every drag event.
    void remember(const juce::MouseEvent& event);

    // When the control's scale or place on screen has changed since the last remembered event: where that event's
    // pointer lies in the control's coordinates now. Nothing otherwise, nor before the first event.
    std::optional<juce::Point<float>> pointerNow() const;

private:
    juce::Component& control;
    bool remembered = false;
    juce::Point<float> local, screen;

    JUCE_DECLARE_NON_COPYABLE(RescaleWatch)
};
