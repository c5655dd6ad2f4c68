/*
 * Crosses four controls with six ways of cutting one off mid-drag, building a fresh host, window,
 * parent and control for each of the 24 pairs. Each control comes from a factory given the host's
 * tree, with a function naming the point to press on it. A GestureLog attached after the setup
 * writes counts only what the drag sends. The drag is started, the cut applied, and the log's
 * totals at that moment must stay unchanged through the remaining move and release.
 */
#include "controls/ControlTestRig.h"
#include "controls/EqCurve.h"
#include "controls/ErosionPad.h"
#include "controls/TextSlider.h"
#include "controls/WumpKnob.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A control that can no longer be dragged (hidden, disabled, or taken out of the window, itself or a component it
// sits in) ends its drag there and then: its gestures close at once and the rest of the drag writes nothing, while
// the framework goes on handing it the held button's moves and the release.
namespace
{
// One control under test: its label, how to build and size it on a tree, and where to press so the
// drag starts on something draggable.
struct Dragged
{
    const char* name;
    std::function<std::unique_ptr<juce::Component>(juce::AudioProcessorValueTreeState&)> make;
    std::function<juce::Point<float>(juce::Component&)> grip;
};

// Each control is built at the bounds its grip function expects, so the pressed point lands on its
// knob, handle or text.
const Dragged controls[] = {
    {"knob",
     [](juce::AudioProcessorValueTreeState& tree)
     {
         auto knob = std::make_unique<WumpKnob>(tree, "tight", "TIGHT", "%");
         knob->setBounds(0, 0, 80, 80);
         return std::unique_ptr<juce::Component>(std::move(knob));
     },
     [](juce::Component& c) { return static_cast<WumpKnob&>(c).getKnobCentre(); }},
    {"text slider",
     [](juce::AudioProcessorValueTreeState& tree)
     {
         auto slider = std::make_unique<TextSlider>(tree, "mix", "MIX");
         slider->setBounds(0, 0, 88, 21);
         return std::unique_ptr<juce::Component>(std::move(slider));
     },
     [](juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); }},
    {"EQ handle",
     [](juce::AudioProcessorValueTreeState& tree)
     {
         auto curve = std::make_unique<EqCurve>(tree);
         curve->setBounds(0, 0, 432, 150);
         return std::unique_ptr<juce::Component>(std::move(curve));
     },
     [](juce::Component& c) {
         return static_cast<EqCurve&>(c).handlePosition(EqCurve::bell1Handle, {1.0f, 1.0f, 430.0f, 148.0f});
     }},
    {"pad",
     [](juce::AudioProcessorValueTreeState& tree)
     {
         auto pad = std::make_unique<ErosionPad>(tree);
         pad->setBounds(0, 0, 158, 150);
         return std::unique_ptr<juce::Component>(std::move(pad));
     },
     [](juce::Component& c) { return static_cast<ErosionPad&>(c).handlePosition(); }},
};

// One way of making the control undraggable, given the parent it sits in and the control itself.
struct CutOff
{
    const char* name;
    std::function<void(juce::Component& parent, juce::Component& control)> apply;
};

// The last entry needs the parent to sit in a window, which the test arranges before applying it.
const CutOff cutOffs[] = {
    {"its parent hidden", [](juce::Component& parent, juce::Component&) { parent.setVisible(false); }},
    {"itself hidden", [](juce::Component&, juce::Component& control) { control.setVisible(false); }},
    {"its parent disabled", [](juce::Component& parent, juce::Component&) { parent.setEnabled(false); }},
    {"itself disabled", [](juce::Component&, juce::Component& control) { control.setEnabled(false); }},
    {"taken out of its parent",
     [](juce::Component& parent, juce::Component& control) { parent.removeChildComponent(&control); }},
    {"its parent taken out of the window",
     [](juce::Component& parent, juce::Component&) { parent.getParentComponent()->removeChildComponent(&parent); }},
};
} // namespace

TEST(DragCutOff, AControlThatCanNoLongerBeDraggedEndsItsDragAtOnceAndWritesNoMore)
{
    for (const auto& dragged : controls)
        for (const auto& cut : cutOffs)
        {
            SCOPED_TRACE(std::string(dragged.name) + ", " + cut.name);
            // A fresh host per pair, so no gesture or change from an earlier pair is counted.
            auto host = controltest::makeHost();
            juce::Component window, parent;
            window.setVisible(true);
            parent.setVisible(true);
            window.setBounds(0, 0, 600, 300);
            parent.setBounds(0, 0, 600, 300);
            window.addChildComponent(parent);
            auto control = dragged.make(host->tree());
            parent.addAndMakeVisible(*control);
            // Every parameter moves to 0.3 or 0.6 so it starts inside its range, where a drag can
            // change it either way.
            for (auto* p : host->getParameters())
                p->setValueNotifyingHost(p->getValue() > 0.5f ? 0.3f : 0.6f);
            // Made after the setup writes, so they never reach its counts.
            GestureLog log(*host);

            controltest::Mouse mouse(*control);
            const auto from = dragged.grip(*control);
            mouse.down(from);
            mouse.drag(from + juce::Point<float>(5.0f, -20.0f));
            // Stops this pair if the first move neither opened a gesture nor changed a value,
            // since the cut would then test nothing.
            ASSERT_TRUE(log.anyOpen()) << "the drag holds its gestures";
            ASSERT_GT(log.all().changes, 0) << "the drag moved nothing";

            cut.apply(parent, *control);
            EXPECT_FALSE(log.anyOpen()) << "the gestures must end at the cut-off";
            // The totals at the cut, which the rest of the drag must leave unchanged.
            const auto atCut = log.all();

            // The framework still hands the control the rest of the drag.
            mouse.drag(from + juce::Point<float>(15.0f, -60.0f));
            mouse.up(from + juce::Point<float>(15.0f, -60.0f));
            EXPECT_EQ(log.all().changes, atCut.changes) << "the rest of the drag wrote";
            EXPECT_EQ(log.all().begins, atCut.begins);
            EXPECT_TRUE(log.balanced());
            EXPECT_EQ(log.all().begins, log.all().ends);

            // Destroys the control while the log still exists; by declaration order the log would
            // otherwise go first.
            control.reset();
        }
}
