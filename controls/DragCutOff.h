#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Ends a control's drag the moment the control can no longer be dragged: it, or a component it sits in, is
// hidden, disabled or taken out of the window it was pressed in. The framework keeps sending the held button's
// moves to the component that took the press whatever becomes of it, and it tells a component only of its own
// visibility, not of a hidden parent's; without this a control hidden with its panel would go on writing, its
// host gesture open, until the button comes up somewhere else. It watches only while a drag runs. Message thread
// only.
class DragCutOff : private juce::ComponentListener
{
public:
    // `cutOff` ends the owner's drag and its gesture; it is called at most once per `watch`.
    DragCutOff(juce::Component& control, std::function<void()> cutOff);
    ~DragCutOff() override;

    // At the press that starts a drag: from now on, until `stop`, a cut-off ends it.
    void watch();
    // When the drag ends by itself (release, or any other way).
    void stop();
    bool isWatching() const noexcept { return !watched.isEmpty(); }

    // Whether the control and every component it sits in are visible and enabled.
    static bool canBeDragged(const juce::Component& control);

private:
    void componentVisibilityChanged(juce::Component&) override { check(); }
    void componentEnablementChanged(juce::Component&) override { check(); }
    void componentParentHierarchyChanged(juce::Component&) override { check(); }
    void componentBeingDeleted(juce::Component&) override { cut(); }
    void check();
    void cut();
    bool sameChainAsWatched() const;

    juce::Component& control;
    std::function<void()> onCutOff;
    // The control and its parents at the press, innermost first.
    juce::Array<juce::Component*> watched;

    JUCE_DECLARE_NON_COPYABLE(DragCutOff)
};
