#pragma once

#include "controls/ChangeGesture.h"
#include "controls/DragCutOff.h"
#include "controls/EditGestures.h"
#include "controls/EqResponse.h"
#include "controls/FrequencyEntry.h"
#include "controls/RescaleWatch.h"
#include "controls/SpectrumAnalyser.h"
#include "gui/AnimatedValue.h"
#include "gui/PatchedPicture.h"
#include "plugin/AnalysisFifo.h"
#include "presets/Scheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>

// The interactive EQ of one of the processor's three filter sections ("in", "out" or "dry"): the summed
// response over a live spectrum, four handles (0 high-pass, 1 and 2 the bells, 3 low-pass), the wheel,
// double clicks and typed frequencies, and a header with the section's on/off box, SOLO, IN/OUT and DRY/WET.
// It keeps no parameter values of its own: it reads the parameters whenever it needs them and writes them
// inside change gestures. Message thread only.
class EqCurve : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum Handle
    {
        highPassHandle = 0,
        bell1Handle = 1,
        bell2Handle = 2,
        lowPassHandle = 3
    };

    explicit EqCurve(juce::AudioProcessorValueTreeState& tree);
    ~EqCurve() override;

    void setScheme(const Scheme* newScheme);
    void setStage(bool dry, bool out);
    void pollParameters();
    void resetParameterCache();
    bool isStageEnabled() const;
    bool isSoloAvailable() const;
    void applySolo();
    void updateTooltip();
    juce::Rectangle<float> stageButtonBounds() const;
    juce::Point<float> handlePosition(int handle, juce::Rectangle<float> area) const;
    // The same from values read once, for callers that place every handle.
    juce::Point<float> handlePosition(const EqStageValues& values, int handle, juce::Rectangle<float> area) const;
    int hitTestHandle(juce::Point<float> p) const;
    void keepFiltersApart(float& hp, float& lp, bool movingLowPass) const;
    void beginDrag(int handle, juce::Point<float> p, bool fine);
    void openFrequencyEntry(int handle);
    void applyEnteredFrequency(int handle, const juce::String& text);

    // The section's current values, with the fallbacks of missing parameters.
    EqStageValues stageValues() const;
    float filterResponseDb(int filter, float f) const;
    float totalResponseDb(float f) const;
    void buildCurvePaths();
    juce::String handleLabelText(int handle) const;

    void updateAnalyser(double dtSeconds, bool active);
    float dryStageOffset() const;
    // Takes the analyser's levels as the spectrum to draw and repaints only where the picture changes: the
    // columns around the moved parts of the line, or the whole curve when the spectrum appears or goes.
    // Returns the area asked to repaint.
    juce::RectangleList<int> showAnalyserLevels();

    // Hands everything the curve holds in the processor back: no tap selected, no solo. The curve does this
    // whenever it stops being shown and when it goes, so a closed editor never leaves the audio soloed.
    void releaseProcessorState();

    static float getParamValue(const juce::RangedAudioParameter* p, float fallback);
    static int getChoiceIndex(const juce::RangedAudioParameter* p);
    static void setParamValue(juce::RangedAudioParameter* p, float value);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    struct FilterParams
    {
        juce::RangedAudioParameter* freq = nullptr;
        juce::RangedAudioParameter* slope = nullptr;
        juce::RangedAudioParameter* res = nullptr;
        juce::RangedAudioParameter* shelf = nullptr;
    };
    struct BellParams
    {
        juce::RangedAudioParameter* freq = nullptr;
        juce::RangedAudioParameter* gain = nullptr;
        juce::RangedAudioParameter* q = nullptr;
    };

    juce::AudioProcessorValueTreeState& apvts;
    const Scheme* scheme = nullptr;
    bool isOut = true;
    bool isDry = false;
    bool stageEnabled = true;
    juce::RangedAudioParameter *mixParam = nullptr, *wumpParam = nullptr, *buzzParam = nullptr, *wideParam = nullptr,
                               *dispParam = nullptr, *dryGainParam = nullptr;
    double sampleRate = 48000.0;
    juce::RangedAudioParameter *hpFreq = nullptr, *lpFreq = nullptr, *hpSlope = nullptr, *hpRes = nullptr,
                               *lpRes = nullptr, *hpShelf = nullptr, *lpShelf = nullptr, *lpSlope = nullptr;
    BellParams bells[2];
    float lastValues[14];
    int hoveredHandle = -1;
    int draggedHandle = -1;
    int wheelHandle = -1;
    float wheelAccumulator = 0.0f;
    juce::RangedAudioParameter* stageOnParams[3] = {};
    bool hoverDryWet = false, hoverInOut = false, hoverOnOff = false, hoverSolo = false;
    bool soloOn = false;
    std::atomic<int>* soloModeTarget = nullptr;
    AnimatedValue onOffHover;
    AnimatedValue enabledLevel;
    bool enabledLevelStarted = false;
    AnimatedValue dimLevel;
    bool dimLevelStarted = false;
    juce::Point<float> dragStart;
    float dragStartFreq = 0.0f;
    float dragStartGain = 0.0f;
    float dragOtherFreq = 0.0f;
    float dragStartQ = 0.0f;
    // The dragged filter's resonance where the drag was taken (its shelf gain is in dragStartGain, as a bell's gain).
    float dragStartResonance = 0.0f;
    int dragSlopePosition = 0;
    bool dragFine = false;
    juce::Path curveLine, curveFill;
    bool curveDirty = true;
    int curveVersion = 0; // bumped whenever the response paths are rebuilt
    FrequencyEntry frequencyEntry;

    AnalysisFifo* analysisFifo = nullptr;
    SpectrumAnalyser analyser;
    // What the picture shows, as heights (0..1): it is drawn from these, never from levels that moved without
    // a repaint, so a patch always matches the pixels around it.
    std::array<float, SpectrumAnalyser::numBins> shownSpectrum{};
    // The spectrum's outlines as last painted (kept so that a frame reuses their storage), and scratch for
    // the rows of the patches they are filled through.
    juce::Path spectrumFill, spectrumLine, spectrumOutline;
    std::vector<int> spectrumRowSpans;
    bool shownHasData = false;
    // Where the spectrum moved since the last paint: the patches of the picture to render again.
    juce::RectangleList<int> spectrumPatches;
    PatchedPicture picture;
    juce::Colour analyserColour{0x00000000};

private:
    FilterParams filterParams(int filter) const;
    juce::RangedAudioParameter* handleFrequencyParam(int handle) const;
    juce::RangedAudioParameter* stageOnParam() const;
    juce::String stagePrefix() const;
    void bindStage();
    void updateHover(juce::Point<float> p);
    void setCursorFor(bool pointing);
    // Forgets the hovered handle (its tooltip and highlight go); nothing when none is hovered.
    void clearHandleHover();
    void dragFrequencyAndHeight(const juce::MouseEvent& e);
    void dragInFineMode(const juce::MouseEvent& e);
    // Ends a handle drag however it ends: its gestures close and nothing more of it is written.
    void endDrag();
    void paintHandles(juce::Graphics& g, float brightness);
    void paintHeader(juce::Graphics& g, float brightness);
    void forgetShownSpectrum();
    // A hash of everything the curve and the controls above the spectrum show (and of the spectrum's colour).
    std::uint64_t pictureKey(float brightness) const;
    void paintSpectrum(juce::Graphics& g, float brightness);
    void paintCurveAndControls(juce::Graphics& g, float brightness);

    // The gestures of the parameters a drag has changed so far, each begun at its first change and all ended at
    // mouse-up, or when the curve is hidden, disabled, removed or destroyed mid-drag.
    EditGestures dragGestures;
    // The drag's filter has pushed the other one to keep the octave: it is written until it stands where the
    // drag found it again. Until then the other filter is left to the host and to every other hand.
    bool otherFilterPushed = false;
    DragCutOff dragCutOff{*this, [this] { endDrag(); }};
    // A rescale of the curve on screen mid-drag (the host resizing the editor) re-anchors the drag where the
    // pointer then lies, with the values as they stand: from there they follow the hand's movement again.
    RescaleWatch dragRescale{*this};
    void followRescale(const juce::MouseEvent& e);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EqCurve)
};
