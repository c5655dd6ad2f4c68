#pragma once

#include "support/MessageWaits.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Hand-made mouse events for driving a component's mouse handlers headless: no window, no peer.
namespace mouse
{
inline const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys leftShift{juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier};
inline const juce::ModifierKeys right{juce::ModifierKeys::rightButtonModifier};
inline const juce::ModifierKeys none{};

// An event at `position` in `component`'s own coordinates, pressed at `downPosition`.
inline juce::MouseEvent at(juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = left,
                           int clicks = 1, juce::Point<float> downPosition = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                            clicks, dragged);
}

// A press, a drag through `path` and a release, as one left-button gesture.
template <typename Component>
void drag(Component& component, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
          juce::ModifierKeys mods = left)
{
    component.mouseDown(at(component, from, mods, 1, from));
    auto last = from;
    for (auto p : path)
    {
        component.mouseDrag(at(component, p, mods, 1, from));
        last = p;
    }
    component.mouseUp(at(component, last, mods, 1, from));
}

// A double-click as the framework delivers one: two presses and releases, the second counted as a second click,
// then the double-click itself after the second release, each event carrying the button that was pressed.
template <typename Component>
void doubleClick(Component& component, juce::Point<float> position, juce::ModifierKeys mods = left)
{
    for (int clicks : {1, 2})
    {
        component.mouseDown(at(component, position, mods, clicks, position));
        component.mouseUp(at(component, position, mods, clicks, position));
    }
    component.mouseDoubleClick(at(component, position, mods, 2, position));
}

// Delivers what a handler posted and what that posts in turn, three deep: the longest chain an entry field
// starts is a key press the field posts to itself, the commit it posts from there, and the slider's
// notification that commit posts.
inline bool runMessages()
{
    return messages::flushPosted(3);
}
} // namespace mouse
