#pragma once

#include "controls/MouseEvents.h"
#include "plugin/HostParameters.h"
#include "support/GestureLog.h"
#include "support/ParameterTreeHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the controls' tests share: the plug-in's own "Parameters" layout in a bare host (its gestures and changes
// heard through GestureLog), and synthesized mouse events.
namespace controltest
{
inline std::unique_ptr<ParameterTreeHost> makeHost()
{
    return std::make_unique<ParameterTreeHost>(HostParameters::createLayout(), "Parameters");
}

inline float plain(juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* p = tree.getParameter(id);
    return p->convertFrom0to1(p->getValue());
}

inline void setPlain(juce::AudioProcessorValueTreeState& tree, const juce::String& id, float v)
{
    auto* p = tree.getParameter(id);
    p->setValueNotifyingHost(p->convertTo0to1(v));
}

// Synthesized mouse events in the component's own coordinates.
class Mouse
{
public:
    explicit Mouse(juce::Component& target) : component(target) {}

    juce::MouseEvent event(juce::Point<float> p, juce::ModifierKeys mods, int clicks = 1, bool dragged = false) const
    {
        return mouse::at(component, p, mods, clicks, downAt, dragged);
    }

    static juce::ModifierKeys left(bool ctrl = false)
    {
        return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier |
                                  (ctrl ? juce::ModifierKeys::ctrlModifier : 0));
    }
    static juce::ModifierKeys right() { return juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier); }

    void move(juce::Point<float> p) { component.mouseMove(event(p, {})); }
    void down(juce::Point<float> p, juce::ModifierKeys mods = left())
    {
        downAt = p;
        component.mouseDown(event(p, mods));
    }
    void drag(juce::Point<float> p, bool ctrl = false) { component.mouseDrag(event(p, left(ctrl), 1, true)); }
    void up(juce::Point<float> p) { component.mouseUp(event(p, {}, 1, true)); }
    void doubleClick(juce::Point<float> p) { component.mouseDoubleClick(event(p, left(), 2)); }
    void wheel(juce::Point<float> p, float deltaY, bool reversed = false)
    {
        juce::MouseWheelDetails w{};
        w.deltaX = 0.0f;
        w.deltaY = deltaY;
        w.isReversed = reversed;
        w.isSmooth = false;
        w.isInertial = false;
        component.mouseWheelMove(event(p, {}), w);
    }

private:
    juce::Component& component;
    juce::Point<float> downAt;
};
} // namespace controltest
