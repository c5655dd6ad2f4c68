#include "controls/HoverableButton.h"

#include "gui/AnimationSteps.h"

HoverableButton::HoverableButton(const juce::String& name)
    : juce::Button(name), hoverAnim(animation::make(140, EaseCurve::sineOut, EaseCurve::sineOut))
{
    // Keys belong to the host. A JUCE button takes the keyboard focus when clicked and answers Return with another
    // click: a key meant for the host would click the last button again, and the host's shortcuts would stop here.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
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
