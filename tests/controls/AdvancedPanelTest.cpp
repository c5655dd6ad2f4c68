/*
 * Tests AdvancedPanel on a fresh parameter tree, with the panel laid out at 700 by 319: the curve
 * and its four toggle boxes land at fixed spots; each click on a box flips its parameter inside
 * one begin/end gesture; the first refresh sets toggle levels at once while later changes animate;
 * and a sample rate reaches the curve unless it is zero. Each test gets a new host, panel, gesture
 * log and mouse, built in that order and torn down in reverse.
 */
#include "controls/AdvancedPanel.h"

#include "controls/ControlTestRig.h"

#include <gtest/gtest.h>

namespace
{
using controltest::Mouse;

class AdvancedPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = controltest::makeHost();
        // The panel is built on the host's tree, so the host must exist first.
        panel = std::make_unique<AdvancedPanel>(host->tree());
        panel->setBounds(0, 0, 700, 319);
        // The log counts gesture begins, ends and changes per parameter id on the host, which the
        // toggle test reads back.
        counter = std::make_unique<GestureLog>(*host);
        mouse = std::make_unique<Mouse>(*panel);
    }
    void TearDown() override
    {
        // Reset in reverse order of SetUp: the mouse drives the panel and the log watches the
        // host, so both go before what they point at.
        mouse.reset();
        counter.reset();
        panel.reset();
        host.reset();
    }

    std::unique_ptr<ParameterTreeHost> host;
    std::unique_ptr<AdvancedPanel> panel;
    std::unique_ptr<GestureLog> counter;
    std::unique_ptr<Mouse> mouse;
};

TEST_F(AdvancedPanelTest, Layout)
{
    EXPECT_EQ(panel->curve.getBounds(), juce::Rectangle<int>(169, 6, 432, 150));
    EXPECT_EQ(panel->boxBounds(3), juce::Rectangle<float>(609.0f, 6.0f, 13.0f, 13.0f));
    EXPECT_EQ(panel->boxBounds(0).getX(), 26.0f);
    EXPECT_EQ(panel->boxBounds(1).getX(), 251.0f);
    EXPECT_EQ(panel->boxBounds(2).getX(), 476.0f);
    EXPECT_EQ(panel->boxBounds(2).getY(), 179.0f);
    // Narrowing the panel to 300 wide shrinks the curve from 432 to 40 pixels while the height
    // stays the same.
    panel->setSize(300, 319);
    EXPECT_EQ(panel->curve.getWidth(), 40);
}

TEST_F(AdvancedPanelTest, EachToggleIsOneGesture)
{
    const std::pair<const char*, juce::Point<float>> boxes[] = {{"disp_on", {30.0f, 185.0f}},
                                                                {"shift_on", {255.0f, 185.0f}},
                                                                {"ts_on", {480.0f, 185.0f}},
                                                                {"tight_on", {615.0f, 12.0f}}};
    for (const auto& [id, p] : boxes)
    {
        auto* param = host->tree().getParameter(id);
        // Toggle parameters are read as on when their normalised value is above 0.5.
        const bool before = param->getValue() > 0.5f;
        mouse->down(p);
        EXPECT_NE(param->getValue() > 0.5f, before) << id;
        mouse->down(p);
        EXPECT_EQ(param->getValue() > 0.5f, before) << id;
        // Two clicks per box give exactly two begins and two ends, so each click is one whole
        // gesture.
        EXPECT_EQ(counter->of(id).begins, 2) << id;
        EXPECT_EQ(counter->of(id).ends, 2) << id;
    }
    // Four boxes with two clicks each give 8 begins in all, and no value changed outside a
    // gesture.
    EXPECT_EQ(counter->all().begins, 8);
    EXPECT_EQ(counter->all().changesOutside, 0);

    counter->clear();
    // Clicks off every box must open no gesture at all.
    mouse->down({120.0f, 250.0f}); // inside a frame, off the boxes
    mouse->down({5.0f, 5.0f});
    EXPECT_EQ(counter->all().begins, 0);
}

TEST_F(AdvancedPanelTest, FirstRefreshJumpsLaterChangesAnimate)
{
    EXPECT_EQ(panel->toggleLevels[2].progress, 1.0f); // "ts_on" starts on, without animating
    // Switching "ts_on" off after the first refresh must start a backward animation rather than
    // jump, while the stored state follows at once.
    controltest::setPlain(host->tree(), "ts_on", 0.0f);
    panel->refresh();
    EXPECT_FALSE(panel->toggleLevels[2].forward);
    EXPECT_FALSE(panel->toggleLevels[2].isSettled());
    EXPECT_FALSE(panel->toggleStates[2]);
}

TEST_F(AdvancedPanelTest, SampleRateReachesTheCurve)
{
    panel->setSampleRate(96000.0);
    EXPECT_EQ(panel->curve.sampleRate, 96000.0);
    // A sample rate of zero is ignored, and the curve keeps 96000.
    panel->setSampleRate(0.0);
    EXPECT_EQ(panel->curve.sampleRate, 96000.0);
}
} // namespace
