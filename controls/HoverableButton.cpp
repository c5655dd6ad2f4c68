#include "controls/HoverableButton.h"

#include "gui/AnimationSteps.h"

HoverableButton::HoverableButton(const juce::String& name)
    : juce::Button(name), hoverAnim(animation::make(140, EaseCurve::sineOut, EaseCurve::sineOut))
{
}

HoverableButton::~HoverableButton()
{
    stopTimer();
}

void HoverableButton::startTimerIfIdle()
{
    if (!isTimerRunning())
        startTimer(16);
}

void HoverableButton::mouseEnter(const juce::MouseEvent& event)
{
    juce::Button::mouseEnter(event);
    animation::run(hoverAnim, true);
    startTimerIfIdle();
}

void HoverableButton::mouseExit(const juce::MouseEvent& event)
{
    juce::Button::mouseExit(event);
    // Progress is kept: a quick exit reverses the fade from where it stands.
    animation::run(hoverAnim, false);
    startTimerIfIdle();
}

void HoverableButton::timerCallback()
{
    repaint();
    if (!animation::isMoving(hoverAnim) && !isAnimating())
        stopTimer();
}
