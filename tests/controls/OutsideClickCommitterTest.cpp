#include "controls/OutsideClickCommitter.h"
#include "controls/MouseEvents.h"
#include "support/MessageWaits.h"

#include <gtest/gtest.h>

namespace WUMP_UNIT_ID
{

namespace
{
struct Scene
{
    Scene()
    {
        window.setBounds(100, 100, 300, 200);
        window.addAndMakeVisible(field);
        window.addAndMakeVisible(other);
        field.setBounds(10, 10, 60, 16);
        other.setBounds(100, 100, 50, 50);
    }
    juce::Component window, field, other, elsewhere;
};
} // namespace

TEST(OutsideClickCommitter, APressOutsideTheTargetCommitsLaterAndAPressInsideDoesNot)
{
    Scene scene;
    int commits = 0;
    OutsideClickCommitter committer(scene.field, [&] { ++commits; });

    committer.mouseDown(mouse::at(scene.field, {5.0f, 5.0f}));
    committer.mouseDown(mouse::at(scene.window, {69.0f, 25.0f})); // the field's last pixel, in the parent
    ASSERT_TRUE(messages::flushPosted());
    EXPECT_EQ(commits, 0);

    committer.mouseDown(mouse::at(scene.window, {70.0f, 25.0f})); // just right of it
    EXPECT_EQ(commits, 0) << "the commit must be posted, never run inside the mouse callback";
    ASSERT_TRUE(messages::flushPosted());
    EXPECT_EQ(commits, 1);

    committer.mouseDown(mouse::at(scene.other, {1.0f, 1.0f}));
    scene.elsewhere.setBounds(0, 0, 500, 500); // another top-level component: another window of the process
    committer.mouseDown(mouse::at(scene.elsewhere, {50.0f, 50.0f}));
    committer.mouseDown(mouse::at(scene.elsewhere, {115.0f, 115.0f})); // over the field: inside
    ASSERT_TRUE(messages::flushPosted());
    EXPECT_EQ(commits, 3);
}

TEST(OutsideClickCommitter, AnEmptyCommitFunctionIgnoresPresses)
{
    Scene scene;
    // A committer with a function beside the empty one shows that the press is one that posts a commit.
    int commits = 0;
    OutsideClickCommitter counting(scene.field, [&] { ++commits; });
    OutsideClickCommitter empty(scene.field, {});

    const auto press = mouse::at(scene.other, {1.0f, 1.0f});
    empty.mouseDown(press);
    counting.mouseDown(press);
    empty.mouseDown(mouse::at(scene.window, {69.0f, 25.0f})); // inside too

    // Had the empty function been posted, running it would throw.
    EXPECT_NO_THROW(messages::flushPosted());
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(scene.field.getBounds(), juce::Rectangle<int>(10, 10, 60, 16));
    EXPECT_TRUE(scene.field.isVisible());
    EXPECT_EQ(scene.field.getParentComponent(), &scene.window);
    EXPECT_FALSE(scene.field.hasKeyboardFocus(true));

    // Only the counting committer's press ever reaches the queue.
    counting.mouseDown(press);
    empty.mouseDown(press);
    EXPECT_NO_THROW(messages::flushPosted());
    EXPECT_EQ(commits, 2);
}
} // namespace WUMP_UNIT_ID
