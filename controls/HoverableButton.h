#pragma once

#include "gui/AnimatedValue.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A button that eases a hover amount in and out over 140 ms. Its own 16 ms
// timer only repaints, and only while something on it moves; every paint ticks
// the animations it draws, so they advance by the real time between paints.
// Subclasses with an animation of their own report it through isAnimating().
class HoverableButton : public juce::Button, protected juce::Timer
{
public:
    explicit HoverableButton(const juce::String& name);
    ~HoverableButton() override;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;

    // True while an animation of the subclass other than the hover still moves.
    virtual bool isAnimating() const { return false; }

    float getHoverProgress() const noexcept { return hoverAnim.progress; }
    bool isRepainting() const noexcept { return isTimerRunning(); }
    // One timer step, as the 16 ms timer takes it.
    void step() { timerCallback(); }

protected:
    void timerCallback() override;
    void startTimerIfIdle();

    AnimatedValue hoverAnim;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HoverableButton)
};
