#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

#include <map>

using namespace EditorLayout;

namespace
{
juce::Rectangle<int> boundsOf(Child child, int knob = -1)
{
    for (const auto& s : slots())
        if (s.child == child && s.knob == knob)
            return s.bounds;
    ADD_FAILURE() << "no slot";
    return {};
}

const Slot& slotOf(Child child, int knob = -1)
{
    for (const auto& s : slots())
        if (s.child == child && s.knob == knob)
            return s;
    throw std::runtime_error("no slot");
}
} // namespace

TEST(EditorLayout, ChildrenSitOnTheirLogicalRectangles)
{
    using R = juce::Rectangle<int>;
    const struct
    {
        const char* what;
        Child child;
        int knob;
        R bounds;
    } cases[] = {
        {"cog", Child::settingsCog, -1, R(480, 4, 21, 21)},
        {"badge", Child::brandBadge, -1, R(8, 3, 99, 23)},
        {"preset bar", Child::presetBrowser, -1, R(222, 4, 256, 21)},
        {"mix", Child::mixSlider, -1, R(604, 4, 88, 21)},
        {"dry", Child::drySlider, -1, R(510, 4, 88, 21)},
        {"soft clip", Child::softClipLamp, -1, R(7, 39, 24, 24)},
        {"auto gain", Child::autoGainLamp, -1, R(669, 39, 24, 24)},
        {"sync", Child::syncBadge, -1, R(327, 654, 46, 15)},
        {"FUZZ", Child::knob, fuzzKnob, R(14, 138, 140, 126)},
        {"WIDE", Child::knob, wideKnob, R(547, 138, 140, 126)},
        {"pad", Child::erosionPad, -1, R(6, 364, 158, 150)},
        {"DISP AMOUNT", Child::knob, dispAmountKnob, R(33, 558, 85, 82)},
        {"DISP FREQ", Child::knob, dispFreqKnob, R(133, 558, 85, 82)},
        {"SHIFT", Child::knob, shiftKnob, R(258, 558, 85, 82)},
        {"X OVER", Child::knob, shiftFreqKnob, R(358, 558, 85, 82)},
        {"transient AMOUNT", Child::knob, transientAmountKnob, R(483, 558, 85, 82)},
        {"DECAY", Child::knob, decayKnob, R(583, 558, 85, 82)},
        {"TIGHT", Child::knob, tightKnob, R(609, 398, 85, 82)},
        {"particles", Child::particles, -1, R(215, 33, 267, 324)},
        {"macro", Child::macroSlider, -1, R(299, 134, 100, 116)},
        {"input meter", Child::inputMeter, -1, R(181, 52, 21, 228)},
        {"output meter", Child::outputMeter, -1, R(496, 52, 21, 228)},
        {"input readout", Child::inputReadout, -1, R(171, 281, 40, 14)},
        {"output readout", Child::outputReadout, -1, R(486, 281, 40, 14)},
        {"IN", Child::knob, inGainKnob, R(170, 299, 42, 48)},
        {"OUT", Child::knob, outGainKnob, R(485, 299, 42, 48)},
        {"toggle", Child::advancedToggle, -1, R(291, 332, 116, 18)},
        {"panel", Child::advancedPanel, -1, R(0, 358, 700, 325)},
        {"IN HP", Child::knob, inHpKnob, R(204, 108, 64, 65)},
        {"IN LP", Child::knob, inLpKnob, R(204, 234, 64, 65)},
        {"OUT HP", Child::knob, outHpKnob, R(380, 108, 64, 65)},
        {"OUT LP", Child::knob, outLpKnob, R(380, 234, 64, 65)},
        {"glass", Child::screenGlass, -1, R(0, 358, 700, 325)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boundsOf(c.child, c.knob), c.bounds) << c.what;
}

TEST(EditorLayout, PassOrderVisibilityAndStacking)
{
    const auto& table = slots();
    ASSERT_EQ(table.size(), 34u);
    EXPECT_EQ(table.front().child, Child::settingsCog);
    EXPECT_EQ(table.back().child, Child::resizeGrip);

    // Everything that lives on the panel hides with it; the filter knobs never show.
    for (const auto& s : table)
    {
        const bool onPanel = s.child == Child::syncBadge || s.child == Child::erosionPad ||
                             s.child == Child::screenGlass ||
                             (s.child == Child::knob && s.knob >= dispAmountKnob && s.knob <= tightKnob);
        const bool filter = s.child == Child::knob && s.knob >= inHpKnob;
        EXPECT_EQ(s.shown, onPanel  ? Shown::withPanel
                           : filter ? Shown::never
                                    : Shown::untouched)
            << static_cast<int>(s.child) << " " << s.knob;
    }

    // The brought-to-front order, bottom to top.
    std::vector<std::pair<Child, int>> fronts;
    for (const auto& s : table)
        if (s.front)
            fronts.emplace_back(s.child, s.knob);
    const std::vector<std::pair<Child, int>> expected = {{Child::syncBadge, -1},
                                                         {Child::erosionPad, -1},
                                                         {Child::knob, dispAmountKnob},
                                                         {Child::knob, dispFreqKnob},
                                                         {Child::knob, shiftKnob},
                                                         {Child::knob, shiftFreqKnob},
                                                         {Child::knob, transientAmountKnob},
                                                         {Child::knob, decayKnob},
                                                         {Child::knob, tightKnob},
                                                         {Child::particles, -1},
                                                         {Child::knob, inGainKnob},
                                                         {Child::knob, outGainKnob},
                                                         {Child::advancedToggle, -1},
                                                         {Child::knob, inHpKnob},
                                                         {Child::knob, inLpKnob},
                                                         {Child::knob, outHpKnob},
                                                         {Child::knob, outLpKnob},
                                                         {Child::screenGlass, -1},
                                                         {Child::resizeGrip, -1}};
    EXPECT_EQ(fronts, expected);

    EXPECT_TRUE(slotOf(Child::advancedPanel).onlyWithPanel);
    EXPECT_TRUE(slotOf(Child::screenGlass).onlyWithPanel);
}

TEST(EditorLayout, KnobGeometryPerKind)
{
    const struct
    {
        KnobKind kind;
        KnobGeometry g;
    } cases[] = {{KnobKind::large, {51.0f, 105.2595f, 20.0f, 22.0f}},
                 {KnobKind::effect, {28.5f, 66.48325f, 15.0f, 16.5f}},
                 {KnobKind::small, {17.0f, 36.0865f, 11.0f, 11.0f}},
                 {KnobKind::filter, {22.0f, 52.259f, 12.0f, 13.0f}}};
    for (const auto& c : cases)
    {
        const auto g = knobGeometry(c.kind);
        EXPECT_FLOAT_EQ(g.radius, c.g.radius);
        EXPECT_FLOAT_EQ(g.labelTop, c.g.labelTop);
        EXPECT_FLOAT_EQ(g.labelHeight, c.g.labelHeight);
        EXPECT_FLOAT_EQ(g.labelFontSize, c.g.labelFontSize);
    }
    EXPECT_NEAR(knobCentre(tightKnob).y, 71.241625f, 1e-5f);
}

TEST(EditorLayout, WindowSizesAtTheScales)
{
    const struct
    {
        float scale;
        int closedW, closedH, openW, openH;
    } cases[] = {
        {0.7f, 490, 251, 490, 478},
        {1.0f, 700, 358, 700, 683},
        {1.5f, 1050, 537, 1050, 1024},
        {2.5f, 1750, 895, 1750, 1708}, // 1707.5 rounds to even
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(windowSize(c.scale, logicalHeight(0.0f)), juce::Point<int>(c.closedW, c.closedH)) << c.scale;
        EXPECT_EQ(windowSize(c.scale, logicalHeight(1.0f)), juce::Point<int>(c.openW, c.openH)) << c.scale;
    }
}

TEST(EditorLayout, ScaleFromWidthAndClamping)
{
    const struct
    {
        int width;
        float scale;
    } widths[] = {{490, 0.7f}, {700, 1.0f}, {1050, 1.5f}, {1750, 2.5f}, {2400, 2.5f}, {100, 0.7f}, {0, 0.7f}};
    for (const auto& c : widths)
        EXPECT_FLOAT_EQ(scaleFromWidth(c.width), c.scale) << c.width;

    EXPECT_FLOAT_EQ(clampScale(0.5f), 0.7f);
    EXPECT_FLOAT_EQ(clampScale(3.0f), 2.5f);
    EXPECT_FLOAT_EQ(clampScale(1.25f), 1.25f);
    EXPECT_FLOAT_EQ(clampScale(std::numeric_limits<float>::infinity()), 2.5f);
    EXPECT_FLOAT_EQ(clampScale(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(EditorLayout, PanelAnimationMovesOnlyTheHeight)
{
    // Every step of an opening at 1.5: the width stays, the height climbs from closed to open.
    int lastHeight = 0;
    for (int i = 0; i <= 200; ++i)
    {
        const auto size = windowSize(1.5f, logicalHeight(openAmountFromProgress(i / 200.0f)));
        EXPECT_EQ(size.x, 1050);
        EXPECT_GE(size.y, lastHeight);
        lastHeight = size.y;
    }
    EXPECT_EQ(lastHeight, 1024);
    EXPECT_FLOAT_EQ(openAmountFromProgress(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(openAmountFromProgress(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(openAmountFromProgress(2.0f), 1.0f);
    EXPECT_EQ(logicalHeight(0.5f), 358 + 162); // 162.5 rounds to even
}

TEST(EditorLayout, ResizeLimits)
{
    const auto closed = resizeLimits(358, false);
    EXPECT_EQ(closed.minWidth, 490);
    EXPECT_EQ(closed.maxWidth, 1750);
    EXPECT_EQ(closed.minHeight, 250);
    EXPECT_EQ(closed.maxHeight, 895);
    EXPECT_DOUBLE_EQ(closed.aspectRatio, 700.0 / 358.0);

    const auto open = resizeLimits(683, false);
    EXPECT_EQ(open.minHeight, 478);
    EXPECT_EQ(open.maxHeight, 1707);

    const auto moving = resizeLimits(500, true);
    EXPECT_EQ(moving.minHeight, 250);
    EXPECT_EQ(moving.maxHeight, 1707);
    EXPECT_DOUBLE_EQ(moving.aspectRatio, 0.0);
}

TEST(EditorLayout, ResizeGripHugsTheCorner)
{
    EXPECT_EQ(resizeGripBounds(700, 683, 1.0f), juce::Rectangle<int>(686, 669, 14, 14));
    EXPECT_EQ(resizeGripBounds(490, 251, 0.7f), juce::Rectangle<int>(478, 239, 12, 12));
    EXPECT_EQ(resizeGripBounds(1750, 1708, 2.5f), juce::Rectangle<int>(1715, 1673, 35, 35));
}

TEST(EditorLayout, GlassScreensBehindPadAndCurve)
{
    ASSERT_EQ(glassAreas().size(), 2u);
    EXPECT_FLOAT_EQ(glassAreas()[0].x, 6.0f);
    EXPECT_FLOAT_EQ(glassAreas()[0].width, 158.0f);
    EXPECT_FLOAT_EQ(glassAreas()[1].x, 169.0f);
    EXPECT_FLOAT_EQ(glassAreas()[1].width, 432.0f);
    EXPECT_FLOAT_EQ(glassAreas()[1].cornerRadius, 3.0f);
}
