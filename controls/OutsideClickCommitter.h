#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Finishes an inline entry when the user clicks anywhere else: while it exists it listens to every mouse-down
// of the process and, for a press outside `target`, posts `commit` to the message queue. It never runs the
// function itself, so the entry it belongs to is never torn down from inside a mouse callback; the posted
// function must check that its owner still exists.
class OutsideClickCommitter : public juce::MouseListener
{
public:
    OutsideClickCommitter(juce::Component& target, std::function<void()> commit);
    ~OutsideClickCommitter() override;

    void mouseDown(const juce::MouseEvent& event) override;

private:
    juce::Component* target;
    std::function<void()> commit;

    JUCE_DECLARE_NON_COPYABLE(OutsideClickCommitter)
};
