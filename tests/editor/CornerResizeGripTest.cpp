#include "editor/CornerResizeGrip.h"
#include "controls/MouseEvents.h"

#include <gtest/gtest.h>

TEST(CornerResizeGrip, DraggingDownAsksForATallerEditor)
{
    juce::Component editor;
    editor.setBounds(0, 0, 700, 358);
    CornerResizeGrip grip;
    editor.addAndMakeVisible(grip);
    grip.setBounds(686, 344, 14, 14);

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

TEST(CornerResizeGrip, WithoutCallbacksADragDoesNothing)
{
    CornerResizeGrip grip;
    grip.setBounds(0, 0, 14, 14);
    grip.mouseDown(mouse::at(grip, {7.0f, 7.0f}));
    grip.mouseDrag(mouse::at(grip, {7.0f, 57.0f}));
    SUCCEED();
}
