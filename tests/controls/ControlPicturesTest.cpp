// Renders every control at rest, hovered and active in a dark and a light
// scheme into PNGs under the build folder (tests/control-pictures/), to be
// looked at: what only a picture can show.
#include "controls/AdvancedToggle.h"
#include "controls/BrandBadge.h"
#include "controls/ControlRig.h"
#include "controls/IconButton.h"
#include "controls/LampBadge.h"
#include "controls/LevelMeter.h"
#include "controls/MeterReadout.h"
#include "controls/MouseEvents.h"
#include "controls/SyncBadge.h"
#include "controls/TextSlider.h"
#include "controls/WumpKnob.h"
#include "editor/CornerResizeGrip.h"
#include "gui/PaintHelpers.h"
#include "editor/SettingsCog.h"
#include "support/ManualAnimationClock.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int cellPadding = 14;

enum class State
{
    rest,
    hovered,
    active
};
const State states[] = {State::rest, State::hovered, State::active};

juce::File pictureFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile("control-pictures");
}

// One picture: a row per control, three states side by side, dark scheme on the
// left, light on the right.
class Sheet
{
public:
    explicit Sheet(float zoomToUse = 3.0f) : zoom(zoomToUse) {}

    using Make = std::function<std::unique_ptr<juce::Component>(const Scheme&, State, ManualAnimationClock&)>;

    void addRow(juce::Rectangle<int> size, Make make) { rows.push_back({size, std::move(make)}); }

    bool write(const juce::String& name, const Scheme& dark, const Scheme& light)
    {
        int cellW = 0, height = 0;
        for (auto& row : rows)
        {
            cellW = juce::jmax(cellW, static_cast<int>(row.size.getWidth() * zoom) + 2 * cellPadding);
            height += static_cast<int>(row.size.getHeight() * zoom) + 2 * cellPadding;
        }
        juce::Image image(juce::Image::ARGB, cellW * 6, height, true);
        juce::Graphics g(image);

        int y = 0;
        for (auto& row : rows)
        {
            const int rowH = static_cast<int>(row.size.getHeight() * zoom) + 2 * cellPadding;
            for (int column = 0; column < 6; ++column)
            {
                const auto& scheme = column < 3 ? dark : light;
                const auto state = states[column % 3];
                g.setColour(scheme.bg);
                g.fillRect(column * cellW, y, cellW, rowH);

                ManualAnimationClock clock;
                auto component = row.make(scheme, state, clock);
                component->setBounds(row.size);
                juce::Graphics::ScopedSaveState save(g);
                g.addTransform(juce::AffineTransform::scale(zoom).translated(
                    static_cast<float>(column * cellW + cellPadding), static_cast<float>(y + cellPadding)));
                component->paintEntireComponent(g, false);
            }
            y += rowH;
        }

        auto file = pictureFolder().getChildFile(name + ".png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out(file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
    }

private:
    struct Row
    {
        juce::Rectangle<int> size;
        Make make;
    };
    float zoom;
    std::vector<Row> rows;
};

// Brings a hover-animated button to its state: hover run to the end, or pressed
// and on.
template <typename Button> void prepare(Button& button, State state, ManualAnimationClock& clock)
{
    button.setBounds(0, 0, 10, 10);
    if (state != State::rest)
        button.mouseEnter(mouse::at(button, {1.0f, 1.0f}, mouse::none));
    if (state == State::active)
        button.setState(juce::Button::buttonDown);
    clock.advance(1000);
}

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
    for (int kind = 0; kind < 4; ++kind)
        sheet.addRow({0, 0, 24, 24},
                     [kind](const Scheme& s, State state, ManualAnimationClock& clock)
                     {
                         auto icon = std::make_unique<IconButton>(kind, "icon");
                         icon->scheme = &s;
                         prepare(*icon, state, clock);
                         return icon;
                     });
    sheet.addRow({0, 0, 36, 22},
                 [](const Scheme& s, State state, ManualAnimationClock& clock)
                 {
                     auto toggle = std::make_unique<AdvancedToggle>();
                     toggle->scheme = &s;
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
    sheet.addRow({0, 0, 14, 14},
                 [](const Scheme& s, State, ManualAnimationClock&)
                 {
                     auto grip = std::make_unique<CornerResizeGrip>();
                     grip->scheme = &s;
                     return grip;
                 });
    sheet.addRow({0, 0, 99, 23},
                 [](const Scheme& s, State state, ManualAnimationClock&)
                 {
                     auto badge = std::make_unique<BrandBadge>();
                     badge->scheme = &s;
                     badge->refreshLogo();
                     badge->isBypassed = [state] { return state == State::active; };
                     if (state == State::hovered)
                         badge->mouseEnter(mouse::at(*badge, {1.0f, 1.0f}, mouse::none));
                     return badge;
                 });

    EXPECT_TRUE(sheet.write("buttons", darkScheme(), lightScheme()));
}

TEST(ControlPictures, KnobsSlidersAndMeters)
{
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
                     if (state == State::hovered)
                         knob->mouseEnter(mouse::at(*knob, {40.0f, 30.0f}, mouse::none));
                     if (state == State::active)
                         knob->openValueEditor();
                     clock.advance(1000);
                     knob->advanceAnimations();
                     return knob;
                 });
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
                     readout->meter = meter;
                     meter->setLevel(std::pow(10.0f, db / 20.0f), 0.016f);
                     readout->refresh();
                     return std::unique_ptr<juce::Component>(std::move(owner));
                 });

    EXPECT_TRUE(sheet.write("knobs-sliders-meters", darkScheme(), lightScheme()));

    // The pointer's glow and the bevel need a closer look.
    Sheet closeUp(7.0f);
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
    EXPECT_TRUE(closeUp.write("knob-close-up", darkScheme(), lightScheme()));
    mouse::runMessages();
}
