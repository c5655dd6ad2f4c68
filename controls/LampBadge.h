#pragma once

#include "controls/HoverableButton.h"
#include "presets/Scheme.h"

// A lamp-style on/off switch: its light fades over 160 ms whichever way the
// state changes (a click or the host through the attachment), and its glow
// spills outside its bounds, so it repaints that margin through its parent.
class LampBadge : public HoverableButton
{
public:
    LampBadge();
    ~LampBadge() override;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
    bool isAnimating() const override;

    void repaintGlowArea();
    // The margin around the lamp that its glow may paint: 12 px, more for lamps
    // above 31 px.
    int getGlowMargin() const noexcept;
    float getLightProgress() const noexcept { return stateAnim.progress; }

    const Scheme* scheme = nullptr;

private:
    void followState();

    AnimatedValue stateAnim;
    bool stateAnimPrimed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LampBadge)
};
