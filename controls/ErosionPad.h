#pragma once

#include "controls/ChangeGesture.h"
#include "controls/DragCutOff.h"
#include "controls/EditGestures.h"
#include "controls/RescaleWatch.h"
#include "controls/FrequencyEntry.h"
#include "gui/AnimatedValue.h"
#include "presets/Scheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The X/Y pad of the FUZZ tone filter: across, the tone frequency (200 Hz to 18 kHz, logarithmic); up, the FUZZ
// macro; Ctrl-drag or the wheel, the filter's width; a key at the top left switches the tone on; a right click
// on the handle types a frequency in. It draws the tone filter's response from the same Q and mix as the
// chain. Every edit goes through the parameters inside change gestures, and only where it changes a value; a drag
// begins a parameter's gesture at its first change and holds it to the release, or until the pad is hidden,
// disabled or removed under it. Message thread only.
class ErosionPad : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit ErosionPad(juce::AudioProcessorValueTreeState& tree);
    ~ErosionPad() override;

    void refresh();
    juce::Point<float> handlePosition() const;
    float frequencyAtX(float x) const;
    float xForFrequency(float f) const;
    void openFrequencyEntry();
    static void applyEnteredFrequency(juce::Component::SafePointer<ErosionPad> pad, const juce::String& text);

    // The label shown while the handle is hovered or dragged: "4 kHz   W 1.00" or "4 kHz   FLAT".
    juce::String labelText() const;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

    juce::AudioProcessorValueTreeState* parameters;
    const Scheme* scheme = nullptr;
    juce::RangedAudioParameter *buzzParam = nullptr, *freqParam = nullptr, *widthParam = nullptr;
    FrequencyEntry frequencyEntry;
    juce::RangedAudioParameter* onParam = nullptr;
    float lastBuzz = -1.0f, lastFreq = -1.0f, lastWidth = -1.0f, lastOn = -1.0f;
    AnimatedValue onLamp;
    bool onLampStarted = false;
    bool dragging = false;
    bool handleHovered = false;
    bool boxHovered = false;
    AnimatedValue boxHover;
    juce::Point<float> dragStart;
    float startBuzz = 0.0f;
    float startFreq = 4000.0f;
    float startWidth = 1.0f;
    bool widthDrag = false;

private:
    static float plainValue(const juce::RangedAudioParameter* p, float fallback);
    float areaWidth() const;
    float areaHeight() const;
    void takeAnchor(juce::Point<float> p, bool ctrl);
    // Ends a drag however it ends: its gestures close and nothing more of it is written.
    void endDrag();

    EditGestures dragGestures;
    DragCutOff dragCutOff{*this, [this] { endDrag(); }};
    // A rescale of the pad on screen mid-drag (the host resizing the editor) re-anchors the drag where the pointer
    // then lies, so the values move only with the hand.
    RescaleWatch dragRescale{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ErosionPad)
};
