#include "controls/CornerResizeGrip.h"
#include "controls/MouseEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The grip in the bottom-right corner of an editor at its logical size.
class CornerResizeGripTest : public ::testing::Test
{
protected:
    CornerResizeGripTest()
    {
        editor.setBounds(0, 0, 700, 358);
        editor.addAndMakeVisible(grip);
        grip.setBounds(686, 344, 14, 14);
    }

    juce::Component editor;
    CornerResizeGrip grip;
};
} // namespace

TEST_F(CornerResizeGripTest, DraggingDownAsksForATallerEditor)
{
    int height = 358;
    grip.getHeight = [&] { return height; };
    grip.setHeight = [&](int h) { height = h; };
    grip.mouseDown(mouse::at(grip, {7.0f, 7.0f}));
    // The editor grows while the grip follows its corner: the drag is measured in
    // the outermost component.
    grip.mouseDrag(mouse::at(grip, {7.0f, 57.0f}));
    EXPECT_EQ(height, 408);
    grip.setTopLeftPosition(686, 394);
    grip.mouseDrag(mouse::at(grip, {7.0f, 7.0f})); // the same place on the screen as before
    EXPECT_EQ(height, 408);
    grip.mouseDrag(mouse::at(grip, {7.0f, -3.0f}));
    EXPECT_EQ(height, 398);
}

TEST_F(CornerResizeGripTest, WithoutCallbacksADragDoesNothing)
{
    // Only the height reader: a drag reads the height once and asks for nothing.
    int reads = 0;
    grip.getHeight = [&]
    {
        ++reads;
        return 358;
    };
    grip.mouseDown(mouse::at(grip, {7.0f, 7.0f}));
    grip.mouseDrag(mouse::at(grip, {7.0f, 57.0f}));
    grip.mouseDrag(mouse::at(grip, {7.0f, -40.0f}));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(0, 0, 700, 358));
    EXPECT_EQ(grip.getBounds(), juce::Rectangle<int>(686, 344, 14, 14));

    // Neither callback: the press and the drags leave the editor and the grip where they were.
    grip.getHeight = nullptr;
    grip.mouseDown(mouse::at(grip, {7.0f, 7.0f}));
    grip.mouseDrag(mouse::at(grip, {7.0f, 57.0f}));
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(0, 0, 700, 358));
    EXPECT_EQ(grip.getBounds(), juce::Rectangle<int>(686, 344, 14, 14));
    EXPECT_EQ(reads, 1);

    // A press made without a height reader starts from 0: a writer installed afterwards is asked for the drag
    // distance alone, not for a height left over from an earlier press.
    std::vector<int> asked;
    grip.setHeight = [&](int h) { asked.push_back(h); };
    grip.mouseDrag(mouse::at(grip, {7.0f, 57.0f}));
    EXPECT_EQ(asked, std::vector<int>{50});
}

TEST_F(CornerResizeGripTest, TheReleaseOfADragIsToldOnceAndAPlainClickTellsNothing)
{
    int height = 358, ended = 0;
    grip.getHeight = [&] { return height; };
    grip.setHeight = [&](int h) { height = h; };
    grip.dragEnded = [&] { ++ended; };

    mouse::drag(grip, {7.0f, 7.0f}, {{7.0f, 11.0f}, {7.0f, 15.0f}, {7.0f, 19.0f}});
    EXPECT_EQ(height, 370);
    EXPECT_EQ(ended, 1);

    // A press and release without a drag asks for no height and ends no drag; nor does a release alone.
    mouse::drag(grip, {7.0f, 7.0f}, {});
    grip.mouseUp(mouse::at(grip, {7.0f, 7.0f}));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(height, 370);

    // Without a height writer a drag asks for nothing, so nothing ends either.
    grip.setHeight = nullptr;
    mouse::drag(grip, {7.0f, 7.0f}, {{7.0f, 30.0f}});
    EXPECT_EQ(ended, 1);
}
