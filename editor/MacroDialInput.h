#pragma once

#include "controls/ChangeGesture.h"
#include "controls/DragCutOff.h"
#include "controls/OutsideClickCommitter.h"
#include "presets/Scheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The mouse and keyboard side of the big WUMP dial that the editor paints itself: a vertical drag (200
// editor pixels sweep the whole range at any scale), a double-click reset, and a small percentage entry
// opened by a right click on the dial or readout or a double-click on the readout. It edits the hidden
// slider attached to the parameter and, since that slider never sees a mouse, opens the host's change
// gesture itself, at the first change of value and never for an edit that changes nothing: a drag is one
// gesture from its first change to the release (or until the editor is hidden, disabled or removed under it),
// a reset or a typed value one each. The editor forwards its mouse events here. Message thread only.
class MacroDialInput
{
public:
    struct Host
    {
        juce::Component& owner; // the editor: parent of the entry, source of positions
        juce::Slider& slider;   // 0..127, attached to the parameter
        std::function<float()> scale;
        std::function<const Scheme&()> scheme;
        std::function<double()> resetValue; // empty optional as NaN: nothing to reset to
        std::function<void()> restartAnimations;
        juce::RangedAudioParameter* parameter = nullptr; // the one the slider is attached to
    };
    explicit MacroDialInput(Host host);
    ~MacroDialInput();

    static constexpr double valuePerPixel = 0.635;

    // Where the painter last put the dial and the readout (logical units); empty until the first paint.
    juce::Rectangle<int> dialHitArea, readoutHitArea;

    void mouseMove(const juce::MouseEvent& e);
    void mouseExit(const juce::MouseEvent& e);
    void mouseDown(const juce::MouseEvent& e);
    void mouseDrag(const juce::MouseEvent& e);
    void mouseUp(const juce::MouseEvent& e);
    void mouseDoubleClick(const juce::MouseEvent& e);
    juce::String getTooltip() const;

    void showValueEntry();
    void commitValueEntry();
    void closeValueEntry();
    juce::TextEditor* getValueEntry() const noexcept { return valueEntry.get(); }

    bool isHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }

    // The slider value after a drag from startY to y (editor pixels).
    static double dragValue(double startValue, float startY, float y) noexcept;
    // The entry's text for a value, and the value a typed percentage stands for.
    static juce::String percentText(double value);
    static double valueFromPercentText(const juce::String& text);

private:
    juce::Point<int> logical(juce::Point<float> editorPixels) const;
    void setHovered(bool over);
    // Runs an entry action later, only while this dial and the same entry still exist: never inside the
    // entry's own callback, which would destroy it under its own feet.
    void postEntryAction(void (MacroDialInput::*action)());
    // Writes the parameter, whose attachment hands the value to the slider at once, inside the dial's gesture:
    // begun just before the first value that changes the parameter, and nothing sent for one it holds already.
    // Without a parameter only the slider moves.
    void writeValue(double value);
    // One write as a gesture of its own, or as part of a drag's when one is open.
    void writeAsOneEdit(double value);
    void endDrag();

    Host host;
    bool hovered = false, dragging = false;
    juce::Point<float> dragStart;
    double dragStartValue = 0.0;
    juce::Point<float> lastMouse;
    std::unique_ptr<juce::TextEditor> valueEntry;
    std::unique_ptr<OutsideClickCommitter> valueEntryCommitter;
    int entryGeneration = 0;
    ChangeGesture gesture{host.parameter};
    DragCutOff dragCutOff{host.owner, [this] { endDrag(); }};

    JUCE_DECLARE_WEAK_REFERENCEABLE(MacroDialInput)
    JUCE_DECLARE_NON_COPYABLE(MacroDialInput)
};
