/*
 * Writes each advanced-panel level's alpha to that level's follower controls, once per tick.
 */
#include "editor/EffectKnobDimming.h"

#include "controls/AdvancedPanel.h"

float EffectKnobDimming::alphaFor(float level) noexcept
{
    // Level 0 gives 0.42 and level 1 full opacity; values outside 0..1 are clamped.
    return 0.42f + 0.58f * juce::jlimit(0.0f, 1.0f, level);
}

void EffectKnobDimming::apply(const AdvancedPanel* panel) const
{
    for (int i = 0; i < numLevels; ++i)
    {
        if (panel == nullptr && i == tightLevel)
            continue;
        const float alpha = alphaFor(panel != nullptr ? panel->toggleLevels[i].getValue() : 1.0f);
        for (auto* c : followers[(size_t)i])
            if (c != nullptr && !juce::approximatelyEqual(c->getAlpha(), alpha))
                c->setAlpha(alpha);
    }
}
