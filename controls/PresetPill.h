#pragma once

#include "controls/HoverableButton.h"
#include "gui/AnimatedValue.h"
#include "presets/Scheme.h"

// The middle of the preset bar: the current preset's name (drawn in upper case) and an arrow that turns up
// while the preset menu is open. Clicking it opens the menu (the preset bar wires that).
//
// setName shows a text; the component's own name stays "Preset".
class PresetPill : public HoverableButton
{
public:
    PresetPill();
    ~PresetPill() override;

    void setName(const juce::String& newText) override;
    const juce::String& getDisplayText() const noexcept { return displayText; }

    // Turns the arrow over 220 ms, resuming from where it stands when reversed half-way.
    void setMenuOpen(bool open);
    bool isMenuOpen() const noexcept { return menuOpen; }

    // The arrow's turn, 0 closed (pointing down) to 1 open (pointing up), without advancing it.
    float getOpenAmount() const noexcept { return openAnimation.getValue(); }

    bool isAnimating() const override;

    // Colours; null means the first registered scheme. Written by the preset bar, which then repaints.
    const Scheme* scheme = nullptr;

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String displayText{"INIT"};
    bool menuOpen = false;
    AnimatedValue openAnimation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetPill)
};
