#pragma once

#include "controls/ChangeGesture.h"
#include "controls/DragCutOff.h"
#include "controls/FineDragMode.h"
#include "controls/OutsideClickCommitter.h"
#include "presets/Scheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// A parameter control drawn as text only: a chamfered box with a label on the
// left and the value on the right. Vertical drag (160 px for the whole range;
// Shift for one step per 8 px), an inline editor over the value, double-click
// on the label to reset. It writes the parameter itself, and every edit that
// changes the value is exactly one host change gesture, begun at the first
// change (an edit that changes nothing sends nothing), a drag keeping its
// gesture open until the release, or until the slider is hidden, disabled or
// removed under it.
class TextSlider : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum DisplayMode
    {
        percent = 0,
        decibels = 1
    };

    TextSlider(juce::AudioProcessorValueTreeState& apvts, const juce::String& paramID, const juce::String& label);
    ~TextSlider() override;

    void setResetValueFunction(std::function<double(const juce::String&, double)> function);

    // Follows the parameter (host automation, preset loads); repaints only when
    // it moved. Polled by the editor's timer.
    void refresh();

    juce::String formatValue(float value) const;
    juce::String getValueText() const;
    // Reads typed text: "%", spaces and the letters of "dB" are dropped, then the
    // leading number is taken.
    static double parseTypedValue(const juce::String& text);

    float getValueColumnWidth() const;
    float getGroupOffset() const;
    juce::Rectangle<float> getValueTextArea() const;

    void openTextEditor();
    void commitTextEdit();
    void cancelTextEdit();
    juce::TextEditor* getTextEditor() const noexcept { return textEditor.get(); }
    OutsideClickCommitter* getCommitter() const noexcept { return committer.get(); }
    bool isDragging() const noexcept { return dragging; }

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    const juce::String label;
    int displayMode = percent;
    const Scheme* scheme = nullptr;

private:
    void beginDrag(const juce::MouseEvent&);
    void endDrag();
    juce::Font labelFont() const;
    float shownValue(float normalised) const;

    juce::RangedAudioParameter* parameter = nullptr;
    std::function<double(const juce::String&, double)> resetValueFunction;
    float lastValue = 0.0f;
    int dragStartY = 0;
    float dragStartNormalised = 0.0f;
    float dragStartValue = 0.0f;
    bool fineDrag = false;
    FineDragMode fineDragMode{*this, fineDrag, [this](const juce::MouseEvent& event) { beginDrag(event); }};
    bool dragging = false;
    bool hovered = false;
    std::unique_ptr<juce::TextEditor> textEditor;
    std::unique_ptr<OutsideClickCommitter> committer;
    ChangeGesture dragGesture{parameter};
    DragCutOff dragCutOff{*this, [this] { endDrag(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TextSlider)
};
