// Renders every control at rest, hovered and active in a dark and a light
// scheme into PNGs under the build folder (tests/control-pictures/), to be
// looked at, and measures on them what every such picture must show.
#include "controls/AdvancedToggle.h"
#include "controls/BrandBadge.h"
#include "controls/ControlRig.h"
#include "controls/CornerResizeGrip.h"
#include "controls/IconButton.h"
#include "controls/LampBadge.h"
#include "controls/LevelMeter.h"
#include "controls/MeterReadout.h"
#include "controls/MouseEvents.h"
#include "controls/SettingsCog.h"
#include "controls/SyncBadge.h"
#include "controls/TextSlider.h"
#include "controls/WumpKnob.h"
#include "gui/PaintHelpers.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/PictureMeasure.h"

#include <gtest/gtest.h>

#include <functional>

namespace WUMP_UNIT_ID
{

namespace
{
// Space left on every side of a control in a cell, in output pixels, added after zooming.
constexpr int cellPadding = 14;

enum class State
{
    rest,
    hovered,
    active
};
// Indexed by column % 3: columns 0 to 2 and 3 to 5 each run rest, hovered, active.
const State states[] = {State::rest, State::hovered, State::active};

// Next to the test executable, so each build writes its own pictures.
juce::File pictureFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile("control-pictures");
}

// How a row's three states must compare on the picture.
enum class Looks
{
    differByState,   // rest, hovered and active each look different
    activeAsHovered, // the active state is drawn as the hovered one: no pressed look of its own
    alike            // the control has one look whatever the pointer does
};

// One picture: a row per control, three states side by side, dark scheme on the
// left, light on the right. Every cell is also kept as an image of its own, so a
// test can measure what it shows.
class Sheet
{
public:
    // Each control is drawn 3 times its size unless a sheet asks for more, as the close-up does
    // with 7.
    explicit Sheet(float zoomToUse = 3.0f) : zoom(zoomToUse) {}

    using Make = std::function<std::unique_ptr<juce::Component>(const Scheme&, State, ManualAnimationClock&)>;

    // Rows are drawn top to bottom in the order added, and cell() and the checks use that same
    // index.
    void addRow(juce::Rectangle<int> size, Make make, Looks looks = Looks::differByState)
    {
        rows.push_back({size, std::move(make), looks});
    }

    // One control in one state on its scheme's ground, made afresh.
    juce::Image renderCell(size_t row, int column) const
    {
        const auto& r = rows[row];
        // The schemes are set by write, which must run before any cell is rendered.
        const auto& scheme = column < 3 ? *dark : *light;
        juce::Image cell(juce::Image::ARGB, cellWidth(), rowHeight(r), true);
        juce::Graphics g(cell);
        g.fillAll(scheme.bg);
        // A new clock per cell, so every render starts from the same animation time.
        ManualAnimationClock clock;
        auto component = r.make(scheme, states[column % 3], clock);
        // The row's size overrides whatever bounds make set; for the close-up, a knob set to 80 by
        // 80 is painted at 80 by 62.
        component->setBounds(r.size);
        // Zoom first, then shift by the padding: a control point (40, 30) at zoom 3 lands at (134,
        // 104) in the cell.
        g.addTransform(juce::AffineTransform::scale(zoom).translated(static_cast<float>(cellPadding),
                                                                     static_cast<float>(cellPadding)));
        // Paints the component along with its children, which the meter row needs since its owner
        // draws nothing of its own.
        component->paintEntireComponent(g, false);
        return cell;
    }

    // Stores the scheme pointers that renderCell and the later checks use, so both schemes must
    // outlive those calls.
    bool write(const juce::String& name, const Scheme& darkScheme, const Scheme& lightScheme)
    {
        dark = &darkScheme;
        light = &lightScheme;
        int height = 0;
        for (auto& row : rows)
            height += rowHeight(row);
        // Six cells across (three states times two schemes); the height is the sum of every row's
        // height.
        juce::Image image(juce::Image::ARGB, cellWidth() * 6, height, true);
        juce::Graphics g(image);

        // Rebuilt on each write, one image per row and column, in the same order as the picture.
        cells.clear();
        int y = 0;
        for (size_t row = 0; row < rows.size(); ++row)
        {
            cells.emplace_back();
            for (int column = 0; column < 6; ++column)
            {
                cells.back().push_back(renderCell(row, column));
                g.drawImageAt(cells.back().back(), column * cellWidth(), y);
            }
            y += rowHeight(rows[row]);
        }

        auto file = pictureFolder().getChildFile(name + ".png");
        file.getParentDirectory().createDirectory();
        // Deleted first because FileOutputStream appends to an existing file, which would leave
        // old bytes in the PNG.
        file.deleteFile();
        juce::FileOutputStream out(file);
        // True only if the file opened and the whole PNG was written.
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
    }

    // What every sheet must show: each control painted something on its ground, over
    // its own bounds (glows may spill beyond them); its states look as its row says;
    // the same control painted afresh is the same picture, since nothing on it
    // depends on the time it took.
    void expectEveryCellAsItsRowSays() const
    {
        for (size_t row = 0; row < rows.size(); ++row)
            for (int column = 0; column < 6; ++column)
            {
                SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
                const auto& cell = cells[row][column];
                // A cell of plain scheme ground; the box where the rendered cell differs from it
                // is what the control drew.
                juce::Image ground(juce::Image::ARGB, cell.getWidth(), cell.getHeight(), true);
                ground.clear(ground.getBounds(), (column < 3 ? *dark : *light).bg);
                const auto drawn = picturemeasure::differenceBounds(cell, ground);
                EXPECT_FALSE(drawn.isEmpty());
                // The control's own area in the cell: a 24 by 24 icon at zoom 3 with padding 14
                // becomes (14, 14, 72, 72).
                const auto bounds = (rows[row].size.toFloat() * zoom)
                                        .translated(static_cast<float>(cellPadding), static_cast<float>(cellPadding))
                                        .getSmallestIntegerContainer();
                // Glows may spill past the bounds, so overlap with them is all that is required.
                EXPECT_TRUE(bounds.intersects(drawn)) << drawn.toString() << " away from " << bounds.toString();
                // A second render of the same cell must match pixel for pixel.
                EXPECT_TRUE(picturemeasure::differenceBounds(cell, renderCell(row, column)).isEmpty());
                // The first column of each scheme has no state of that scheme to its left to
                // compare with.
                if (column % 3 == 0)
                    continue;
                const bool same = picturemeasure::differenceBounds(cell, cells[row][column - 1]).isEmpty();
                const auto looks = rows[row].looks;
                // Alike rows match at every step, active-as-hovered rows only between hovered and
                // active, and the rest never match.
                const bool expectSame =
                    looks == Looks::alike || (looks == Looks::activeAsHovered && states[column % 3] == State::active);
                EXPECT_EQ(same, expectSame) << "against the state to its left";
            }
    }

    const juce::Image& cell(size_t row, int column) const { return cells[row][column]; }

private:
    struct Row
    {
        juce::Rectangle<int> size;
        Make make;
        Looks looks;
    };

    // The widest row sets every cell's width: a 120-wide slider at zoom 3 gives 360 + 28 = 388.
    int cellWidth() const
    {
        int w = 0;
        for (auto& row : rows)
            w = juce::jmax(w, static_cast<int>(row.size.getWidth() * zoom) + 2 * cellPadding);
        return w;
    }
    // For example, the 130-high meter row at zoom 3 is 390 + 28 = 418 high.
    int rowHeight(const Row& row) const { return static_cast<int>(row.size.getHeight() * zoom) + 2 * cellPadding; }

    float zoom;
    std::vector<Row> rows;
    const Scheme* dark = nullptr;
    const Scheme* light = nullptr;
    std::vector<std::vector<juce::Image>> cells;
};

// Brings a hover-animated button to its state: hover run to the end, or pressed
// and on.
template <typename Button> void prepare(Button& button, State state, ManualAnimationClock& clock)
{
    // Sized so the enter event has a place inside it; renderCell later gives the button its row's
    // size.
    button.setBounds(0, 0, 10, 10);
    if (state != State::rest)
        button.mouseEnter(mouse::at(button, {1.0f, 1.0f}, mouse::none));
    if (state == State::active)
        button.setState(juce::Button::buttonDown);
    // Runs the clock far enough for the hover animation to reach its end.
    clock.advance(1000);
}

// Schemes picked by name; the first test checks that they really are dark and light.
const Scheme& darkScheme()
{
    return getScheme(findSchemeIndex("RELAY"));
}
const Scheme& lightScheme()
{
    return getScheme(findSchemeIndex("PRISM"));
}
} // namespace

TEST(ControlPictures, ButtonsAndBadges)
{
    ASSERT_TRUE(isLightScheme(lightScheme()));
    ASSERT_FALSE(isLightScheme(darkScheme()));
    Sheet sheet;

    sheet.addRow({0, 0, 40, 23},
                 [](const Scheme& s, State state, ManualAnimationClock& clock)
                 {
                     auto lamp = std::make_unique<LampBadge>();
                     lamp->scheme = &s;
                     // The lamp is on only in the active column.
                     lamp->setToggleState(state == State::active, juce::dontSendNotification);
                     prepare(*lamp, state, clock);
                     return lamp;
                 });
    sheet.addRow({0, 0, 44, 16},
                 [](const Scheme& s, State state, ManualAnimationClock& clock)
                 {
                     auto sync = std::make_unique<SyncBadge>();
                     sync->scheme = &s;
                     sync->onColour = juce::Colour(0xffe85b2e);
                     sync->setToggleState(state == State::active, juce::dontSendNotification);
                     prepare(*sync, state, clock);
                     return sync;
                 });
    // One row for each of the icon kinds 0 to 3; their active state has no pressed look.
    for (int kind = 0; kind < 4; ++kind)
        sheet.addRow(
            {0, 0, 24, 24},
            [kind](const Scheme& s, State state, ManualAnimationClock& clock)
            {
                auto icon = std::make_unique<IconButton>(kind, "icon");
                icon->scheme = &s;
                prepare(*icon, state, clock);
                return icon;
            },
            Looks::activeAsHovered);
    sheet.addRow({0, 0, 36, 22},
                 [](const Scheme& s, State state, ManualAnimationClock& clock)
                 {
                     auto toggle = std::make_unique<AdvancedToggle>();
                     toggle->scheme = &s;
                     // The toggle shows open only when active.
                     toggle->setOpen(state == State::active);
                     prepare(*toggle, state, clock);
                     return toggle;
                 });
    sheet.addRow({0, 0, 21, 21},
                 [](const Scheme& s, State state, ManualAnimationClock& clock)
                 {
                     auto cog = std::make_unique<SettingsCog>();
                     cog->scheme = &s;
                     cog->menuShowing = state == State::active;
                     prepare(*cog, state, clock);
                     return cog;
                 });
    // The grip ignores the state it is given, so all three cells must match.
    sheet.addRow(
        {0, 0, 14, 14},
        [](const Scheme& s, State, ManualAnimationClock&)
        {
            auto grip = std::make_unique<CornerResizeGrip>();
            grip->scheme = &s;
            return grip;
        },
        Looks::alike);
    sheet.addRow(
        {0, 0, 99, 23},
        [](const Scheme& s, State state, ManualAnimationClock&)
        {
            auto badge = std::make_unique<BrandBadge>();
            badge->scheme = &s;
            // The logo is built only once the scheme is set.
            badge->refreshLogo();
            // In the active column the badge reports bypassed, and it is entered only in the
            // hovered column.
            badge->isBypassed = [state] { return state == State::active; };
            if (state == State::hovered)
                badge->mouseEnter(mouse::at(*badge, {1.0f, 1.0f}, mouse::none));
            return badge;
        },
        Looks::activeAsHovered); // bypassed, the badge is drawn at its hovered strength

    ASSERT_TRUE(sheet.write("buttons", darkScheme(), lightScheme()));
    sheet.expectEveryCellAsItsRowSays();
}

TEST(ControlPictures, KnobsSlidersAndMeters)
{
    // Values set once, before any rows; every knob and slider cell reads this same tree through
    // the captured reference.
    ControlRig rig;
    rig.set("in_gain", 7.5f);
    rig.set("shift", 64.0f);
    rig.set("mix", 65.0f);
    rig.set("dry_gain", -4.5f);
    Sheet sheet;

    sheet.addRow({0, 0, 80, 80},
                 [&rig](const Scheme& s, State state, ManualAnimationClock& clock)
                 {
                     auto knob = std::make_unique<WumpKnob>(rig.tree(), "in_gain", "INPUT", "dB");
                     knob->setScheme(&s);
                     knob->markerStyle = 2;
                     knob->setBounds(0, 0, 80, 80);
                     if (state != State::rest)
                         knob->mouseEnter(mouse::at(*knob, {40.0f, 30.0f}, mouse::none));
                     // The active input knob is hovered and also pressed.
                     if (state == State::active)
                         knob->mouseDown(mouse::at(*knob, {40.0f, 30.0f}));
                     clock.advance(1000);
                     knob->advanceAnimations();
                     return knob;
                 });
    sheet.addRow({0, 0, 80, 80},
                 [&rig](const Scheme& s, State state, ManualAnimationClock& clock)
                 {
                     auto knob = std::make_unique<WumpKnob>(rig.tree(), "shift", "SHIFT", "");
                     knob->setScheme(&s);
                     knob->bipolar = true;
                     knob->markerStyle = 1;
                     knob->setBounds(0, 0, 80, 80);
                     // This knob is hovered only in its hovered column, and its active state opens
                     // the value editor instead of a press.
                     if (state == State::hovered)
                         knob->mouseEnter(mouse::at(*knob, {40.0f, 30.0f}, mouse::none));
                     if (state == State::active)
                         knob->openValueEditor();
                     clock.advance(1000);
                     knob->advanceAnimations();
                     return knob;
                 });
    // Two slider rows: "mix" shown as a percent labelled MIX, "dry_gain" in decibels labelled DRY.
    for (const auto* id : {"mix", "dry_gain"})
        sheet.addRow({0, 0, 120, 22},
                     [&rig, id](const Scheme& s, State state, ManualAnimationClock&)
                     {
                         auto slider =
                             std::make_unique<TextSlider>(rig.tree(), id, juce::String(id) == "mix" ? "MIX" : "DRY");
                         slider->scheme = &s;
                         slider->displayMode = juce::String(id) == "mix" ? TextSlider::percent : TextSlider::decibels;
                         slider->setBounds(0, 0, 120, 22);
                         slider->refresh();
                         if (state != State::rest)
                             slider->mouseEnter(mouse::at(*slider, {1.0f, 1.0f}, mouse::none));
                         if (state == State::active)
                             slider->mouseDown(mouse::at(*slider, {60.0f, 11.0f}));
                         return slider;
                     });
    sheet.addRow({0, 0, 60, 130},
                 [](const Scheme& s, State state, ManualAnimationClock&)
                 {
                     // Two meters with readouts; resting low, near 0 dB, and hot.
                     const float db = state == State::rest ? -24.0f : (state == State::hovered ? -1.0f : 5.5f);
                     struct Owner : juce::Component
                     {
                         // Deletes the meter and readout it was given as raw children, which
                         // addAndMakeVisible does not take ownership of.
                         ~Owner() override { deleteAllChildren(); }
                     };
                     auto owner = std::make_unique<Owner>();
                     auto* meter = new LevelMeter();
                     auto* readout = new MeterReadout();
                     owner->addAndMakeVisible(meter);
                     owner->addAndMakeVisible(readout);
                     meter->setBounds(4, 0, 12, 116);
                     readout->setBounds(0, 116, 40, 12);
                     meter->scheme = &s;
                     meter->hotColour = juce::Colour(0xffe8365b);
                     readout->scheme = &s;
                     // The readout takes its value from this meter.
                     readout->meter = meter;
                     // Decibels to linear gain: -24 dB is about 0.063, -1 dB about 0.891 and 5.5
                     // dB about 1.884, the only one above full scale.
                     meter->setLevel(std::pow(10.0f, db / 20.0f), 0.016f);
                     readout->refresh();
                     return std::unique_ptr<juce::Component>(std::move(owner));
                 });

    ASSERT_TRUE(sheet.write("knobs-sliders-meters", darkScheme(), lightScheme()));
    sheet.expectEveryCellAsItsRowSays();
    // The meters' row: the hot colour lights only where the level is above 0 dB.
    for (int column : {0, 1, 2, 3, 4, 5})
    {
        // The meter row is row 4: two knobs, two sliders, then meters.
        const auto& meters = sheet.cell(4, column);
        // The hot colour, within a 0.02 hue tolerance, must appear only in the active columns, 2
        // and 5.
        EXPECT_EQ(picturemeasure::countHue(meters, meters.getBounds(), juce::Colour(0xffe8365b), 0.02f) > 0,
                  column % 3 == 2)
            << column;
    }

    // The pointer's glow and the bevel need a closer look.
    Sheet closeUp(7.0f);
    // The same input knob, drawn at zoom 7 and given a row 62 high.
    closeUp.addRow({0, 0, 80, 62},
                   [&rig](const Scheme& s, State state, ManualAnimationClock& clock)
                   {
                       auto knob = std::make_unique<WumpKnob>(rig.tree(), "in_gain", "INPUT", "dB");
                       knob->setScheme(&s);
                       knob->setBounds(0, 0, 80, 80);
                       if (state != State::rest)
                           knob->mouseEnter(mouse::at(*knob, {40.0f, 30.0f}, mouse::none));
                       if (state == State::active)
                           knob->mouseDown(mouse::at(*knob, {40.0f, 30.0f}));
                       clock.advance(1000);
                       knob->advanceAnimations();
                       return knob;
                   });
    ASSERT_TRUE(closeUp.write("knob-close-up", darkScheme(), lightScheme()));
    closeUp.expectEveryCellAsItsRowSays();
    // The value editor the active shift knob opened, and whatever else the controls posted, are gone.
    EXPECT_TRUE(messages::flushPosted(3));
}
} // namespace WUMP_UNIT_ID
