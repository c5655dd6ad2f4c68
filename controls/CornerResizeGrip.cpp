/*
 * Turns a vertical drag into height requests made through owner callbacks. `mouseDown` records the
 * starting height and pointer y. Each drag asks for the starting height plus the pointer's travel.
 * `mouseUp` reports the end only if some drag step asked. `paint` draws three short diagonal
 * strokes in the corner.
 */
#include "controls/CornerResizeGrip.h"

#include <utility>

CornerResizeGrip::CornerResizeGrip()
{
    setMouseCursor(juce::MouseCursor::BottomRightCornerResizeCursor);
    // A click on a component that wants no keys would still hand the focus on to the first control that does.
    setMouseClickGrabsKeyboardFocus(false);
}

CornerResizeGrip::~CornerResizeGrip() = default;

int CornerResizeGrip::yInOutermost(const juce::MouseEvent& event) const
{
    // Climbs to the top ancestor, whose coordinates stay put while the editor, and this grip with
    // it, changes size.
    auto* outermost = static_cast<const juce::Component*>(this);
    while (outermost->getParentComponent() != nullptr)
        outermost = outermost->getParentComponent();
    return outermost->getLocalPoint(this, event.getPosition()).y;
}

void CornerResizeGrip::mouseDown(const juce::MouseEvent& event)
{
    // Without a `getHeight` callback, requests start from 0.
    startHeight = getHeight ? getHeight() : 0;
    startY = yInOutermost(event);
    askedForHeight = false;
}

void CornerResizeGrip::mouseDrag(const juce::MouseEvent& event)
{
    if (!setHeight)
        return;
    askedForHeight = true;
    // For example, a start height of 300 with the press at y 500, dragged to y 540, asks for 340.
    setHeight(startHeight + yInOutermost(event) - startY);
}

void CornerResizeGrip::mouseUp(const juce::MouseEvent&)
{
    // Clearing the flag here means a plain click, with no drag, never reports an end.
    if (!std::exchange(askedForHeight, false))
        return;
    if (dragEnded)
        dragEnded();
}

void CornerResizeGrip::paint(juce::Graphics& g)
{
    const auto& s = scheme != nullptr ? *scheme : getScheme(0);
    const float w = static_cast<float>(Component::getWidth());
    const float h = static_cast<float>(Component::getHeight());
    g.setColour(s.dim.withAlpha(static_cast<juce::uint8>(140)));
    for (int i = 0; i < 3; ++i)
    {
        // Stroke offsets are 2, 6 and 10 px from the corner, each drawn from the bottom edge to
        // the right edge.
        const float d = static_cast<float>(4 * i + 2);
        g.drawLine(w - d, h - 2.0f, w - 2.0f, h - d, 1.2f);
    }
}
