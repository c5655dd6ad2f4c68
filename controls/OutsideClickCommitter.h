#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Finishes an inline entry when the user clicks anywhere else: while it exists it listens to every mouse-down
// of the process and, for a press outside `target`, posts `commit` to the message queue. It never runs the
// function itself, so the entry it belongs to is never torn down from inside a mouse callback; the posted
// function must check that its owner still exists.
//
// An entry is often opened from inside a mouse-down, and the desktop hands that same press to its global
// listeners after the component's own handler, so a committer made there receives the press that opened the
// entry. That press is not a click elsewhere: the committer ignores it.
class OutsideClickCommitter : public juce::MouseListener
{
public:
    OutsideClickCommitter(juce::Component& target, std::function<void()> commit);
    ~OutsideClickCommitter() override;

    void mouseDown(const juce::MouseEvent& event) override;

private:
    juce::Component* target;
    std::function<void()> commit;
    // The press under way when the committer was made, as the desktop's count of presses and the source that
    // made it; no source when no button was down then.
    int openingPress = 0;
    int openingSource = -1;

    JUCE_DECLARE_NON_COPYABLE(OutsideClickCommitter)
};
