#include "controls/FrequencyEntry.h"
#include "controls/MouseEvents.h"
#include "support/MessageWaits.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// An owner that counts its repaints, as the EQ curve or the fuzz-tone pad would
// hold the entry.
struct Owner : juce::Component
{
    Owner() { setBounds(0, 0, 300, 120); }
    FrequencyEntry entry;
    juce::StringArray commits;

    void openAt(juce::Rectangle<int> area, const juce::String& text = "1.5 kHz")
    {
        entry.open(*this, area, text, getScheme(0), [this](const juce::String& t) { commits.add(t); });
    }
};
} // namespace

TEST(FrequencyEntry, TheFieldIsMovedAndCutToFitItsOwner)
{
    const struct
    {
        juce::Rectangle<int> area;
        juce::Rectangle<int> expected;
    } cases[] = {
        {{259, 52, 62, 16}, {238, 52, 62, 16}}, // centred 10 px from the right edge: ends at the edge
        {{-5, -3, 62, 16}, {0, 0, 62, 16}},
        {{10, 110, 62, 16}, {10, 104, 62, 16}},
        {{40, 20, 400, 200}, {0, 0, 300, 120}}, // larger than the owner: cut to it at 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyEntry::clampIntoOwner(c.area, 300, 120), c.expected) << c.area.toString();
}

TEST(FrequencyEntry, OpensOverTheOwnerWithTheTextSelectedAndAFontToFit)
{
    Owner owner;
    owner.openAt({259, 52, 62, 16});
    ASSERT_TRUE(owner.entry.isOpen());
    auto& field = *owner.entry.editor;
    EXPECT_EQ(field.getParentComponent(), &owner);
    EXPECT_EQ(field.getBounds(), juce::Rectangle<int>(238, 52, 62, 16));
    EXPECT_EQ(field.getHighlightedText(), "1.5 kHz");
    EXPECT_FLOAT_EQ(field.getFont().getHeight(), 12.0f);

    owner.openAt({0, 0, 62, 10});
    EXPECT_FLOAT_EQ(owner.entry.editor->getFont().getHeight(), 9.0f);

    owner.entry.editor->selectAll();
    owner.entry.editor->insertTextAtCaret("2,5 kHz-x!q 7");
    EXPECT_EQ(owner.entry.editor->getText(), "2,5 kHz 7");
}

TEST(FrequencyEntry, ReturnCommitsOnceAfterTheCallbackAndTheFocusLossThatFollowsDoesNot)
{
    Owner owner;
    owner.openAt({10, 10, 62, 16}, "440");
    auto* field = owner.entry.editor.get();
    field->onReturnKey();
    field->onFocusLost();
    EXPECT_FALSE(owner.entry.isOpen());
    EXPECT_EQ(field->getParentComponent(), &owner) << "the field lives on until the posted call has run";
    EXPECT_TRUE(owner.commits.isEmpty()) << "the commit is posted";
    ASSERT_TRUE(messages::flushPosted());
    EXPECT_EQ(owner.commits, juce::StringArray("440"));
    EXPECT_EQ(owner.getNumChildComponents(), 0) << "the field has gone with the posted call";
}

TEST(FrequencyEntry, EscapeClosesWithoutCommitting)
{
    Owner owner;
    owner.openAt({10, 10, 62, 16});
    owner.entry.editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    // The field posts the key to itself, and closing from there posts the end of the field.
    ASSERT_TRUE(messages::flushPosted(2));
    EXPECT_FALSE(owner.entry.isOpen());
    EXPECT_TRUE(owner.commits.isEmpty());
    EXPECT_EQ(owner.getNumChildComponents(), 0);
}

TEST(FrequencyEntry, AClickOutsideCommitsAndAClickOnTheFieldDoesNot)
{
    Owner owner;
    owner.openAt({10, 10, 62, 16}, "80");
    owner.entry.committer->mouseDown(mouse::at(*owner.entry.editor, {3.0f, 3.0f}));
    ASSERT_TRUE(messages::flushPosted());
    EXPECT_TRUE(owner.entry.isOpen());

    juce::Component otherWindow;
    otherWindow.setBounds(900, 900, 50, 50);
    owner.entry.committer->mouseDown(mouse::at(otherWindow, {3.0f, 3.0f}));
    EXPECT_TRUE(owner.entry.isOpen()) << "after the current event has been handled";
    // The press posts the commit, which posts the end of the field.
    ASSERT_TRUE(messages::flushPosted(2));
    EXPECT_FALSE(owner.entry.isOpen());
    EXPECT_EQ(owner.commits, juce::StringArray("80"));
}

TEST(FrequencyEntry, OpeningASecondFieldDiscardsTheFirst)
{
    Owner owner;
    owner.openAt({10, 10, 62, 16}, "100");
    auto* first = owner.entry.editor.get();
    juce::Component::SafePointer<juce::Component> firstRef(first);
    owner.openAt({100, 10, 62, 16}, "200");
    EXPECT_EQ(firstRef, nullptr);
    // A focus loss the first field had posted before it went finds nothing to do.
    ASSERT_TRUE(messages::flushPosted(2));
    EXPECT_TRUE(owner.commits.isEmpty());
    owner.entry.editor->onReturnKey();
    ASSERT_TRUE(messages::flushPosted());
    EXPECT_EQ(owner.commits, juce::StringArray("200"));
}

TEST(FrequencyEntry, APostedCommitWhoseOwnerHasGoneDoesNothing)
{
    juce::StringArray commits;
    auto owner = std::make_unique<Owner>();
    owner->entry.open(*owner, {10, 10, 62, 16}, "300", getScheme(0), [&](const juce::String& t) { commits.add(t); });
    owner->entry.editor->onReturnKey();
    owner.reset();
    ASSERT_TRUE(messages::flushPosted());
    EXPECT_TRUE(commits.isEmpty());

    // And an outside click posted just before the owner went.
    owner = std::make_unique<Owner>();
    owner->entry.open(*owner, {10, 10, 62, 16}, "300", getScheme(0), [&](const juce::String& t) { commits.add(t); });
    juce::Component elsewhere;
    owner->entry.committer->mouseDown(mouse::at(elsewhere, {500.0f, 500.0f}));
    owner.reset();
    ASSERT_TRUE(messages::flushPosted(2)); // the press posts the commit, which would post the end of the field
    EXPECT_TRUE(commits.isEmpty());
}
