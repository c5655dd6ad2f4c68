#pragma once

#include "controls/OutsideClickCommitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Posts a member call of a component to the message queue; it runs only if the component still exists by then.
template <typename Owner> void postWhileAlive(Owner& owner, void (Owner::*action)())
{
    juce::MessageManager::callAsync(
        [self = juce::Component::SafePointer<Owner>(&owner), action]
        {
            if (self != nullptr)
                (self.getComponent()->*action)();
        });
}

// Wires an inline entry field of `owner`: Return, focus loss and a click elsewhere commit, Escape cancels. Each
// only posts, so the field is never closed from inside its own key, focus or mouse handler. The returned
// committer lives as long as the field is open.
template <typename Owner>
std::unique_ptr<OutsideClickCommitter> wireInlineEntry(juce::TextEditor& field, Owner& owner, void (Owner::*commit)(),
                                                       void (Owner::*cancel)())
{
    field.onReturnKey = [&owner, commit] { postWhileAlive(owner, commit); };
    field.onFocusLost = [&owner, commit] { postWhileAlive(owner, commit); };
    field.onEscapeKey = [&owner, cancel] { postWhileAlive(owner, cancel); };
    if (field.isShowing())
        field.grabKeyboardFocus();

    return std::make_unique<OutsideClickCommitter>(field,
                                                   [self = juce::Component::SafePointer<Owner>(&owner), commit]
                                                   {
                                                       if (self != nullptr)
                                                           (self.getComponent()->*commit)();
                                                   });
}
