/*
 * Paints the SYNC toggle: a chamfered fill that brightens with hover and press, and a label whose
 * colour shows the toggle state. Nothing is drawn while no scheme is set.
 */
#include "controls/SyncBadge.h"

#include "gui/PaintHelpers.h"
#include "gui/WumpFonts.h"

SyncBadge::SyncBadge() : HoverableButton("SYNC")
{
    setClickingTogglesState(true);
}

SyncBadge::~SyncBadge() = default;

void SyncBadge::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    if (scheme == nullptr)
        return;

    const float hover = hoverAnim.tick();
    // The larger of the highlight flag and the hover level is used, so the fill fades in instead
    // of jumping. For example, highlighted and pressed gives 0.1 + 0.12 + 0.06 = 0.28.
    const float amount = 0.1f + 0.12f * juce::jmax(highlighted ? 1.0f : 0.0f, hover) + (down ? 0.06f : 0.0f);
    g.setColour(scheme->panelAccent.brighter(amount));
    g.fillPath(makeChamferedRect(getLocalBounds().toFloat(), 7.0f, 2.0f, 7.0f, 2.0f));

    g.setColour(getToggleState() ? onColour.brighter(0.5f) : scheme->dim.withMultipliedAlpha(0.5f));
    g.setFont(getDisplayFont(10.5f));
    g.drawText("SYNC", getLocalBounds(), juce::Justification::centred, false);
}
