#pragma once

#include "controls/MouseEvents.h"
#include "plugin/HostParameters.h"
#include "support/ParameterTreeHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// What the controls' tests share: the plug-in's own "Parameters" layout in a bare host, a listener that counts
// change gestures and notifying writes per parameter, and synthesized mouse events.
namespace controltest
{
class GestureCounter : public juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter(juce::AudioProcessor& processor) : parameters(processor.getParameters())
    {
        for (auto* p : parameters)
            p->addListener(this);
    }
    ~GestureCounter() override
    {
        for (auto* p : parameters)
            p->removeListener(this);
    }

    void parameterValueChanged(int index, float) override
    {
        ++writes[index];
        if (open[index] <= 0)
            ++writesOutsideGesture;
    }
    void parameterGestureChanged(int index, bool starting) override
    {
        if (starting)
        {
            ++begins[index];
            ++open[index];
        }
        else
        {
            ++ends[index];
            --open[index];
        }
    }

    int beginsOf(const juce::String& id) const { return lookup(begins, id); }
    int endsOf(const juce::String& id) const { return lookup(ends, id); }
    int writesOf(const juce::String& id) const { return lookup(writes, id); }
    int totalBegins() const { return sum(begins); }
    int totalEnds() const { return sum(ends); }
    bool anyOpen() const
    {
        for (const auto& [index, n] : open)
            if (n != 0)
                return true;
        return false;
    }
    void clear()
    {
        begins.clear();
        ends.clear();
        writes.clear();
        open.clear();
        writesOutsideGesture = 0;
    }

    int writesOutsideGesture = 0;

private:
    int indexOf(const juce::String& id) const
    {
        for (auto* p : parameters)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p); ranged != nullptr && ranged->paramID == id)
                return p->getParameterIndex();
        return -1;
    }
    int lookup(const std::map<int, int>& m, const juce::String& id) const
    {
        auto it = m.find(indexOf(id));
        return it == m.end() ? 0 : it->second;
    }
    static int sum(const std::map<int, int>& m)
    {
        int n = 0;
        for (const auto& [index, count] : m)
            n += count;
        return n;
    }

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::map<int, int> begins, ends, writes, open;
};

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
