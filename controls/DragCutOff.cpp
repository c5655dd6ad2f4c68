/*
 * Guards a drag while it runs. `watch` listens to the control and each of its ancestors. Any
 * visibility, enablement or hierarchy change rechecks that the same chain is still in place and
 * still usable, and deletion cuts at once. A cut stops listening before calling `onCutOff`, so a
 * second event cannot call it again.
 */
#include "controls/DragCutOff.h"

DragCutOff::DragCutOff(juce::Component& c, std::function<void()> cutOff) : control(c), onCutOff(std::move(cutOff)) {}

DragCutOff::~DragCutOff()
{
    stop();
}

void DragCutOff::watch()
{
    // Clearing first keeps a repeated `watch` from registering the same listener twice.
    stop();
    for (auto* c = &control; c != nullptr; c = c->getParentComponent())
    {
        c->addComponentListener(this);
        watched.add(c);
    }
}

void DragCutOff::stop()
{
    for (auto* c : watched)
        c->removeComponentListener(this);
    watched.clearQuick();
}

bool DragCutOff::canBeDragged(const juce::Component& c)
{
    if (!c.isEnabled())
        return false;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (!p->isVisible())
            return false;
    return true;
}

bool DragCutOff::sameChainAsWatched() const
{
    int i = 0;
    // Compares position by position from the control outward. A reparenting anywhere shows up as a
    // mismatch, or as a chain longer or shorter than the recorded one.
    for (auto* c = &control; c != nullptr; c = c->getParentComponent(), ++i)
        if (i >= watched.size() || watched.getUnchecked(i) != c)
            return false;
    return i == watched.size();
}

void DragCutOff::check()
{
    if (isWatching() && (!sameChainAsWatched() || !canBeDragged(control)))
        cut();
}

void DragCutOff::cut()
{
    if (!isWatching())
        return;
    // Stopping before the callback makes `isWatching` false, so any event fired from inside
    // `onCutOff` returns early.
    stop();
    if (onCutOff)
        onCutOff();
}
