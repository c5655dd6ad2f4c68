/*
 * A button that draws a key cap holding a triangle, which turns from pointing down (closed) to
 * pointing up (open) as its open level animates. setOpen starts that animation, and the hover
 * level both brightens the cap and blends the triangle from the primary towards the secondary
 * colour.
 */
#include "controls/AdvancedToggle.h"

#include "gui/AnimationSteps.h"
#include "gui/PaintHelpers.h"

AdvancedToggle::AdvancedToggle()
    : HoverableButton("advanced"), openAnim(animation::make(200, EaseCurve::cubicOut, EaseCurve::cubicOut))
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

AdvancedToggle::~AdvancedToggle() = default;

void AdvancedToggle::setOpen(bool shouldBeOpen)
{
    // Setting the current state again neither restarts the animation nor repaints.
    if (shouldBeOpen == open)
        return;
    open = shouldBeOpen;
    animation::run(openAnim, open);
    startTimerIfIdle();
    repaint();
}

bool AdvancedToggle::isAnimating() const
{
    return animation::isMoving(openAnim);
}

void AdvancedToggle::paintButton(juce::Graphics& g, bool, bool down)
{
    if (scheme == nullptr)
        return;

    const float hover = hoverAnim.tick();
    drawKeyCap(g, getLocalBounds().toFloat(), *scheme, hover, down);

    // The triangle passes through flat half-way between pointing down (closed)
    // and up (open).
    const float f = openAnim.tick();
    // a runs from 3.6 at f = 0 to -3.6 at f = 1, so the apex at cy + a moves from below the base
    // to above it. Adding a / 3 to cy keeps the triangle's centroid at the button's centre.
    const float a = (1.0f - 2.0f * f) * 3.6f;
    const float cx = static_cast<float>(getWidth()) / 2.0f;
    const float cy = static_cast<float>(getHeight()) / 2.0f + a / 3.0f;
    juce::Path triangle;
    triangle.addTriangle(cx - 5.5f, cy - a, cx, cy + a, cx + 5.5f, cy - a);

    const auto colour = scheme->primary.interpolatedWith(scheme->secondary, juce::jlimit(0.0f, 1.0f, hover));
    drawPathGlow(g, triangle, colour, 38.0f, 0.45f + 0.45f * hover);
    g.setColour(colour);
    g.fillPath(triangle);
}
