/*
 * Paints the settings button: a chamfered plate carrying a gear of eight teeth and two rings.
 * Colours come from the button's scheme, or from scheme 0 when none is set.
 */
#include "controls/SettingsCog.h"

#include "gui/PaintHelpers.h"

SettingsCog::SettingsCog() : HoverableButton("Settings")
{
    setTooltip("Settings");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

SettingsCog::~SettingsCog() = default;

void SettingsCog::paintButton(juce::Graphics& g, bool, bool)
{
    const auto& s = scheme != nullptr ? *scheme : getScheme(0);
    const float v = hoverAnim.tick();
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float cx = w / 2.0f;
    const float cy = h / 2.0f;
    const float c = 0.2f * juce::jmin(w, h);

    // While the menu is showing the colours invert, with the plate in primary and the gear in the
    // background colour; otherwise hovering brightens both.
    g.setColour(menuShowing ? s.primary : s.panelAccent.brighter(0.1f + 0.12f * v));
    g.fillPath(makeChamferedRect({0.0f, 0.0f, w, h}, c, 0.0f, c, 0.0f));

    const auto gear = menuShowing ? s.bg : s.primary.interpolatedWith(s.primary.brighter(0.25f), v);
    g.setColour(gear);

    const float r = 0.28f * h;
    juce::Path teeth;
    for (int k = 0; k < 8; ++k)
    {
        juce::Path tooth;
        // Each tooth is a 2.4 by 3 rectangle straddling the outer ring, rotated about the centre
        // in 45-degree steps.
        tooth.addRectangle(cx - 1.2f, cy - r - 2.0f, 2.4f, 3.0f);
        tooth.applyTransform(
            juce::AffineTransform::rotation(juce::degreesToRadians(45.0f * static_cast<float>(k)), cx, cy));
        teeth.addPath(tooth);
    }
    g.fillPath(teeth);

    g.drawEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r, 1.2f);
    const float ri = 0.42f * r;
    g.drawEllipse(cx - ri, cy - ri, 2.0f * ri, 2.0f * ri, 1.0f);
}
