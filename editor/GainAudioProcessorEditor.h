#pragma once

#include "controls/AdvancedPanel.h"
#include "controls/AdvancedToggle.h"
#include "controls/BrandBadge.h"
#include "controls/LampBadge.h"
#include "controls/LevelMeter.h"
#include "controls/ErosionPad.h"
#include "controls/MeterReadout.h"
#include "controls/PresetBrowser.h"
#include "controls/ScreenGlass.h"
#include "controls/SyncBadge.h"
#include "controls/TextSlider.h"
#include "controls/WumpKnob.h"
#include "gui/AnimatedValue.h"
#include "editor/BypassOverlay.h"
#include "controls/CornerResizeGrip.h"
#include "editor/EditorPainter.h"
#include "editor/EffectDrive.h"
#include "editor/EffectKnobDimming.h"
#include "editor/FramePacer.h"
#include "editor/LayerWarmer.h"
#include "gui/RebuildGate.h"
#include "editor/MacroDialInput.h"
#include "editor/PresetGlides.h"
#include "editor/EditorLayout.h"
#include "controls/SettingsCog.h"
#include "editor/SettingsMenu.h"
#include "editor/ParticleOverlay.h"
#include "gui/WumpLnF.h"
#include "presets/Scheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <map>
#include <memory>

class GainAudioProcessor;

// The plug-in window: builds and wires every control on the processor's parameters, lays them out on the
// 700-wide logical canvas at a uniform scale of 0.7 to 2.5, opens and closes the advanced panel, applies a
// colour scheme to every child and, when the host closes it, leaves nothing behind in the processor.
class GainAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::TooltipClient, public juce::Timer
{
public:
    explicit GainAudioProcessorEditor(GainAudioProcessor& processor);
    ~GainAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    // A window of its own (the host opening the editor): a button that JUCE still believes held from an editor the
    // host closed mid-drag is let go first, so the first press here is a press.
    void parentHierarchyChanged() override;
    juce::String getTooltip() override { return dialInput.getTooltip(); }
    void timerCallback() override;

    // The big dial takes the mouse itself: drag, reset, typed percentages.
    void mouseMove(const juce::MouseEvent& e) override { dialInput.mouseMove(e); }
    void mouseExit(const juce::MouseEvent& e) override { dialInput.mouseExit(e); }
    void mouseDown(const juce::MouseEvent& e) override { dialInput.mouseDown(e); }
    void mouseDrag(const juce::MouseEvent& e) override { dialInput.mouseDrag(e); }
    void mouseUp(const juce::MouseEvent& e) override { dialInput.mouseUp(e); }
    void mouseDoubleClick(const juce::MouseEvent& e) override { dialInput.mouseDoubleClick(e); }
    void restartDialAnimations();
    MacroDialInput& getDialInput() { return dialInput; }

    // What the timer drives, for the editor's own tests and pictures.
    BypassOverlay& getBypassOverlay() { return bypassOverlay; }
    EffectDrive& getEffectDrive() { return effectDrive; }
    FramePacer& getFramePacer() { return framePacer; }
    PresetGlides& getPresetGlides() { return presetGlides; }
    EditorPainter& getPainter() { return painter; }
    juce::Rectangle<int> getLastRepaintArea() const { return lastRepaintArea; }
    void handleSettingsMenuResult(int id);
    // Opens the user preset folder; tests put their own in its place.
    std::function<bool(const juce::File&)> openPresetsFolder = SettingsMenu::openInFileBrowser;
    juce::Rectangle<float> getSmallBypassTextArea() const;

    // Scale and size.
    void applyEditorScale(float x);
    void setEditorScale(float x);
    void updateResizeLimits(bool animating);
    void updateAspectRatio();
    // Resizes for a grip drag; the scale is kept in the preferences once, when the drag ends (storeEditorScale).
    void resizeFromGrip(int newHeight);
    void storeEditorScale();
    float getScale() const { return scale; }
    int getLogicalHeight() const { return EditorLayout::logicalHeight(advancedAmount); }

    // The advanced panel.
    void setAdvancedOpen(bool open);
    void toggleAdvancedOpen() { setAdvancedOpen(!advancedOpen); }
    void stepAdvancedAnimation(float dtSeconds);
    bool isAdvancedOpen() const { return advancedOpen; }
    bool isAdvancedAnimating() const { return advancedAnimating; }
    float getAdvancedAmount() const { return advancedAmount; }

    // Colour schemes.
    void applyColourScheme(int index);
    const Scheme& getCurrentScheme() const;

    // The value a double-click returns a control to: the current preset's, else the default.
    double getResetValue(const juce::String& paramID, double defaultValue) const;

    // The knobs' factory, and the SHIFT texts, which follow the sync mode.
    void makeKnob(std::unique_ptr<WumpKnob>& holder, const juce::String& paramID, const juce::String& label,
                  const juce::String& unit, const juce::String& description);
    juce::String formatShiftValue(double value) const;
    double parseShiftText(const juce::String& text) const;
    bool isShiftSynced() const;

    // The settings menu (themes, effects, tooltips, rate, oversampling, presets folder).
    void showSettingsMenu();

    // Tooltips follow the "tooltips" preference.
    void updateTooltipWindow();

    // Keeps the tips off while the bypass scrim covers the editor.
    class ScrimAwareTooltipWindow : public juce::TooltipWindow
    {
    public:
        ScrimAwareTooltipWindow(juce::Component* parent, int delayMs, std::function<bool()> scrimShowing);
        juce::String getTipFor(juce::Component& c) override;

        std::function<bool()> isScrimShowing;
    };

    juce::Component* getLayoutChild(const EditorLayout::Slot& slot);
    ParticleOverlay& getParticles() { return particles; }
    juce::TooltipWindow* getTooltipWindow() const { return tooltipWindow.get(); }
    BrandBadge& getBrandBadge() { return brandBadge; }
    WumpKnob* getKnob(int index) const
    {
        return index >= 0 && index < EditorLayout::numKnobs ? knobs[static_cast<size_t>(index)].get() : nullptr;
    }
    LampBadge& getSoftClipLamp() { return softClipLamp; }
    LampBadge& getAutoGainLamp() { return autoGainLamp; }
    SyncBadge& getSyncBadge() { return syncBadge; }
    SettingsCog& getSettingsCog() { return settingsCog; }
    AdvancedToggle& getAdvancedToggle() { return advancedToggle; }
    LevelMeter& getInputMeter() { return inputMeter; }
    LevelMeter& getOutputMeter() { return outputMeter; }
    MeterReadout& getInputReadout() { return inputReadout; }
    TextSlider* getMixSlider() const { return mixSlider.get(); }
    TextSlider* getDrySlider() const { return drySlider.get(); }
    CornerResizeGrip& getResizeGrip() { return resizeGrip; }
    ScreenGlass* getScreenGlass() const { return screenGlass.get(); }
    bool hasAdvancedPanel() const { return advancedPanel != nullptr; }
    AdvancedPanel* getAdvancedPanel() const { return advancedPanel.get(); }
    ErosionPad* getErosionPad() const { return erosionPad.get(); }
    PresetBrowser* getPresetBrowser() const { return presetBrowser.get(); }

private:
    void snapshotParameterValues();
    void startParameterGlides();
    void decideRepaint(double now, bool bypassed, float macro);
    void installPresetHooks();
    void removePresetHooks();
    void dismissEverythingPending();
    void makeKnobs();
    void wireKnobDimming();
    void applyWideDirection();

    const Scheme* scheme = nullptr;
    GainAudioProcessor& processor;
    WumpLnF lookAndFeel;
    juce::Slider macroSlider;
    std::array<std::unique_ptr<WumpKnob>, EditorLayout::numKnobs> knobs;
    LampBadge softClipLamp, autoGainLamp;
    SyncBadge syncBadge;
    SettingsCog settingsCog;
    BrandBadge brandBadge;
    CornerResizeGrip resizeGrip;
    float scale = 1.0f;
    bool gripScaleUnstored = false;
    std::map<juce::String, float> parameterSnapshot;
    std::unique_ptr<PresetBrowser> presetBrowser;
    ParticleOverlay particles;
    LevelMeter inputMeter, outputMeter;
    MeterReadout inputReadout, outputReadout;
    std::unique_ptr<AdvancedPanel> advancedPanel;
    std::unique_ptr<ScreenGlass> screenGlass;
    std::unique_ptr<ErosionPad> erosionPad;
    AdvancedToggle advancedToggle;

    bool advancedOpen = false;
    float advancedProgress = 0.0f;
    float advancedAmount = 0.0f;
    bool advancedAnimating = false;
    float animationScale = 1.0f;
    bool applyingScale = false;
    double lastResizeTime = 0.0;
    // The scale of the last layout pass, and how many cached copies had stood in for crisp ones when the tick
    // last looked (see RebuildGate).
    float laidOutScale = 0.0f;
    juce::uint64 seenStandIns = RebuildGate::standIns();
    // The window last asked to keep its pixels when resized.
    void* keptWindow = nullptr;
    // Within the quarter second after a resize, while the layers are painted without their cached images.
    bool resizedRecently() const;
    double lastTickTime = 0.0;
    bool lastBypassed = false;

    std::unique_ptr<TextSlider> mixSlider, drySlider;
    std::unique_ptr<ScrimAwareTooltipWindow> tooltipWindow;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> macroAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> softClipAttachment, autoGainAttachment,
        syncAttachment;
    std::unique_ptr<juce::Drawable> knobDrawable;
    std::unique_ptr<juce::Drawable> markDrawable;
    // The bouncing mark of the bypass overlay in text, primary, secondary and fxAccent.
    std::array<std::unique_ptr<juce::Drawable>, 4> markColourDrawables;

    // The hooks that were installed before ours: ours call them first and teardown puts them back.
    std::function<void()> previousBeforePresetLoad;
    std::function<void()> previousPresetChanged;
    bool hooksInstalled = false;
    std::function<bool(const juce::String&, float)> previousNonUserChange;

    // The editor's life: timer-driven drive, pacing, overlay, glides and the dial's painting and input.
    EditorPainter painter;
    EffectDrive effectDrive;
    EffectKnobDimming knobDimming;
    FramePacer framePacer;
    BypassOverlay bypassOverlay;
    static juce::AudioProcessorValueTreeState& parameterTreeOf(GainAudioProcessor&);
    PresetGlides presetGlides{parameterTreeOf(processor)};
    MacroDialInput dialInput{{*this, macroSlider, [this] { return scale; },
                              [this]() -> const Scheme& { return getCurrentScheme(); },
                              [this] { return macroResetValue(); }, [this] { restartDialAnimations(); },
                              parameterTreeOf(processor).getParameter("wump")}};
    double macroResetValue() const;
    AnimatedValue dialHover{0.0f, 1.0f, 90, 0, EaseCurve::cubicOut, EaseCurve::sineIn};
    AnimatedValue dialPress{0.0f, 1.0f, 60, 0, EaseCurve::cubicOut, EaseCurve::sineIn};
    juce::Random vfxRandom;
    juce::Point<float> jitterA, jitterB;

    // The visual inputs of the last requested repaint: only a change asks for a new one.
    struct PaintedState
    {
        float smoothedMacro = -1.0f, macroDrive = -1.0f, upper = -1.0f, dialGlow = -1.0f;
        int percent = -1;
        juce::Point<float> jitterA, jitterB;
        size_t sparks = 0, streaks = 0;
        bool valueEntryOpen = false, blinkVisible = false;
        float outputLevel = -1.0f;
    };
    PaintedState paintedState;
    juce::Rectangle<int> markArea, lastRepaintArea;

    // The hidden panel's layers are painted once in idle time at each scale, so its first open only composites.
    void keepWindowPixelsOnResize();
    void warmHiddenPanel();
    LayerWarmer panelWarmer;
    float panelWarmedAt = 0.0f;
    bool stepAwaitingPaint = false; // a panel step resized the window and its frame has not been painted yet

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GainAudioProcessorEditor)
};
