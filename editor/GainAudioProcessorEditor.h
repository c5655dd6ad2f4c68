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
#include "editor/CornerResizeGrip.h"
#include "editor/EditorLayout.h"
#include "editor/SettingsCog.h"
#include "editor/ParticleOverlay.h"
#include "editor/WumpLnF.h"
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
    void resized() override;
    juce::String getTooltip() override { return {}; }
    void timerCallback() override;

    // Scale and size.
    void applyEditorScale(float x);
    void setEditorScale(float x);
    void updateResizeLimits(bool animating);
    void updateAspectRatio();
    void resizeFromGrip(int newHeight);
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
    void installPresetHooks();
    void removePresetHooks();
    void dismissEverythingPending();
    void makeKnobs();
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GainAudioProcessorEditor)
};
