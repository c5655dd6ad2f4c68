#pragma once

#include "controls/EqCurve.h"
#include "gui/AnimatedValue.h"
#include "presets/Scheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The lower section of the editor: the EQ curve at its top, and the frames, sheared titles and on/off boxes
// of the DISPERSER, FREQ SHIFT and TRANSIENT groups whose knobs the editor places over it, plus the TIGHT
// box. The toggles are written through their parameters, one change gesture per click. Message thread only.
class AdvancedPanel : public juce::Component
{
public:
    static constexpr int numGroups = 3;
    static constexpr int tightBox = 3;

    explicit AdvancedPanel(juce::AudioProcessorValueTreeState& tree);
    ~AdvancedPanel() override;

    void refresh();
    void setSampleRate(double rate);

    // Boxes in panel coordinates: 0..2 the groups, 3 TIGHT.
    juce::Rectangle<float> boxBounds(int box) const;
    float groupLeft(int group) const;
    int boxAt(juce::Point<float> p) const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void visibilityChanged() override;

    juce::AudioProcessorValueTreeState& apvts;
    const Scheme* scheme = nullptr;
    EqCurve curve;
    juce::Colour accentColours[numGroups];
    bool accentsSet = false;
    juce::RangedAudioParameter* toggleParams[numGroups] = {};
    bool toggleStates[numGroups] = {true, true, true};
    juce::RangedAudioParameter* tightParam = nullptr;
    bool tightState = true;
    AnimatedValue toggleLevels[4];
    bool levelsStarted = false;
    AnimatedValue hoverLevels[4];
    int hoveredBox = -1;

private:
    juce::RangedAudioParameter* boxParam(int box) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AdvancedPanel)
};
