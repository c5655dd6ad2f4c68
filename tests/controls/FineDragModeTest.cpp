#include "controls/FineDragMode.h"
#include "controls/MouseEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct DragStep
{
    bool press;    // a press (begin) rather than a drag event (follow)
    bool shift;    // Shift held at this event
    float y;       // mouse y of the event
    bool switched; // what follow returns (a press returns nothing)
    bool fine;     // the mode afterwards
    float anchorY; // where the drag is anchored afterwards
};

struct DragCase
{
    const char* name;
    std::vector<DragStep> steps;
};
} // namespace

TEST(FineDragMode, TheModeFollowsShiftAndEverySwitchReanchorsAtTheEvent)
{
    const DragCase cases[] = {
        {"coarse throughout",
         {{true, false, 100.0f, false, false, 100.0f},
          {false, false, 80.0f, false, false, 100.0f},
          {false, false, 40.0f, false, false, 100.0f}}},
        {"fine throughout", {{true, true, 100.0f, false, true, 100.0f}, {false, true, 60.0f, false, true, 100.0f}}},
        {"Shift pressed and released mid-drag",
         {{true, false, 100.0f, false, false, 100.0f},
          {false, false, 60.0f, false, false, 100.0f},
          {false, true, 60.0f, true, true, 60.0f},
          {false, true, 44.0f, false, true, 60.0f},
          {false, false, 44.0f, true, false, 44.0f},
          {false, false, 28.0f, false, false, 44.0f}}},
        {"a new press starts from its own Shift state",
         {{true, true, 100.0f, false, true, 100.0f},
          {false, false, 90.0f, true, false, 90.0f},
          {true, true, 50.0f, false, true, 50.0f},
          {false, true, 30.0f, false, true, 50.0f}}},
    };

    juce::Component target;
    for (const auto& c : cases)
    {
        bool fineDrag = !c.steps.front().shift; // a stale flag from an earlier drag must not matter
        float anchorY = -1.0f;
        int anchors = 0;
        FineDragMode mode(target, fineDrag,
                          [&](const juce::MouseEvent& event)
                          {
                              anchorY = event.position.y;
                              ++anchors;
                          });

        int expectedAnchors = 0;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto& step = c.steps[i];
            const auto event = mouse::at(target, {10.0f, step.y}, step.shift ? mouse::leftShift : mouse::left);
            if (step.press)
                mode.begin(event);
            else
                EXPECT_EQ(mode.follow(event), step.switched) << c.name << " step " << i;

            expectedAnchors += step.press || step.switched ? 1 : 0;
            EXPECT_EQ(fineDrag, step.fine) << c.name << " step " << i;
            EXPECT_EQ(anchorY, step.anchorY) << c.name << " step " << i;
            EXPECT_EQ(anchors, expectedAnchors) << c.name << " step " << i;
        }
    }
}

TEST(FineDragMode, ARescaleMidDragReanchorsWhereTheLastPointerLiesNow)
{
    juce::Component target;
    target.setBounds(0, 0, 100, 200);
    bool fineDrag = false;
    juce::Point<float> anchor;
    int anchors = 0;
    FineDragMode mode(target, fineDrag,
                      [&](const juce::MouseEvent& event)
                      {
                          anchor = event.position;
                          ++anchors;
                      });

    mode.begin(mouse::at(target, {10.0f, 100.0f}));
    EXPECT_FALSE(mode.follow(mouse::at(target, {10.0f, 80.0f})));
    EXPECT_EQ(anchors, 1);

    // The editor doubles the control's scale: the hand, still at 80 on screen, is at 40 in the control now.
    target.setTransform(juce::AffineTransform::scale(2.0f));
    EXPECT_FALSE(mode.follow(mouse::at(target, {10.0f, 35.0f})));
    EXPECT_EQ(anchors, 2);
    EXPECT_NEAR(anchor.y, 40.0f, 1.0e-4f);
    EXPECT_FALSE(fineDrag);

    // Both at once: the rescale re-anchors first, then Shift switches the mode at this event.
    target.setTransform({});
    EXPECT_TRUE(mode.follow(mouse::at(target, {10.0f, 60.0f}, mouse::leftShift)));
    EXPECT_EQ(anchors, 4);
    EXPECT_EQ(anchor.y, 60.0f);
    EXPECT_TRUE(fineDrag);

    // Unchanged since: no more anchoring than the mode asks for.
    EXPECT_FALSE(mode.follow(mouse::at(target, {10.0f, 50.0f}, mouse::leftShift)));
    EXPECT_EQ(anchors, 4);
}
