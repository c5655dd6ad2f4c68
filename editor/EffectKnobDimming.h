#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

class AdvancedPanel;

// Fades the controls of a switched-off effect to 42 %, following the lit level of the effect's on/off box on
// the advanced panel, so the knobs fade in step with their group's frame. The panel's four levels are, in
// order, DISPERSER, FREQ SHIFT, TRANSIENT and TIGHT; each has its own followers. Message thread only.
class EffectKnobDimming
{
public:
    static constexpr int numLevels = 4;
    static constexpr int tightLevel = 3;

    // The controls that follow each level; null entries are skipped.
    std::array<std::vector<juce::Component*>, numLevels> followers;

    // The alpha of a control whose effect's level is `level` (0 off, 1 on).
    static float alphaFor(float level) noexcept;

    // One tick: every follower takes the alpha of its level's current value (full without a panel). The TIGHT
    // level is only followed while there is a panel. A control's alpha is only written when it differs from
    // the wanted one, so a settled state asks for no repaint.
    void apply(const AdvancedPanel* panel) const;
};
