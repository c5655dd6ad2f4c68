/*
 * Keeps a control's coarse or fine drag mode in step with Shift, and re-anchors the drag through
 * the owner's anchor function when the mode flips or the control is rescaled mid-drag.
 */
#include "controls/FineDragMode.h"

FineDragMode::FineDragMode(juce::Component& control, bool& fineDragFlag, Anchor anchorFunction)
    : fineDrag(fineDragFlag), anchor(std::move(anchorFunction)), rescale(control)
{
}

void FineDragMode::begin(const juce::MouseEvent& event)
{
    fineDrag = event.mods.isShiftDown();
    anchor(event);
    rescale.remember(event);
}

bool FineDragMode::follow(const juce::MouseEvent& event)
{
    // The rescale check comes before remembering this event, so that it compares against the
    // previous event.
    if (const auto pointer = rescale.pointerNow())
        anchor(event.withNewPosition(*pointer));
    rescale.remember(event);
    if (event.mods.isShiftDown() == fineDrag)
        return false;
    begin(event);
    return true;
}
