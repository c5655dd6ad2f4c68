/*
 * Paints the preset bar's middle pill: a fill that brightens with hover, the upper-cased name
 * centred in the width left of a 16 px arrow strip, and a triangle flipped vertically by the open
 * animation. setMenuOpen runs that animation only when the state changes, asks the button's timer
 * to run, and always repaints; isAnimating reports whether the arrow is still moving.
 */
#include "controls/PresetPill.h"

#include "gui/AnimationSteps.h"
#include "gui/WumpFonts.h"

PresetPill::PresetPill() : HoverableButton("Preset")
{
    openAnimation = animation::make(220, EaseCurve::sineOut, EaseCurve::sineOut);

    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

PresetPill::~PresetPill() = default;

void PresetPill::setName(const juce::String& newText)
{
    displayText = newText;
    repaint();
}

void PresetPill::setMenuOpen(bool open)
{
    if (open != menuOpen)
    {
        menuOpen = open;
        animation::run(openAnimation, open);

        startTimerIfIdle();
    }

    repaint();
}

bool PresetPill::isAnimating() const
{
    return animation::isMoving(openAnimation);
}

void PresetPill::paintButton(juce::Graphics& g, bool, bool)
{
    // With no scheme set, the first registered scheme supplies the colours.
    const auto& s = scheme != nullptr ? *scheme : getScheme(0);
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());

    const auto hover = hoverAnim.tick();
    // Brightness runs from 0.1 at rest to 0.22 at full hover.
    g.setColour(s.panel.brighter(0.1f + 0.12f * hover));
    g.fillRect(getLocalBounds());

    // The text keeps clear of the arrow's 16 px at the right.
    g.setColour(s.primary);
    g.setFont(getUiFont(11.0f, juce::Font::bold));
    // The width is clamped at zero: a pill 10 px wide gets a 0-wide text box rather than a
    // negative one.
    g.drawText(displayText.toUpperCase(), juce::Rectangle<float>(0.0f, 0.0f, w - juce::jmin(w, 16.0f), h),
               juce::Justification::centred, false);

    // Squashed through flat on its way from pointing down (closed) to pointing up (open).
    const auto open = openAnimation.tick();
    juce::Path arrow;
    arrow.addTriangle(-4.0f, -2.0f, 4.0f, -2.0f, 0.0f, 3.0f);
    // The y scale is 1 - 2·open: at 0 the tip sits 3 px below centre (down), at 0.5 the triangle
    // is flat, at 1 the tip sits 3 px above (up). The triangle spans x −4..4, so after moving to w
    // − 10 it covers w − 14..w − 6, inside the strip the text avoids.
    arrow.applyTransform(juce::AffineTransform::scale(1.0f, 1.0f - 2.0f * open).translated(w - 10.0f, h / 2.0f));
    g.setColour(s.dim);
    g.fillPath(arrow);
}
