#pragma once

#include "controls/MouseEvents.h"
#include "plugin/HostParameters.h"
#include "support/GestureLog.h"
#include "support/ParameterTreeHost.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// A drag by `move`, in fine mode or not, and the parameters it must move.
struct DragCase
{
    const char* name;
    juce::Point<float> move;
    bool fine;
    std::vector<juce::String> moved;
};

// What a host heard of one edit of the parameters `edited`: one gesture, begun and ended, on each of them in
// `moved`, nothing at all on the others, no gesture that held no change, and every gesture balanced.
inline void expectGesturesOnlyOn(const GestureLog& log, const std::vector<juce::String>& edited,
                                 const std::vector<juce::String>& moved)
{
    for (const auto& id : edited)
    {
        const int expected = std::find(moved.begin(), moved.end(), id) != moved.end() ? 1 : 0;
        EXPECT_EQ(log.of(id).begins, expected) << id;
        EXPECT_EQ(log.of(id).ends, expected) << id;
        if (expected == 0)
            EXPECT_EQ(log.of(id).changes, 0) << id;
    }
    EXPECT_EQ(log.all().empty, 0);
    EXPECT_TRUE(log.balanced());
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
    // A press, a move half way, one all the way and the release, Ctrl held from the press when asked.
    void dragBy(juce::Point<float> from, juce::Point<float> move, bool ctrl = false)
    {
        down(from, left(ctrl));
        drag(from + move * 0.5f, ctrl);
        drag(from + move, ctrl);
        up(from + move);
    }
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
