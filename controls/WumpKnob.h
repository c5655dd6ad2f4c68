#pragma once

#include "controls/ChangeGesture.h"
#include "controls/DragCutOff.h"
#include "controls/FineDragMode.h"
#include "controls/KnobTexts.h"
#include "controls/OutsideClickCommitter.h"
#include "gui/AnimatedValue.h"
#include "gui/DeviceImage.h"
#include "presets/Scheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The editor's rotary knob: a 270-degree arc around a shaded face with a
// pointer and a label strip. Bound to one parameter through a hidden slider and
// the framework's slider attachment. The hidden slider never sees a mouse, so
// the knob opens the host's change gesture itself, at the first change of value
// and never for an edit that changes nothing: a drag is one gesture from its
// first change to the release, a typed value one, a reset glide one from its
// first write to its last. A press, a typed value, a new double-click, a preset load or a write from elsewhere stops a
// running glide first, so the value follows one hand at a time. Vertical drag (200 px for the whole travel; Shift for
// fine steps), a detent with snapping and a symmetric drag skew, a typed value editor, and a double-click glide to a
// reset value.
class WumpKnob : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    WumpKnob(juce::AudioProcessorValueTreeState& apvts, const juce::String& paramID, const juce::String& name,
             const juce::String& unit);
    ~WumpKnob() override;

    void setValueTextFunction(std::function<juce::String(double)> function);
    void setTextParseFunction(std::function<double(const juce::String&)> function);
    void setLabelLayout(float radius, float labelTop, float labelHeight, float labelFontSize);
    void setScheme(const Scheme* newScheme);
    void updateTooltip();

    juce::String getValueText() const;
    juce::String getDisplayText() const;
    double getNormalisedValue() const;
    double parseValueText(const juce::String& text) const;
    double getFineStep(double value) const;
    float getArcInset() const noexcept { return 0.0345f * radius + 1.5f; }
    juce::Point<float> getKnobCentre() const noexcept;
    bool hasLabelStrip() const noexcept { return labelHeight >= 8.0f; }

    void openValueEditor();
    void commitValueEditor();
    void closeValueEditor();
    void applyEditorColours();
    juce::TextEditor* getValueEditor() const noexcept { return valueEditor.get(); }
    OutsideClickCommitter* getCommitter() const noexcept { return committer.get(); }

    juce::Slider& getSlider() noexcept { return slider; }
    bool isDragging() const noexcept { return dragging; }
    bool isGliding() const noexcept { return glideActive; }
    // Ends a running reset glide at once at its target, written as its last step would write it (the editor does
    // this when it closes, so a reset is never left half-way), unless another hand has moved the parameter since.
    void finishResetGlide();
    // Stops a running reset glide where it stands and ends its gesture: something else takes the value now (the
    // user's hand, a loaded preset).
    void stopResetGlide();
    // Advances the hover, press and glide by hand, as the 16 ms timer does.
    void advanceAnimations() { timerCallback(); }

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    // The device-resolution copy the knob is composited from, remade whenever what it shows changes.
    const DeviceImage& getPicture() const { return picture; }

    std::function<void()> onValueChange;
    juce::String description;
    const Scheme* scheme = nullptr;
    float radius = 28.5f;
    float labelTop = 60.0f;
    float labelHeight = 15.0f;
    float labelFontSize = 15.0f;
    int markerStyle = 0; // 0 none, 1 minus and plus, 2 down and up arrows
    bool bipolar = false;
    bool useParameterRange = false;
    bool inverted = false;
    double detentValue = 0.0;
    double snapDistance = 0.0;
    double dragSkew = 1.0;
    std::function<double(const juce::String& paramID, double defaultValue)> resetValueFunction;

private:
    void timerCallback() override;
    void beginDrag(const juce::MouseEvent&);
    void endDrag();
    // Ends the gesture once neither a drag nor a glide is still writing through it.
    void releaseGesture();
    void startResetGlide();
    // Whether someone else has written the parameter since the glide's last step.
    bool movedByAnotherHand() const;
    double getDetentPosition() const;
    double toPosition(double value) const;
    double fromPosition(double position) const;
    void writeValue(double value);
    float getGlowLevel() const;
    // Everything the knob's picture depends on: a repaint with the same inputs only composites the copy.
    struct PaintInputs
    {
        const Scheme* scheme = nullptr;
        int width = 0, height = 0;
        float radius = 0.0f, labelTop = 0.0f, labelHeight = 0.0f, labelFontSize = 0.0f;
        int markerStyle = 0;
        bool bipolar = false, showingValue = false, editorOpen = false;
        float position = 0.0f, hover = 0.0f, press = 0.0f;
        juce::String text;

        bool operator==(const PaintInputs& other) const;
    };
    PaintInputs paintInputs() const;
    void paintKnob(juce::Graphics&);
    void drawMarkers(juce::Graphics&, const Scheme&, juce::Point<float> centre);
    void drawArrowMarker(juce::Graphics&, float x, float direction);
    void startTimerIfIdle();

    juce::Slider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::RangedAudioParameter* parameter = nullptr;
    const juce::String knobName;
    const juce::String unit;
    std::function<juce::String(double)> valueTextFunction;
    std::function<double(const juce::String&)> textParseFunction;
    bool dragging = false;
    bool hovered = false;
    float dragStartY = 0.0f;
    double dragStartValue = 0.0;
    double dragStartNormalised = 0.0;
    bool fineDrag = false;
    FineDragMode fineDragMode{*this, fineDrag, [this](const juce::MouseEvent& event) { beginDrag(event); }};
    std::unique_ptr<juce::TextEditor> valueEditor;
    std::unique_ptr<OutsideClickCommitter> committer;
    AnimatedValue hoverAnim;
    AnimatedValue pressAnim;
    bool glideActive = false;
    double glideFrom = 0.0;
    double glideTo = 0.0;
    juce::uint32 glideStartMs = 0;
    int glideDurationMs = 180;
    // The parameter's normalised value as the glide last left it: any other value at the next step was written by
    // someone else (host automation, another control), who has the parameter from then on.
    float glideWritten = 0.0f;
    DeviceImage picture;
    PaintInputs paintedInputs;
    int pictureVersion = 0;
    // Shared by the drag, the glide and a typed value: one open gesture at a time, also where they overlap.
    ChangeGesture gesture;
    // A knob hidden, disabled or removed mid-drag (the advanced panel closing) takes no more of that drag.
    DragCutOff dragCutOff{*this, [this] { endDrag(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WumpKnob)
};
