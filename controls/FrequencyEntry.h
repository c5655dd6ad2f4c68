#pragma once

#include "controls/OutsideClickCommitter.h"
#include "presets/Scheme.h"

#include <functional>
#include <memory>

// The small frequency field that the EQ curve and the fuzz-tone pad open over
// themselves. It accepts only the characters of a frequency, commits on Return,
// focus loss or a click elsewhere, cancels on Escape, and hands the text to the
// owner's function later, from the message queue, and only while the owner
// exists. The field is never destroyed from inside its own key or focus
// callback: a finished field travels with the posted call and goes when that
// call has run. A plain member of its owner, destroyed with it.
struct FrequencyEntry
{
    struct AsyncCommit
    {
        juce::Component::SafePointer<juce::Component> owner;
        std::function<void(const juce::String&)> commit;
        juce::String text;
        std::shared_ptr<juce::TextEditor> editor;
    };

    FrequencyEntry() = default;
    ~FrequencyEntry();

    // Opens a field over `area` of the owner (moved and cut to fit inside it)
    // showing `text`, all selected. A field already open is discarded without
    // committing.
    void open(juce::Component& owner, juce::Rectangle<int> area, const juce::String& text, const Scheme& scheme,
              std::function<void(const juce::String&)> commitFunction);

    // Closes an open field, committing its text or cancelling; does nothing when
    // none is open.
    void finish(juce::Component::SafePointer<juce::Component> owner, bool shouldCommit);

    bool isOpen() const noexcept { return editor != nullptr; }

    // The area moved inside the owner and cut to its size.
    static juce::Rectangle<int> clampIntoOwner(juce::Rectangle<int> area, int ownerWidth, int ownerHeight);

    std::unique_ptr<juce::TextEditor> editor;
    std::unique_ptr<OutsideClickCommitter> committer;
    std::function<void(const juce::String&)> commit;

    JUCE_DECLARE_NON_COPYABLE(FrequencyEntry)
};
