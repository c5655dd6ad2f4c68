/*
 * Tests the editor's layout in two ways. First, a live editor built from no preferences is checked
 * at a range of scales: its children must stay inside the window, controls that take the mouse
 * must not overlap, each child must equal its layout-table rectangle times the scale, and some
 * children must sit at fixed design positions. Second, the EditorLayout free functions (slot
 * table, knob geometry, window sizes, scale clamping, resize limits, grip bounds, glass areas) are
 * checked against worked numbers. Before measuring, each editor test calls setPanel or
 * applyEditorScale so the panel is at rest and the size is current.
 */
#include "editor/EditorLayout.h"
#include "editor/GainAudioProcessorEditor.h"

#include "plugin/GainAudioProcessor.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>
#include <vector>

using namespace EditorLayout;

namespace
{
// Returns the first table slot for this child and knob index. Non-knob children use -1 as their
// knob, as the stacking list below shows.
const Slot& slotOf(Child child, int knob = -1)
{
    for (const auto& s : slots())
        if (s.child == child && s.knob == knob)
            return s;
    // Throwing keeps the returned reference bound to a real table entry, so a missing slot fails
    // the test instead of reading garbage.
    throw std::runtime_error("no slot");
}
} // namespace

namespace
{
// The scales the window is checked at: both ends and a few between.
constexpr float layoutScales[] = {0.7f, 0.85f, 1.0f, 1.25f, 1.5f, 2.0f, 2.5f};

// An editor from no preferences, with the panel open or closed and at rest.
struct LaidOutEditor
{
    // Declared first, so it is constructed before the processor and editor and destroyed after
    // them.
    TemporaryAppData folders;
    GainAudioProcessor processor;
    // Members are built in declaration order, so `processor` already exists when the editor is
    // given it.
    GainAudioProcessorEditor editor{processor};

    void setPanel(bool open)
    {
        editor.setAdvancedOpen(open);
        // At most 100 steps of 0.05, five units of animation time in all. The cap stops a
        // never-ending animation from hanging the test; the assertion below then reports it.
        for (int i = 0; i < 100 && editor.isAdvancedAnimating(); ++i)
            editor.stepAdvancedAnimation(0.05f);
        // A fatal assertion here returns only from setPanel. The calling test goes on, though
        // gtest records the failure.
        ASSERT_FALSE(editor.isAdvancedAnimating());
    }
};

struct PlacedControl
{
    juce::String what;
    // Kept in unscaled units, so rectangles from different children compare at any scale.
    juce::Rectangle<float> logical; // on the canvas
};

juce::String describeControl(const juce::Component& c)
{
    // typeid names are implementation-defined, and on some compilers mangled. They are used only
    // in failure messages.
    return juce::String(typeid(c).name()) + " '" + c.getName() + "'";
}

// Every visible child of the editor that takes the mouse, in logical canvas coordinates. The advanced panel is
// a backdrop for the controls on it: its own controls stand in for it. The grip lives in pixels.
std::vector<PlacedControl> interactiveControls(GainAudioProcessorEditor& editor)
{
    std::vector<PlacedControl> placed;
    const auto takesClicks = [](const juce::Component& c)
    {
        bool self = false, children = false;
        c.getInterceptsMouseClicks(self, children);
        return c.isVisible() && self;
    };
    for (auto* child : editor.getChildren())
    {
        if (!takesClicks(*child))
            continue;
        if (child == editor.getAdvancedPanel())
        {
            for (auto* inner : child->getChildren())
                if (takesClicks(*inner))
                    placed.push_back({describeControl(*inner), (inner->getBounds() + child->getPosition()).toFloat()});
            continue;
        }
        auto bounds = child->getBounds().toFloat();
        if (child == &editor.getResizeGrip())
            bounds = bounds / editor.getScale();
        placed.push_back({describeControl(*child), bounds});
    }
    return placed;
}
} // namespace

TEST(EditorLayout, EveryChildLiesInsideTheWindowAtEveryScale)
{
    LaidOutEditor e;
    for (const bool open : {true, false})
    {
        e.setPanel(open);
        for (const float scale : layoutScales)
        {
            e.editor.applyEditorScale(scale);
            const auto window = e.editor.getLocalBounds().toFloat();
            // Logical size is 700 wide, with a height of 683 open or 358 closed. At 0.7 closed,
            // 358 × 0.7 = 250.6 rounds to 251.
            ASSERT_EQ(e.editor.getWidth(), juce::roundToInt(700.0f * scale)) << scale;
            ASSERT_EQ(e.editor.getHeight(), juce::roundToInt((open ? 683.0f : 358.0f) * scale)) << scale;
            int checked = 0;
            for (auto* child : e.editor.getChildren())
            {
                if (!child->isVisible())
                    continue;
                // Applying the child's transform measures scaled children in window pixels, not in
                // their logical units.
                const auto area = child->getBounds().toFloat().transformedBy(child->getTransform());
                // The window's size is the nearest whole pixel, so an edge on the canvas's edge may stand up to
                // half a pixel past it.
                EXPECT_GE(area.getX(), 0.0f) << describeControl(*child) << " at " << scale;
                EXPECT_GE(area.getY(), 0.0f) << describeControl(*child) << " at " << scale;
                EXPECT_LE(area.getRight(), window.getRight() + 0.5f) << describeControl(*child) << " at " << scale;
                EXPECT_LE(area.getBottom(), window.getBottom() + 0.5f)
                    << describeControl(*child) << " open " << open << " at " << scale;
                ++checked;
            }
            // A floor on the number of visible children checked, so a loop that skipped everything
            // cannot pass.
            EXPECT_GE(checked, open ? 25 : 15) << scale;
        }
    }
}

TEST(EditorLayout, NoTwoControlsThatTakeTheMouseOverlap)
{
    LaidOutEditor e;
    for (const bool open : {true, false})
    {
        e.setPanel(open);
        // Both ends of the scale range and the default.
        for (const float scale : {0.7f, 1.0f, 2.5f})
        {
            e.editor.applyEditorScale(scale);
            const auto controls = interactiveControls(e.editor);
            // The cog, badge, preset bar, MIX, DRY, two lamps, FUZZ, WIDE, IN, OUT, the toggle and the grip, and on
            // the open panel also the sync badge, the pad, seven effect knobs and the curve.
            EXPECT_EQ(controls.size(), open ? 23u : 13u) << scale;
            // Every unordered pair is tested once, since j starts past i. Rectangles that only
            // share an edge do not intersect.
            for (size_t i = 0; i < controls.size(); ++i)
                for (size_t j = i + 1; j < controls.size(); ++j)
                    EXPECT_FALSE(controls[i].logical.intersects(controls[j].logical))
                        << controls[i].what << " " << controls[i].logical.toString() << " overlaps " << controls[j].what
                        << " " << controls[j].logical.toString() << " (open " << open << ", scale " << scale << ")";
        }
    }
}

TEST(EditorLayout, ScaledChildrenAreTheLogicalRectanglesTimesTheScale)
{
    LaidOutEditor e;
    for (const float scale : layoutScales)
    {
        e.editor.applyEditorScale(scale);
        for (const auto& slot : slots())
        {
            auto* child = e.editor.getLayoutChild(slot);
            // Slots without a built child are skipped. The grip is skipped here because it is
            // checked in pixels below.
            if (child == nullptr || slot.child == Child::resizeGrip)
                continue;
            // A tolerance of 1 allows each edge to be rounded to a whole pixel. For example, FUZZ
            // at x 14 becomes 11.9 at 0.85.
            const auto expected = slot.bounds.toFloat() * scale;
            const auto actual = child->getBoundsInParent().toFloat();
            const auto what = juce::String(static_cast<int>(slot.child)) + " " + juce::String(slot.knob) + " at " +
                              juce::String(scale);
            EXPECT_NEAR(actual.getX(), expected.getX(), 1.0f) << what;
            EXPECT_NEAR(actual.getY(), expected.getY(), 1.0f) << what;
            EXPECT_NEAR(actual.getRight(), expected.getRight(), 1.0f) << what;
            EXPECT_NEAR(actual.getBottom(), expected.getBottom(), 1.0f) << what;
        }
        // The grip is placed in pixels: a square of about 14 logical units (never under 12 pixels) in the corner.
        const auto grip = e.editor.getResizeGrip().getBoundsInParent();
        EXPECT_EQ(grip.getBottomRight(), e.editor.getLocalBounds().getBottomRight()) << scale;
        EXPECT_EQ(grip.getWidth(), grip.getHeight()) << scale;
        // Worked examples: at 0.7, 14 × 0.7 = 9.8 is raised to 12; at 2.5 the grip is 35.
        EXPECT_NEAR(grip.getWidth(), std::max(12.0f, 14.0f * scale), 0.5f) << scale;
    }
}

TEST(EditorLayout, ChildrenAtThePositionsTheDesignStates)
{
    // Transcribed from the design's own numbers, not from the layout table.
    using R = juce::Rectangle<int>;
    // The editor keeps its default scale, so getBounds gives the design's logical numbers
    // directly.
    LaidOutEditor e;
    auto& ed = e.editor;
    ASSERT_NE(ed.getPresetBrowser(), nullptr);
    ASSERT_NE(ed.getMixSlider(), nullptr);
    ASSERT_NE(ed.getAdvancedPanel(), nullptr);
    ASSERT_NE(ed.getErosionPad(), nullptr);
    // The cases include panel children, so an editor from no preferences must start with the panel
    // open.
    ASSERT_TRUE(ed.isAdvancedOpen());
    const struct
    {
        const char* what;
        juce::Component* child;
        R bounds;
    } cases[] = {
        {"settings cog", &ed.getSettingsCog(), R(480, 4, 21, 21)},
        {"brand badge", &ed.getBrandBadge(), R(8, 3, 99, 23)},
        {"preset bar", ed.getPresetBrowser(), R(222, 4, 256, 21)},
        {"MIX", ed.getMixSlider(), R(604, 4, 88, 21)},
        {"DRY", ed.getDrySlider(), R(510, 4, 88, 21)},
        {"soft clip lamp", &ed.getSoftClipLamp(), R(7, 39, 24, 24)},
        {"auto gain lamp", &ed.getAutoGainLamp(), R(669, 39, 24, 24)},
        {"fuzz-tone pad", ed.getErosionPad(), R(6, 364, 158, 150)},
        {"particles", &ed.getParticles(), R(215, 33, 267, 324)},
        {"advanced panel", ed.getAdvancedPanel(), R(0, 358, 700, 325)},
        {"FUZZ", ed.getKnob(fuzzKnob), R(14, 138, 140, 126)},
        {"TIGHT", ed.getKnob(tightKnob), R(609, 398, 85, 82)},
        {"IN", ed.getKnob(inGainKnob), R(170, 299, 42, 48)},
        {"sync badge", &ed.getSyncBadge(), R(327, 654, 46, 15)},
    };
    for (const auto& c : cases)
    {
        // getKnob and the panel getters return pointers, so a missing child fails here rather than
        // being dereferenced.
        ASSERT_NE(c.child, nullptr) << c.what;
        EXPECT_EQ(c.child->getBounds(), c.bounds) << c.what << ": " << c.child->getBounds().toString();
    }
}

TEST(EditorLayout, PassOrderVisibilityAndStacking)
{
    const auto& table = slots();
    // The table is walked in pass order: the cog first, the grip last.
    ASSERT_EQ(table.size(), 34u);
    EXPECT_EQ(table.front().child, Child::settingsCog);
    EXPECT_EQ(table.back().child, Child::resizeGrip);

    // Everything that lives on the panel hides with it; the filter knobs never show.
    for (const auto& s : table)
    {
        // This relies on the knob enum order: the panel knobs run from dispAmountKnob to
        // tightKnob, and the filter knobs start at inHpKnob.
        const bool onPanel = s.child == Child::syncBadge || s.child == Child::erosionPad ||
                             s.child == Child::screenGlass ||
                             (s.child == Child::knob && s.knob >= dispAmountKnob && s.knob <= tightKnob);
        const bool filter = s.child == Child::knob && s.knob >= inHpKnob;
        // A panel child is tested first, so it takes withPanel even before the filter rule is
        // reached.
        EXPECT_EQ(s.shown, onPanel  ? Shown::withPanel
                           : filter ? Shown::never
                                    : Shown::untouched)
            << static_cast<int>(s.child) << " " << s.knob;
    }

    // The brought-to-front order, bottom to top.
    std::vector<std::pair<Child, int>> fronts;
    // Slots flagged front, in table order. This is the order they are brought to front, so the
    // grip, last, ends on top.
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

    // onlyWithPanel is a flag separate from `shown`: the panel and the glass carry it.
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
        // EXPECT_FLOAT_EQ allows a difference of up to four ULPs, so the expected values must
        // match to nearly full float precision.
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
        // logicalHeight(0) is the closed height and logicalHeight(1) the open one. For example,
        // 683 × 0.7 = 478.1 gives 478.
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
    // Infinity clamps to the top of the range, while NaN falls back to the default scale of 1.0.
    EXPECT_FLOAT_EQ(clampScale(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(EditorLayout, PanelAnimationMovesOnlyTheHeight)
{
    // Every step of an opening at 1.5: the width stays, the height climbs from closed to open.
    int lastHeight = 0;
    // 201 samples of progress from 0 to 1 inclusive. The height must never fall from one sample to
    // the next.
    for (int i = 0; i <= 200; ++i)
    {
        const auto size = windowSize(1.5f, logicalHeight(openAmountFromProgress(i / 200.0f)));
        EXPECT_EQ(size.x, 1050);
        EXPECT_GE(size.y, lastHeight);
        lastHeight = size.y;
    }
    // The final sample is fully open: 683 × 1.5 = 1024.5, which rounds to even, giving 1024.
    EXPECT_EQ(lastHeight, 1024);
    EXPECT_FLOAT_EQ(openAmountFromProgress(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(openAmountFromProgress(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(openAmountFromProgress(2.0f), 1.0f);
    // Half open: 0.5 × (683 − 358) = 162.5 is added to the closed height.
    EXPECT_EQ(logicalHeight(0.5f), 358 + 162); // 162.5 rounds to even
}

TEST(EditorLayout, ResizeLimits)
{
    // These match 0.7 and 2.5 times the height with the fraction dropped: 250.6 gives 250, and
    // 1707.5 gives 1707, unlike windowSize's 1708.
    const auto closed = resizeLimits(358, false);
    EXPECT_EQ(closed.minWidth, 490);
    EXPECT_EQ(closed.maxWidth, 1750);
    EXPECT_EQ(closed.minHeight, 250);
    EXPECT_EQ(closed.maxHeight, 895);
    EXPECT_DOUBLE_EQ(closed.aspectRatio, 700.0 / 358.0);

    const auto open = resizeLimits(683, false);
    EXPECT_EQ(open.minHeight, 478);
    EXPECT_EQ(open.maxHeight, 1707);

    // While animating, the limits span the closed minimum to the open maximum. An aspect ratio of
    // 0 leaves the proportions free.
    const auto moving = resizeLimits(500, true);
    EXPECT_EQ(moving.minHeight, 250);
    EXPECT_EQ(moving.maxHeight, 1707);
    EXPECT_DOUBLE_EQ(moving.aspectRatio, 0.0);
}

TEST(EditorLayout, ResizeGripHugsTheCorner)
{
    // The grip's right and bottom edges meet the window's: 700 − 14 = 686 and 683 − 14 = 669.
    EXPECT_EQ(resizeGripBounds(700, 683, 1.0f), juce::Rectangle<int>(686, 669, 14, 14));
    EXPECT_EQ(resizeGripBounds(490, 251, 0.7f), juce::Rectangle<int>(478, 239, 12, 12));
    EXPECT_EQ(resizeGripBounds(1750, 1708, 2.5f), juce::Rectangle<int>(1715, 1673, 35, 35));
}

TEST(EditorLayout, GlassScreensBehindPadAndCurve)
{
    // The first area's x and width (6, 158) match the fuzz-tone pad's design rectangle.
    ASSERT_EQ(glassAreas().size(), 2u);
    EXPECT_FLOAT_EQ(glassAreas()[0].x, 6.0f);
    EXPECT_FLOAT_EQ(glassAreas()[0].width, 158.0f);
    EXPECT_FLOAT_EQ(glassAreas()[1].x, 169.0f);
    EXPECT_FLOAT_EQ(glassAreas()[1].width, 432.0f);
    EXPECT_FLOAT_EQ(glassAreas()[1].cornerRadius, 3.0f);
}
